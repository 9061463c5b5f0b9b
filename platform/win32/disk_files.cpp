/*
 * Maps Windows-style names onto a case-sensitive disk. ResolveDiskPath turns backslashes into
 * slashes and rebuilds the path one component at a time. Each component keeps its own spelling if
 * that exists, otherwise it takes a case-insensitive match from the folder's listing. The file
 * calls that follow all resolve through it and treat an empty result as failure.
 */
#include "platform/win32/disk_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Folds ASCII letters only; other bytes must match exactly.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  // Both strings must end together, so "ab" does not match "abc".
  return i == a.size() && b[i] == '\0';
}

std::string Join(const std::string& folder, const std::string& component) {
  // An empty folder means a relative path has just started: Join("", "a") is "a", and Join("/",
  // "a") is "/a".
  if (folder.empty()) return component;
  return folder.back() == '/' ? folder + component : folder + "/" + component;
}

bool EntryExists(const std::string& path) {
  struct stat info;
  // lstat, so a dangling symbolic link still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      // Empty components from repeated, leading or trailing slashes are dropped, so "a//b/" gives
      // "a" and "b".
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The spelling of `component` inside `folder` on disk, or the component
// itself when nothing there matches it.
std::string MatchComponent(const std::string& folder, const std::string& component) {
  // These pass through without a lookup.
  if (component == "." || component == "..") return component;
  const std::string listed = folder.empty() ? "." : folder;
  // The exact spelling is tried first, so a folder is listed only when it is missing.
  if (EntryExists(Join(folder, component))) return component;
  DIR* dir = opendir(listed.c_str());
  if (!dir) return component;
  std::vector<std::string> matches;
  while (const dirent* entry = readdir(dir)) {
    if (EqualIgnoringCase(component, entry->d_name)) matches.emplace_back(entry->d_name);
  }
  closedir(dir);
  // With no match the given spelling is kept, so a file about to be created gets the caller's
  // case.
  if (matches.empty()) return component;
  // Several case variants are possible; sorting bytewise picks one every time, so "Data" wins over
  // "data".
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

}  // namespace

std::string ResolveDiskPath(const char* name) {
  std::string path(name ? name : "");
  std::replace(path.begin(), path.end(), '\\', '/');
  const bool absolute = !path.empty() && path[0] == '/';
  // A leading slash keeps the path absolute; otherwise it stays relative to the current folder.
  std::string resolved = absolute ? "/" : "";
  for (const std::string& component : SplitComponents(path)) {
    resolved = Join(resolved, MatchComponent(resolved, component));
  }
  // An empty name or one of only backslashes gives "", while "/" stays "/".
  return resolved;
}

bool IsRegularDiskFile(const char* name) {
  struct stat info;
  return stat(ResolveDiskPath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DiskNameTaken(const char* name) {
  const std::string path = ResolveDiskPath(name);
  struct stat info;
  return !path.empty() && lstat(path.c_str(), &info) == 0;
}

std::FILE* OpenDiskFile(const char* name, bool write) {
  const std::string path = ResolveDiskPath(name);
  if (path.empty()) return nullptr;
  // "wb" creates the file or truncates it.
  std::FILE* file = std::fopen(path.c_str(), write ? "wb" : "rb");
  if (!file) return nullptr;
  struct stat info;
  // Rejects anything fopen opened that is not a regular file, such as a folder or device.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

bool FlushDiskFile(std::FILE* file) {
  if (!file || std::fflush(file) != 0) return false;
  // fflush moves stdio's buffer to the kernel, and fsync then asks for it on the disk.
  return fsync(fileno(file)) == 0;
}

}  // namespace platform

namespace {

// Flushes the folder that holds path, so a rename into it is on the disk.
bool FlushFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "a/b" gives "a", "/b" gives "/" and "b" gives ".".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0) return false;
  const bool flushed = fsync(descriptor) == 0;
  close(descriptor);
  return flushed;
}

}  // namespace

BOOL CreateDirectory(const char* path, void*) {
  const std::string resolved = platform::ResolveDiskPath(path);
  // The 0777 mode is narrowed by the process umask.
  return !resolved.empty() && mkdir(resolved.c_str(), 0777) == 0 ? TRUE : FALSE;
}

BOOL DeleteFile(const char* path) {
  const std::string resolved = platform::ResolveDiskPath(path);
  return !resolved.empty() && unlink(resolved.c_str()) == 0 ? TRUE : FALSE;
}

BOOL MoveFileEx(const char* existing, const char* replacement, DWORD flags) {
  const std::string from = platform::ResolveDiskPath(existing);
  const std::string to = platform::ResolveDiskPath(replacement);
  if (from.empty() || to.empty()) return FALSE;
  struct stat info;
  // Without the replace flag an existing target fails the move. The check and the rename are
  // separate steps.
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && lstat(to.c_str(), &info) == 0) return FALSE;
  if (std::rename(from.c_str(), to.c_str()) != 0) return FALSE;
  // When the folder flush fails this returns FALSE even though the rename has already happened.
  if ((flags & MOVEFILE_WRITE_THROUGH) && !FlushFolderOf(to)) return FALSE;
  return TRUE;
}
