#pragma once
// Open files: a buffered disk stream, or a memory buffer that holds a whole
// file (archive entries, memory-mode opens). Handles are made and deleted by
// the file system; callers close them with FILE_SYSTEM::Close.
#include <cstdint>
#include <cstdio>

#include "corvane/foundation/file_path.h"

// Open modes, a bit field.
constexpr int32_t kFileModeAccessMask = 3;
constexpr int32_t kFileModeWrite = 2;  // mode & 3 == 2 writes; anything else reads
constexpr int32_t kFileModeTextMask = 12;
constexpr int32_t kFileModeText = 4;
constexpr int32_t kFileModeHandleMask = 0x30;
constexpr int32_t kFileModeMemory = 0x20;

constexpr int32_t kFileModeRead = 1;
constexpr int32_t kFileModeReadBinary = 9;
constexpr int32_t kFileModeWriteBinary = 10;

inline bool IsWriteMode(int32_t mode) { return (mode & kFileModeAccessMask) == kFileModeWrite; }
inline bool IsMemoryMode(int32_t mode) { return (mode & kFileModeHandleMask) == kFileModeMemory; }

// Upper-cases the letters a to z of name into out (kPathSize bytes): disk
// files are always opened by their upper-cased names.
void MakeDiskName(const char* name, char* out);

// A failed disk operation on the file of this name: calls the file-error
// callback in force on this thread, or, when there is none, ends the program
// with the message followed by the file's name.
void ReportFileError(const char* message, const char* file_name);
// The name of the file whose operation failed last on this thread (what the
// file-error callback tells the player); empty before any failure.
const char* LastFailedFileName();

class FILE_HANDLE {
 public:
  FILE_HANDLE() = default;
  virtual ~FILE_HANDLE() = default;
  FILE_HANDLE(const FILE_HANDLE&) = delete;
  FILE_HANDLE& operator=(const FILE_HANDLE&) = delete;

  virtual void Release() {}
  virtual bool Open(const char* /*name*/, int32_t /*mode*/) { return false; }
  virtual int32_t Seek(int32_t /*offset*/, int32_t /*origin*/) { return 0; }
  virtual int32_t Tell() { return 0; }
  virtual int32_t Read(void* /*buffer*/, int32_t /*count*/) { return 0; }
  virtual int32_t Write(const void* /*buffer*/, int32_t /*count*/) { return 0; }
  // Writes zero bytes until the position is a multiple of n.
  virtual void Align(int32_t n);
  // Hands the handle to the global file system, which releases and deletes it.
  virtual void Close();
};

class FILE_HANDLE_DISK : public FILE_HANDLE {
 public:
  std::FILE* stream = nullptr;
  char name[kPathSize] = {};  // as it was opened, for the error reports

  ~FILE_HANDLE_DISK() override;

  void Release() override;
  bool Open(const char* name, int32_t mode) override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  void Close() override;
  // Writes everything written so far through to the disk; false on failure.
  bool Flush();
  // Closes the stream, its buffered bytes written first; false, after the
  // error report, when either fails: a buffered write may meet a full disk
  // only here.
  bool CloseStream();
};

class FILE_HANDLE_MEM : public FILE_HANDLE {
 public:
  int32_t position = 0;
  int32_t size = 0;
  int32_t capacity = 0;
  uint8_t* buffer = nullptr;

  ~FILE_HANDLE_MEM() override;

  void Release() override;
  bool Open(const char*, int32_t) override { return true; }
  // Origin 2 counts a positive offset back from the end. The position is
  // clamped to 0..size; the result is the position before the clamp to size.
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override { return position; }
  int32_t Read(void* destination, int32_t count) override;
  int32_t Write(const void* source, int32_t count) override;

  // Takes a block from Malloc holding a whole file of `bytes` bytes.
  void Adopt(uint8_t* block, int32_t bytes);
};
