#pragma once
// A packed archive (".ovk") as a search path. Little-endian throughout.
// Header, 16 bytes: 0 u32 not read; 4 u16 version (2); 6 u16 not read;
// 8 u32 directory offset (0: unusable); 12 u32 entry count.
// The directory runs from its offset to the end of the file; each entry is
// 24 bytes and its name: 0 u32, 4 u32 not read; 8 u32 stored length (the
// block, header included); 12 u32 decoded size; 16 u16 name length; 18 u16 not
// read; 20 u32 block offset; 24 the name (backslashes, no terminator).
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/file_handle.h"
#include "corvane/foundation/file_path.h"

constexpr int32_t kArchiveHeaderSize = 16;
constexpr int32_t kArchiveEntryHeaderSize = 24;
constexpr uint16_t kArchiveVersion = 2;

// One directory entry, checked against the archive when it is mounted.
struct ARCHIVE_ENTRY {
  int32_t name_offset;  // into the directory bytes
  int32_t name_length;
  int32_t stored_length;
  int32_t size;
  int32_t block_offset;
};

class PATH_CVX : public FILE_PATH {
 public:
  char prefix[kPathSize] = {};
  FILE_HANDLE* archive = nullptr;  // null when the archive is unusable
  int32_t count = 0;
  uint8_t* directory = nullptr;
  int32_t directory_size = 0;
  STRUCT_ARRAY<ARCHIVE_ENTRY> entries;
  int32_t current = -1;  // entry selected by the last successful Exists

  // Opens the archive through the search paths and loads its directory. A
  // short header, a zero or out-of-file directory offset, or a failing
  // directory read leave a path that finds nothing; a bad version or a
  // directory entry outside the file is fatal.
  PATH_CVX(const char* archive_name, const char* folder_prefix);
  ~PATH_CVX() override;

  bool Exists(const char* file_name) override;
  bool IsDisk() override { return false; }
  int32_t GetSize() override;
  // Decodes the current entry into destination (GetSize() bytes).
  int32_t Read(void* destination) override;

 private:
  void Mount();
  void OpenArchive();
  bool ArchiveOpen();
  void CloseArchive();
  void FreeDirectory();
  void ParseDirectory(int32_t file_size);
};
