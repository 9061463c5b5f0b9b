#include "corvane/foundation/file_replace.h"

#include <cstdio>

#include "corvane/foundation/file_handle.h"
#include "corvane/foundation/file_system.h"
#include "platform/win32/disk_files.h"

bool WriteFileReplacing(const char* name, const void* bytes, int32_t size) {
  char temporary[kPathSize];
  std::snprintf(temporary, sizeof temporary, "%s.tmp", name);
  bool written = false;
  FILE_SYSTEM& files = FileSystem();
  if (FILE_HANDLE* handle = files.Open(temporary, kFileModeWriteBinary)) {
    written = handle->Write(bytes, size) == size;
    // The bytes count only once they left the stream's buffer and the file
    // closed: on a full disk a small write fails only there.
    auto* disk = dynamic_cast<FILE_HANDLE_DISK*>(handle);
    written = disk && disk->CloseStream() && written;
    files.Close(handle);
  }
  // The disk handle opens upper-cased names; the rename uses the same names.
  char disk_name[kPathSize], disk_temporary[kPathSize];
  MakeDiskName(name, disk_name);
  MakeDiskName(temporary, disk_temporary);
  if (written && MoveFileEx(disk_temporary, disk_name, MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFile(disk_temporary);
  return false;
}
