#include "corvane/foundation/save_system.h"

#include <cstdio>
#include <cstring>

#include "corvane/foundation/file_path.h"
#include "corvane/foundation/file_system.h"
#include "platform/win32/disk_files.h"

namespace {

void CopyField(char* field, size_t field_size, const char* text) {
  std::snprintf(field, field_size, "%s", text ? text : "");
}

}  // namespace

SAVE_SYSTEM& SaveSystem() {
  static SAVE_SYSTEM save_system;
  return save_system;
}

uint32_t SaveChecksum(const void* record, uint32_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum += bytes[i];
  return sum;
}

void SAVE_SYSTEM::Init(const char* name, const char* full_title, const char* first_word, const char* second_word) {
  CopyField(save_name, sizeof(save_name), name);
  title = full_title ? full_title : "";
  CopyField(first_title_word, sizeof(first_title_word), first_word);
  CopyField(second_title_word, sizeof(second_title_word), second_word);
  CopyField(folder, sizeof(folder), "Saves");
}

void SAVE_SYSTEM::InitDefault() { Init("Corvane", "Corvane", "Corvane", "Test"); }

void SAVE_SYSTEM::SavePath(const char* name, char* path) const {
  std::snprintf(path, kPathSize, "%s\\%s", folder, name ? name : "");
}

int32_t SAVE_SYSTEM::Open(const char* path, int32_t mode) {
  handle = nullptr;
  if (mode == kSaveOpenRead && !FileSystem().Exists(path)) return kSaveFailed;
  // With every file slot taken the open is refused with the status code,
  // not the file system's fatal error.
  if (!FileSystem().HasFreeSlot()) return kSaveFailed;
  handle = FileSystem().Open(path, mode);
  return handle ? kSaveDone : kSaveFailed;
}

int32_t SAVE_SYSTEM::Load(const char* name, void* record, uint32_t size, bool checksummed) {
  char path[kPathSize];
  SavePath(name, path);
  if (!FileSystem().Exists(path)) return kSaveFailed;
  const int64_t expected = static_cast<int64_t>(size) + (checksummed ? 4 : 0);
  if (FileSystem().GetSize(path) != expected) return kSaveFailed;
  if (Open(path, kSaveOpenRead) != kSaveDone) return kSaveFailed;

  int32_t result = kSaveDone;
  uint8_t stored[4] = {};
  if (checksummed && handle->Read(stored, 4) != 4) result = kSaveFailed;
  if (result == kSaveDone && handle->Read(record, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
    result = kSaveFailed;
  }
  FileSystem().Close(handle);
  handle = nullptr;
  if (result == kSaveDone && checksummed) {
    const uint32_t checksum = static_cast<uint32_t>(stored[0]) | static_cast<uint32_t>(stored[1]) << 8 |
                              static_cast<uint32_t>(stored[2]) << 16 | static_cast<uint32_t>(stored[3]) << 24;
    if (checksum - SaveChecksum(record, size) != 0) result = kSaveFailed;
  }
  return result;
}

int32_t SAVE_SYSTEM::WriteFile(const char* path, const void* record, uint32_t size, bool checksummed,
                               uint32_t checksum) {
  if (Open(path, kSaveOpenWrite) != kSaveDone) return kSaveFailed;
  int32_t result = kSaveDone;
  if (checksummed) {
    const uint8_t stored[4] = {static_cast<uint8_t>(checksum), static_cast<uint8_t>(checksum >> 8),
                               static_cast<uint8_t>(checksum >> 16), static_cast<uint8_t>(checksum >> 24)};
    if (handle->Write(stored, 4) != 4) result = kSaveFailed;
  }
  if (result == kSaveDone && handle->Write(record, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
    result = kSaveFailed;
  }
  // On the disk before it replaces the old file: after a power loss the
  // save is then the old one or the new one, never an empty file.
  auto* disk = dynamic_cast<FILE_HANDLE_DISK*>(handle);
  if (result == kSaveDone && disk && !disk->Flush()) result = kSaveFailed;
  FileSystem().Close(handle);
  handle = nullptr;
  return result;
}

int32_t SAVE_SYSTEM::Save(const char* name, const void* record, uint32_t size, bool checksummed) {
  CreateDirectory(folder, nullptr);  // an existing folder is not an error
  const uint32_t checksum = checksummed ? SaveChecksum(record, size) : 0;
  char path[kPathSize], temporary[kPathSize];
  SavePath(name, path);
  MakePath(temporary, path, ".tmp", nullptr, nullptr);

  // The disk handle opens upper-cased names; the rename uses the same names.
  char disk_path[kPathSize], disk_temporary[kPathSize];
  MakeDiskName(path, disk_path);
  MakeDiskName(temporary, disk_temporary);
  if (WriteFile(temporary, record, size, checksummed, checksum) != kSaveDone ||
      !MoveFileEx(disk_temporary, disk_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFile(disk_temporary);
    return kSaveFailed;
  }
  return kSaveDone;
}

int32_t SAVE_SYSTEM::SetAside(const char* name, char* kept_as, size_t kept_as_size) {
  constexpr int kMostCopies = 99;
  if (kept_as && kept_as_size > 0) kept_as[0] = '\0';
  char path[kPathSize], disk_path[kPathSize];
  SavePath(name, path);
  MakeDiskName(path, disk_path);
  // Whatever holds the name is set aside: also a file that cannot be read.
  if (!platform::DiskNameTaken(disk_path)) return kSaveMissing;
  for (int copy = 1; copy <= kMostCopies; ++copy) {
    // Room for ".damaged" and any int: the compiler does not bound the copy number.
    char suffix[24], aside[kPathSize], disk_aside[kPathSize];
    if (copy == 1) {
      std::snprintf(suffix, sizeof suffix, ".damaged");
    } else {
      std::snprintf(suffix, sizeof suffix, ".damaged%d", copy);
    }
    const int written = std::snprintf(aside, sizeof aside, "%s%s", path, suffix);
    if (written < 0 || written >= static_cast<int>(sizeof aside)) return kSaveFailed;
    MakeDiskName(aside, disk_aside);
    // Never over anything else: a name taken by a file, a folder or a link,
    // before or meanwhile, is skipped.
    if (platform::DiskNameTaken(disk_aside)) continue;
    if (!MoveFileEx(disk_path, disk_aside, MOVEFILE_WRITE_THROUGH)) {
      if (platform::DiskNameTaken(disk_aside)) continue;
      return kSaveFailed;
    }
    if (kept_as) std::snprintf(kept_as, kept_as_size, "%s%s", name ? name : "", suffix);
    return kSaveDone;
  }
  return kSaveFailed;
}

int32_t SAVE_SYSTEM::GetStatus(const char* name, uint32_t, int32_t* out_a, int32_t* out_b) {
  if (out_a) *out_a = -1;
  if (out_b) *out_b = -1;
  if (!name) return kSaveNoName;
  char path[kPathSize], disk_path[kPathSize];
  SavePath(save_name, path);
  MakeDiskName(path, disk_path);
  // A file that cannot be opened, or a folder, still holds the name: the
  // next save would replace it.
  const int32_t status = platform::DiskNameTaken(disk_path) ? kSaveExists : kSaveMissing;
  if (out_a) *out_a = 0;
  if (out_b) *out_b = 0;
  return status;
}
