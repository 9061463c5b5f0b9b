/*
 * Gives the engine file handles over two stores: a stdio stream on disk and a growable block in
 * memory. Disk names are upper-cased before opening. Each disk failure goes through
 * ReportFileError, which records the file's name and then either runs the registered file error
 * callback and returns, or raises a fatal error. The memory handle reports nothing: it clamps
 * reads and seeks and grows on write.
 */
#include "corvane/foundation/file_handle.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_path.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"
#include "platform/win32/disk_files.h"

// Copies at most kPathSize - 1 characters, always terminated, upper-casing only a to z:
// data\menu.bin becomes DATA\MENU.BIN.
void MakeDiskName(const char* name, char* out) {
  int32_t i = 0;
  for (; name[i] && i < kPathSize - 1; ++i) {
    const char c = name[i];
    out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  out[i] = '\0';
}

namespace {
thread_local char t_failed_file[kPathSize];
}  // namespace

const char* LastFailedFileName() { return t_failed_file; }

void ReportFileError(const char* message, const char* file_name) {
  // Stored first so the callback can read it through LastFailedFileName. With a callback, the
  // failing method goes on and returns its short count or -1.
  std::snprintf(t_failed_file, sizeof t_failed_file, "%s", file_name ? file_name : "");
  if (FileErrorCallback callback = CurrentFileErrorCallback()) {
    callback();
    return;
  }
  // A file scope whose name already appears in this message adds no second name.
  Error("%s %s", message, t_failed_file);
}

// ---- FILE_HANDLE

void FILE_HANDLE::Align(int32_t n) {
  if (n <= 0) return;
  const int32_t position = Tell();
  // A failed Tell has already been reported, so nothing is padded.
  if (position < 0 || position % n == 0) return;
  static const uint8_t kZeros[16] = {};
  // The gap is worked out once, so a failing write cannot loop for ever.
  for (int32_t left = n - position % n; left > 0;) {
    const int32_t piece = left < 16 ? left : 16;
    Write(kZeros, piece);
    left -= piece;
  }
}

void FILE_HANDLE::Close() { FileSystem().Close(this); }

// ---- FILE_HANDLE_DISK

FILE_HANDLE_DISK::~FILE_HANDLE_DISK() {
  // Handles deleted without a Release (at exit) still give their stream back.
  if (stream) std::fclose(stream);
}

bool FILE_HANDLE_DISK::Open(const char* name, int32_t mode) {
  if (stream) CloseStream();
  // A cut name could open or create another file than the one asked for.
  if (std::strlen(name) > static_cast<size_t>(kPathSize - 1)) return false;
  // The name as the player knows it: without the current folder's ".\\".
  const bool in_current_folder = (name[0] == '.') && (name[1] == '\\' || name[1] == '/');
  // Set before the open is tried, so a failed Open still keeps the new name. The disk name is
  // built from the full name, its prefix included.
  std::snprintf(this->name, sizeof this->name, "%s", in_current_folder ? name + 2 : name);
  char disk_name[kPathSize];
  MakeDiskName(name, disk_name);
  // Text translation (mode & 12 == 4) changes nothing on this platform.
  stream = platform::OpenDiskFile(disk_name, IsWriteMode(mode));
  return stream != nullptr;
}

int32_t FILE_HANDLE_DISK::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const size_t got = stream ? std::fread(buffer, 1, static_cast<size_t>(count), stream) : 0;
  // Any short count is a failure, end of file included: asking for 8 bytes with 5 left returns 5
  // only when a callback is registered.
  if (got != static_cast<size_t>(count)) ReportFileError("FILE_HANDLE_DISK::Read, Unable to read file", name);
  return static_cast<int32_t>(got);
}

int32_t FILE_HANDLE_DISK::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const size_t put = stream ? std::fwrite(buffer, 1, static_cast<size_t>(count), stream) : 0;
  if (put != static_cast<size_t>(count)) ReportFileError("FILE_HANDLE_DISK::Write, Unable to write file", name);
  return static_cast<int32_t>(put);
}

int32_t FILE_HANDLE_DISK::Seek(int32_t offset, int32_t origin) {
  const int result = stream ? std::fseek(stream, offset, origin) : -1;
  if (result != 0) ReportFileError("FILE_HANDLE_DISK::Seek, Unable to seek file", name);
  return result;
}

int32_t FILE_HANDLE_DISK::Tell() {
  long position = stream ? std::ftell(stream) : -1;
  if (position > INT32_MAX) position = -1;  // beyond what the engine's 32-bit positions hold
  if (position < 0) ReportFileError("FILE_HANDLE_DISK::Seek, Unable to seek file", name);
  return position < 0 ? -1 : static_cast<int32_t>(position);
}

bool FILE_HANDLE_DISK::Flush() { return platform::FlushDiskFile(stream); }

bool FILE_HANDLE_DISK::CloseStream() {
  if (!stream) return true;
  std::FILE* closing = stream;
  stream = nullptr;  // null either way, before the error rule may throw
  if (std::fclose(closing) == 0) return true;
  ReportFileError("FILE_HANDLE_DISK::Close, Unable to close file", name);
  return false;
}

void FILE_HANDLE_DISK::Release() { CloseStream(); }

void FILE_HANDLE_DISK::Close() { CloseStream(); }

// ---- FILE_HANDLE_MEM

FILE_HANDLE_MEM::~FILE_HANDLE_MEM() { Free(buffer, __FILE__, "FILE_HANDLE_MEM::Release", __LINE__); }

void FILE_HANDLE_MEM::Release() {
  Free(buffer, __FILE__, "FILE_HANDLE_MEM::Release", __LINE__);
  buffer = nullptr;
  position = 0;
  size = 0;
  capacity = 0;
}

// Takes ownership of the block, which later goes to Free and Realloc, so it must come from the
// tracked memory layer. Release resets position to 0.
void FILE_HANDLE_MEM::Adopt(uint8_t* block, int32_t bytes) {
  Release();
  buffer = block;
  size = bytes;
  capacity = bytes;
}

int32_t FILE_HANDLE_MEM::Seek(int32_t offset, int32_t origin) {
  int64_t target = position;
  if (origin == SEEK_SET) target = offset;
  if (origin == SEEK_CUR) target = static_cast<int64_t>(position) + offset;
  // Subtracts from the end: size 100 with offset 10 lands at 90.
  if (origin == SEEK_END) target = static_cast<int64_t>(size) - offset;
  if (target < 0) target = 0;
  const int32_t unclamped = target > INT32_MAX ? INT32_MAX : static_cast<int32_t>(target);
  position = unclamped > size ? size : unclamped;
  // Returns the target before clamping, not a status: size 100 with SEEK_SET 150 leaves position
  // at 100 and returns 150.
  return unclamped;
}

int32_t FILE_HANDLE_MEM::Read(void* destination, int32_t count) {
  if (count <= 0) return 0;
  const int32_t left = size - position;
  const int32_t copied = count < left ? count : left;
  if (copied <= 0) return 0;
  std::memcpy(destination, buffer + position, static_cast<size_t>(copied));
  position += copied;
  return copied;
}

int32_t FILE_HANDLE_MEM::Write(const void* source, int32_t count) {
  if (count <= 0) return 0;
  const int64_t end = static_cast<int64_t>(position) + count;
  // The limit keeps the doubled capacity inside int32_t.
  if (end > INT32_MAX / 2) Error("FILE_HANDLE_MEM::Write - File too large (%lld bytes)", static_cast<long long>(end));
  if (end > size) {
    size = static_cast<int32_t>(end);
    if (size > capacity) {
      // For example, a first 10-byte write into an empty handle gives size 10 and capacity 20.
      capacity = size * 2;
      buffer = static_cast<uint8_t*>(Realloc(buffer, capacity, __FILE__, "FILE_HANDLE_MEM::Write", __LINE__));
    }
  }
  std::memcpy(buffer + position, source, static_cast<size_t>(count));
  position += count;
  return count;
}
