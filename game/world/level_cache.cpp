#include "game/world/level_cache.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_handle.h"
#include "corvane/foundation/file_path.h"
#include "corvane/foundation/file_replace.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/little_endian.h"
#include "corvane/foundation/memory.h"

namespace {

void NoFileError() {}

// The seal: tag, level size, level checksum, then the checksum of all the
// bytes before it.
constexpr size_t kSealTag = 0, kSealLevelSize = 4, kSealLevelChecksum = 8, kSealChecksum = 12;

// The open stamp scope's level and, once computed, its stamp.
struct STAMP_MEMO {
  bool open = false;
  bool known = false;
  char level_name[kPathSize] = {};
  LEVEL_STAMP stamp;
};
STAMP_MEMO g_stamp_memo;

LEVEL_STAMP ReadStampOfLevel(const char* level_name) {
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s.3df", level_name);
  LEVEL_STAMP stamp;
  FILE_SYSTEM& files = FileSystem();
  if (!files.Exists(path)) return stamp;
  const int32_t size = files.GetSize(path);
  if (size <= 0) return stamp;
  auto* bytes = static_cast<uint8_t*>(files.Load(path, nullptr));
  if (!bytes) return stamp;
  stamp = StampOfBytes(bytes, static_cast<size_t>(size));
  Free(bytes, __FILE__, "StampOfLevel", __LINE__);
  return stamp;
}

// The whole file, quietly: false (and no bytes) when it is missing, outside
// the sizes given, or cannot be read whole.
bool ReadWholeFileQuietly(const char* path, int32_t least, int32_t most, std::vector<uint8_t>& bytes) {
  bytes.clear();
  FILE_ERROR_CALLBACK_OVERRIDE quiet(NoFileError);
  FILE_SYSTEM& files = FileSystem();
  if (!files.Exists(path)) return false;
  const int32_t size = files.GetSize(path);
  if (size < least || size > most) return false;
  FILE_HANDLE* handle = files.Open(path, kFileModeReadBinary);
  if (!handle) return false;
  bytes.resize(static_cast<size_t>(size));
  const bool read = handle->Read(bytes.data(), size) == size;
  files.Close(handle);
  if (!read) bytes.clear();
  return read;
}

}  // namespace

bool ReadLevelBankQuietly(const char* level_name, std::vector<uint8_t>& bank) {
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s.3df", level_name);
  return ReadWholeFileQuietly(path, 1, INT32_MAX, bank);
}

uint32_t LevelCacheChecksum(const uint8_t* bytes, size_t size) {
  // 64-bit FNV-1a taken eight bytes (one little-endian word) a step, then
  // folded to 32 bits: a course's plain bank is megabytes, and a byte a step
  // cost milliseconds of every load. Each step is a bijection of the hash, so
  // any one damaged word still changes the result.
  uint64_t hash = 14695981039346656037ull;
  constexpr uint64_t kPrime = 1099511628211ull;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) hash = (hash ^ (ReadU32(bytes + i) | uint64_t{ReadU32(bytes + i + 4)} << 32)) * kPrime;
  for (; i < size; ++i) hash = (hash ^ bytes[i]) * kPrime;
  return static_cast<uint32_t>(hash ^ hash >> 32);
}

LEVEL_STAMP StampOfBytes(const uint8_t* bytes, size_t size) {
  LEVEL_STAMP stamp;
  if (size == 0) return stamp;
  stamp.size = static_cast<uint32_t>(size);
  stamp.checksum = LevelCacheChecksum(bytes, size);
  return stamp;
}

void RememberStampOfLevel(const char* level_name, const LEVEL_STAMP& stamp) {
  STAMP_MEMO& memo = g_stamp_memo;
  if (!memo.open || std::strcmp(memo.level_name, level_name) != 0) return;
  memo.stamp = stamp;
  memo.known = true;
}

LEVEL_STAMP StampOfLevel(const char* level_name) {
  STAMP_MEMO& memo = g_stamp_memo;
  if (!memo.open || std::strcmp(memo.level_name, level_name) != 0) return ReadStampOfLevel(level_name);
  if (!memo.known) {
    memo.stamp = ReadStampOfLevel(level_name);
    memo.known = true;
  }
  return memo.stamp;
}

LEVEL_STAMP_SCOPE::LEVEL_STAMP_SCOPE(const char* level_name) {
  g_stamp_memo = STAMP_MEMO{};
  // A name too long to keep is never matched: its stamps are computed as usual.
  if (std::strlen(level_name) >= sizeof g_stamp_memo.level_name) return;
  std::snprintf(g_stamp_memo.level_name, sizeof g_stamp_memo.level_name, "%s", level_name);
  g_stamp_memo.open = true;
}

LEVEL_STAMP_SCOPE::~LEVEL_STAMP_SCOPE() { g_stamp_memo = STAMP_MEMO{}; }

std::vector<uint8_t> SealLevelCache(std::vector<uint8_t> records, const LEVEL_CACHE_TAG& tag,
                                    const LEVEL_STAMP& stamp) {
  records.insert(records.end(), tag.text, tag.text + 4);
  AppendU32(records, stamp.size);
  AppendU32(records, stamp.checksum);
  AppendU32(records, LevelCacheChecksum(records.data(), records.size()));
  return records;
}

bool LevelCacheSealHolds(const std::vector<uint8_t>& file, const LEVEL_CACHE_TAG& tag, const LEVEL_STAMP& stamp) {
  if (file.size() < kLevelCacheSealBytes) return false;
  const size_t seal_at = file.size() - kLevelCacheSealBytes;
  const uint8_t* seal = file.data() + seal_at;
  return std::memcmp(seal + kSealTag, tag.text, 4) == 0 && ReadU32(seal + kSealLevelSize) == stamp.size &&
         ReadU32(seal + kSealLevelChecksum) == stamp.checksum &&
         ReadU32(seal + kSealChecksum) == LevelCacheChecksum(file.data(), seal_at + kSealChecksum);
}

bool ReadLevelCacheFile(const char* path, std::vector<uint8_t>& file) {
  return ReadWholeFileQuietly(path, static_cast<int32_t>(kLevelCacheSealBytes), kLevelCacheMaxBytes, file);
}

bool OpenLevelCache(std::vector<uint8_t>& file, const LEVEL_CACHE_TAG& tag, const LEVEL_STAMP& stamp,
                    std::vector<uint8_t>& records) {
  records.clear();
  if (!LevelCacheSealHolds(file, tag, stamp)) {
    DebugPrint("A cache is not sealed for its level: rebuilding it\n");
    return false;
  }
  file.resize(file.size() - kLevelCacheSealBytes);
  records.swap(file);
  return true;
}

bool ReadLevelCache(const char* path, const LEVEL_CACHE_TAG& tag, const char* level_name,
                    std::vector<uint8_t>& records) {
  records.clear();
  std::vector<uint8_t> file;
  if (!ReadLevelCacheFile(path, file)) return false;
  return OpenLevelCache(file, tag, StampOfLevel(level_name), records);
}

void WriteLevelCache(const char* path, const LEVEL_CACHE_TAG& tag, const char* level_name,
                     const std::vector<uint8_t>& records) {
  const std::vector<uint8_t> file = SealLevelCache(records, tag, StampOfLevel(level_name));
  // One the reader would refuse is not written.
  if (file.size() > static_cast<size_t>(kLevelCacheMaxBytes)) return;
  FILE_ERROR_CALLBACK_OVERRIDE quiet(NoFileError);
  WriteFileReplacing(path, file.data(), static_cast<int32_t>(file.size()));
}
