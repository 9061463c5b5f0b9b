#pragma once
// A level's caches of derived data (the collision mesh ".msh" and the snow
// machines ".sno") end in a seal of 16 bytes: a tag that names the cache's
// kind and layout, the stamp of the level file the cache was built from, and
// a checksum of every byte before the checksum. A cache whose seal does not
// hold (another level's, one older than its level, one damaged on disk, one
// written before caches were sealed) is rebuilt from the level, never
// trusted.
#include <cstddef>
#include <cstdint>
#include <vector>

// What ties a cache to its level: the size and a checksum of the level's
// model bank (name + ".3df"); all 0 when the bank is not there.
struct LEVEL_STAMP {
  uint32_t size = 0;
  uint32_t checksum = 0;
};
LEVEL_STAMP StampOfLevel(const char* level_name);
// The level's model bank's bytes, for a stamp computed elsewhere; false
// (quietly, with no bytes) when it is missing or cannot be read whole.
bool ReadLevelBankQuietly(const char* level_name, std::vector<uint8_t>& bank);
// The stamp of a level bank's bytes (size 0 stamps as a missing bank).
LEVEL_STAMP StampOfBytes(const uint8_t* bytes, size_t size);

// While one is open (around one level's load, on the loader's thread), the
// stamp of its level is read from the bank once, at the first cache read or
// write that asks for it, and the load's other cache reads and writes use
// that value: each stamp is a pass over the whole model bank. Other levels'
// stamps are computed as without it. Scopes do not nest.
class LEVEL_STAMP_SCOPE {
 public:
  explicit LEVEL_STAMP_SCOPE(const char* level_name);
  ~LEVEL_STAMP_SCOPE();
  LEVEL_STAMP_SCOPE(const LEVEL_STAMP_SCOPE&) = delete;
  LEVEL_STAMP_SCOPE& operator=(const LEVEL_STAMP_SCOPE&) = delete;
};
// Hands the open scope a stamp of its level computed elsewhere (from the
// bank's bytes read for it), so that the load's later caches do not read
// the bank again; nothing when no scope is open for that level.
void RememberStampOfLevel(const char* level_name, const LEVEL_STAMP& stamp);

// A cache's tag: four characters, the last one its layout's version.
struct LEVEL_CACHE_TAG {
  char text[4];
};

constexpr size_t kLevelCacheSealBytes = 16;
// A cache larger than this is not one the game wrote: it is rebuilt unread.
constexpr int32_t kLevelCacheMaxBytes = 1 << 28;

// A 32-bit checksum of a run of bytes (FNV-1a over little-endian words).
uint32_t LevelCacheChecksum(const uint8_t* bytes, size_t size);

// The cache's file: the records, then the seal for this level.
std::vector<uint8_t> SealLevelCache(std::vector<uint8_t> records, const LEVEL_CACHE_TAG& tag,
                                    const LEVEL_STAMP& stamp);
// Whether the file's seal holds for this kind of cache and this level; the
// records are then the file's first size - kLevelCacheSealBytes bytes.
bool LevelCacheSealHolds(const std::vector<uint8_t>& file, const LEVEL_CACHE_TAG& tag, const LEVEL_STAMP& stamp);

// Reads the cache at path and hands back its records when its seal holds
// for the level; false when it is missing, unreadable or not sealed for the
// level. A read that fails is not a file error: the cache is rebuilt.
bool ReadLevelCache(const char* path, const LEVEL_CACHE_TAG& tag, const char* level_name,
                    std::vector<uint8_t>& records);
// The two halves of ReadLevelCache: reading the whole file (false, quietly,
// when it is missing, unreadable, smaller than a seal or larger than
// kLevelCacheMaxBytes), and keeping its records when the seal holds for the
// stamp (false and no records otherwise).
bool ReadLevelCacheFile(const char* path, std::vector<uint8_t>& file);
bool OpenLevelCache(std::vector<uint8_t>& file, const LEVEL_CACHE_TAG& tag, const LEVEL_STAMP& stamp,
                    std::vector<uint8_t>& records);
// Writes records and seal to path through a temporary file renamed over the
// old cache. A cache is a convenience: a write that fails leaves no cache
// (it is rebuilt at the next load), and a half-written file never replaces
// a whole one.
void WriteLevelCache(const char* path, const LEVEL_CACHE_TAG& tag, const char* level_name,
                     const std::vector<uint8_t>& records);

// The records' fields are little-endian: corvane/foundation/little_endian.h.
