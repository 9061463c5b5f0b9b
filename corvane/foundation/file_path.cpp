/*
 * Path-text helpers and the disk search path. SplitPath and MakePath work in fixed kPathSize
 * buffers and cut any text that does not fit; SamePathName compares names without regard to case
 * and with either separator. PATH_DISK::Exists builds full_name from its folder and the file name,
 * then records the file's size by seeking to the end. Read then reads that file whole through
 * ReadWhole, which first calls the test hook, if one is set. Exists must succeed first, because
 * Read relies on the full_name and size it leaves.
 */
#include "corvane/foundation/file_path.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "corvane/foundation/file_handle.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void CopyText(char* out, const char* text, size_t length) {
  // Longer text is cut so that the terminator always fits inside the kPathSize bytes.
  if (length > static_cast<size_t>(kPathSize - 1)) length = kPathSize - 1;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

void ClearOut(char* out) {
  if (out) out[0] = '\0';
}

}  // namespace

void SplitPath(const char* path, char* drive, char* folder, char* name, char* extension) {
  ClearOut(drive);
  ClearOut(folder);
  ClearOut(name);
  ClearOut(extension);
  char work[kPathSize];
  CopyText(work, path ? path : "", std::strlen(path ? path : ""));

  const char* text = work;
  // For "C:\data\a.txt" the drive is "C:\" (3 characters) and "data\a.txt" remains.
  if (text[0] != '\0' && text[1] == ':') {
    const size_t drive_length = IsSeparator(text[2]) ? 3 : 2;
    if (drive) CopyText(drive, text, drive_length);
    text += drive_length;
  }
  const size_t length = std::strlen(text);
  size_t name_start = length;
  while (name_start > 0 && !IsSeparator(text[name_start - 1])) --name_start;
  size_t name_end = length;
  // Only the name is searched for a dot. For "data\a.txt", name_start is 5 and name_end is 6,
  // giving folder "data\", name "a" and extension ".txt". With no dot, the extension is "".
  for (size_t i = length; i > name_start; --i) {
    if (text[i - 1] == '.') {
      name_end = i - 1;
      break;
    }
  }
  if (extension) CopyText(extension, text + name_end, length - name_end);
  if (name) CopyText(name, text + name_start, name_end - name_start);
  if (folder) CopyText(folder, text, name_start);
}

void MakePath(char* out, const char* drive, const char* folder, const char* name, const char* extension) {
  size_t used = 0;
  for (const char* part : {drive, folder, name, extension}) {
    if (!part) continue;
    for (; *part && used < static_cast<size_t>(kPathSize - 1); ++part) out[used++] = *part;
  }
  out[used] = '\0';
}

bool SamePathName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // The terminators are compared as well, so a string that is a prefix of the other fails at the
    // mismatch.
    const bool same = (IsSeparator(*a) && IsSeparator(*b)) || FoldCase(*a) == FoldCase(*b);
    if (!same) return false;
    if (*a == '\0') return true;
  }
}

FILE_PATH::FILE_PATH(const char* path_name) { CopyText(name, path_name, std::strlen(path_name)); }

bool PATH_DISK::Exists(const char* file_name) {
  size = -1;
  const size_t folder_length = std::strlen(name);
  // Folder "data" plus a separator plus "a.txt" makes 10 characters. Anything over kPathSize - 1
  // is refused here rather than cut by MakePath.
  const size_t total = folder_length + (folder_length ? 1 : 0) + std::strlen(file_name);
  if (total > static_cast<size_t>(kPathSize - 1)) return false;  // no such name fits a name field
  MakePath(full_name, name, folder_length ? "\\" : "", file_name, nullptr);

  FILE_HANDLE_DISK file;
  if (!file.Open(full_name, kFileModeRead)) return false;
  file.Seek(0, SEEK_END);
  // Tell at the end gives the byte count, and a result of -1 makes Exists return false.
  size = file.Tell();
  file.Release();
  return size != -1;
}

namespace {
std::atomic<DISK_READ_HOOK> g_disk_read_hook{nullptr};
}

void SetDiskReadHookForTests(DISK_READ_HOOK hook) { g_disk_read_hook.store(hook); }

int32_t PATH_DISK::Read(void* buffer) { return ReadWhole(full_name, size, buffer); }

int32_t PATH_DISK::ReadWhole(const char* full_name, int32_t size, void* buffer) {
  FILE_HANDLE_DISK file;
  // A negative size, left when Exists did not succeed, gives -1 without opening the file.
  if (size < 0 || !file.Open(full_name, kFileModeRead)) return -1;
  if (DISK_READ_HOOK hook = g_disk_read_hook.load()) hook();
  const int32_t count = file.Read(buffer, size);
  file.Release();
  return count;
}
