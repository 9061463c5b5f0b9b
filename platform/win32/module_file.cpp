/*
 * Reads the running program's path from the /proc/self/exe link and copies it, cut to fit, into
 * the caller's buffer.
 */
#include "platform/win32/module_file.h"

#include <unistd.h>

#include <climits>

DWORD GetModuleFileName(HINSTANCE, char* out, DWORD size) {
  if (!out || size == 0) return 0;
  char path[PATH_MAX];
  // readlink adds no terminator, so one byte is kept for it.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) {
    out[0] = '\0';
    return 0;
  }
  const DWORD copied = static_cast<DWORD>(length) < size - 1 ? static_cast<DWORD>(length) : size - 1;
  for (DWORD i = 0; i < copied; ++i) out[i] = path[i];
  out[copied] = '\0';
  return copied;
}
