#pragma once
// The game's save file: "Saves\<save name>", a u32 checksum (the sum of the
// record's bytes as unsigned bytes, modulo 2^32) followed by the record,
// little-endian. Unlike the rest of the engine these operations return a
// status code instead of failing fatally.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvane/foundation/file_handle.h"

constexpr int32_t kSaveDone = 0;
constexpr int32_t kSaveNoName = 1;
constexpr int32_t kSaveFailed = 2;
constexpr int32_t kSaveMissing = 3;
constexpr int32_t kSaveExists = 11;

constexpr int32_t kSaveOpenRead = 1;
constexpr int32_t kSaveOpenWrite = 2;

class SAVE_SYSTEM {
 public:
  FILE_HANDLE* handle = nullptr;  // open only during one Load or Save
  char first_title_word[16] = {};
  char second_title_word[16] = {};
  char save_name[32] = {};
  char folder[32] = {};
  std::string title;

  void Init(const char* name, const char* full_title, const char* first_word, const char* second_word);
  void InitDefault();
  void Release() {}

  int32_t Open(const char* path, int32_t mode);
  // The buffer holds the file's record even when the checksum does not match.
  int32_t Load(const char* name, void* record, uint32_t size, bool checksummed);
  // Writes a neighbouring temporary file and renames it over the save, so a
  // failed or interrupted write leaves the previous save as it was.
  int32_t Save(const char* name, const void* record, uint32_t size, bool checksummed);
  // Renames a save file that could not be read to the first free name
  // beside it ("<name>.damaged", then "<name>.damaged2" up to 99; a name held
  // by anything, a folder included, is not free), so that the next save does
  // not overwrite it. kSaveDone with the new file name in kept_as (the name
  // inside the save folder), kSaveMissing when nothing holds the save's name,
  // kSaveFailed when it could not be renamed (it is then where it was).
  int32_t SetAside(const char* name, char* kept_as, size_t kept_as_size);
  // kSaveNoName without a name, else kSaveExists or kSaveMissing for the
  // object's own save name (exists: anything holds the name, also a file that
  // cannot be read or a folder); the given outs become -1, then 0 once a name
  // is given.
  int32_t GetStatus(const char* name, uint32_t size, int32_t* out_a, int32_t* out_b);

 private:
  void SavePath(const char* name, char* path) const;
  int32_t WriteFile(const char* path, const void* record, uint32_t size, bool checksummed, uint32_t checksum);
};

// The one global save system.
SAVE_SYSTEM& SaveSystem();

uint32_t SaveChecksum(const void* record, uint32_t size);
