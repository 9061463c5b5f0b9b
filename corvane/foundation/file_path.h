#pragma once
// Search paths of the file system and the path-text helpers.
#include <cstdint>

// Size of every name field and path text buffer, terminator included.
constexpr int kPathSize = 256;

// Splits a path into drive ("C:" or "C:\"), folder (with its trailing
// separator), name and extension (with its dot). Each out is optional and, when
// given, at least kPathSize bytes; each is set to "" first. A path longer than
// kPathSize - 1 characters is cut to that length first.
void SplitPath(const char* path, char* drive, char* folder, char* name, char* extension);

// Concatenates the given parts (each optional) into out (kPathSize bytes),
// adding nothing between them; the result is cut to kPathSize - 1 characters.
void MakePath(char* out, const char* drive, const char* folder, const char* name, const char* extension);

// Compares two names ignoring letter case and treating '/' and '\' alike.
bool SamePathName(const char* a, const char* b);

// One entry of the file system's search list. GetSize and Read refer to the
// file that the last successful Exists on the same object selected.
class FILE_PATH {
 public:
  char name[kPathSize] = {};

  FILE_PATH() = default;
  explicit FILE_PATH(const char* path_name);
  virtual ~FILE_PATH() = default;
  FILE_PATH(const FILE_PATH&) = delete;
  FILE_PATH& operator=(const FILE_PATH&) = delete;

  virtual bool Exists(const char* /*file_name*/) { return false; }
  virtual bool IsDisk() { return false; }
  virtual int32_t GetSize() { return 0; }
  // Fills buffer (which holds GetSize() bytes); the bytes delivered, or -1.
  virtual int32_t Read(void* /*buffer*/) { return 0; }
};

// A folder on disk.
class PATH_DISK : public FILE_PATH {
 public:
  char full_name[kPathSize] = {};
  int32_t size = -1;

  explicit PATH_DISK(const char* folder) : FILE_PATH(folder) {}

  bool Exists(const char* file_name) override;
  bool IsDisk() override { return true; }
  int32_t GetSize() override { return size; }
  int32_t Read(void* buffer) override;

  // Reads size bytes of the disk file full_name into buffer: the count
  // read, or -1 when it cannot open.
  static int32_t ReadWhole(const char* full_name, int32_t size, void* buffer);
};

// Called by every whole-file disk read just before it reads; null by default.
// Tests hold a read here to see what stays free meanwhile.
using DISK_READ_HOOK = void (*)();
void SetDiskReadHookForTests(DISK_READ_HOOK hook);
