#include "corvane/foundation/packed_archive.h"

#include <cstdio>
#include <cstring>

#include "corvane/foundation/compressed_block.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/little_endian.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/memory_profiler.h"

namespace {

constexpr uint64_t kDeflateMaxRatio = 1032;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares a name with an unterminated entry name, ignoring case and
// treating '/' and '\' alike.
bool MatchesEntryName(const char* wanted, const uint8_t* entry_name, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    const char a = wanted[i];
    const char b = static_cast<char>(entry_name[i]);
    if (a == '\0') return false;
    if (!(IsSeparator(a) && IsSeparator(b)) && FoldCase(a) != FoldCase(b)) return false;
  }
  return wanted[length] == '\0';
}

}  // namespace

PATH_CVX::PATH_CVX(const char* archive_name, const char* folder_prefix) : FILE_PATH(archive_name) {
  std::snprintf(prefix, sizeof(prefix), "%s", folder_prefix ? folder_prefix : "");
  // A fatal error while mounting unwinds without running the destructor.
  try {
    Mount();
  } catch (...) {
    FreeDirectory();
    CloseArchive();
    throw;
  }
}

void PATH_CVX::OpenArchive() {
  FILE_SYSTEM& file_system = FileSystem();
  if (file_system.paths.Count() != 0) {
    archive = file_system.Open(name, kFileModeReadBinary);
    return;
  }
  // The archive file is found through the search paths: with none yet, the
  // current folder serves for the time being.
  file_system.AddPath(".");
  try {
    archive = file_system.Open(name, kFileModeReadBinary);
  } catch (...) {
    file_system.RemovePath(".");
    throw;
  }
  file_system.RemovePath(".");
}

void PATH_CVX::Mount() {
  ERROR_FILE_SCOPE reading(name);
  OpenArchive();
  if (!archive) return;
  archive->Seek(0, SEEK_END);
  const int32_t file_size = archive->Tell();
  archive->Seek(0, SEEK_SET);
  if (file_size == 0) return;  // count 0: the archive stays open and answers nothing

  uint8_t header[kArchiveHeaderSize];
  if (file_size < kArchiveHeaderSize || archive->Read(header, kArchiveHeaderSize) != kArchiveHeaderSize) {
    CloseArchive();
    return;
  }
  const uint32_t directory_offset = ReadU32(header + 8);
  if (directory_offset == 0) {
    CloseArchive();
    return;
  }
  if (ReadU16(header + 4) != kArchiveVersion) Error("Invalid file version (%s), please recreate", name);
  const uint32_t entry_count = ReadU32(header + 12);
  if (entry_count == 0) return;
  if (directory_offset > static_cast<uint32_t>(file_size)) {
    CloseArchive();  // the directory cannot be read: a path that finds nothing
    return;
  }

  MEMORY_POOL_SCOPE pool("File %s", name);
  directory_size = file_size - static_cast<int32_t>(directory_offset);
  directory = static_cast<uint8_t*>(Malloc(directory_size, __FILE__, "PATH_CVX::PATH_CVX", __LINE__));
  archive->Seek(static_cast<int32_t>(directory_offset), SEEK_SET);
  if (archive->Tell() != static_cast<int32_t>(directory_offset) ||
      archive->Read(directory, directory_size) != directory_size) {
    FreeDirectory();
    CloseArchive();
    return;
  }
  // Entries past the directory's end cannot exist: each takes at least 24 bytes.
  if (entry_count > static_cast<uint32_t>(directory_size / kArchiveEntryHeaderSize)) {
    Error("PATH_CVX::PATH_CVX - Bad entry count %u in %s", entry_count, name);
  }
  count = static_cast<int32_t>(entry_count);
  ParseDirectory(file_size);
}

// Every entry must lie inside the directory, and its block inside the file
// with room for a block header, before any of it is used.
void PATH_CVX::ParseDirectory(int32_t file_size) {
  int64_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (at + kArchiveEntryHeaderSize > directory_size) {
      Error("PATH_CVX::PATH_CVX - Bad directory entry %d in %s", i, name);
    }
    const uint8_t* record = directory + at;
    ARCHIVE_ENTRY entry;
    entry.name_offset = static_cast<int32_t>(at + kArchiveEntryHeaderSize);
    entry.name_length = ReadU16(record + 16);
    const uint32_t stored_length = ReadU32(record + 8);
    const uint32_t size = ReadU32(record + 12);
    const uint32_t block_offset = ReadU32(record + 20);
    const bool name_fits = entry.name_offset + static_cast<int64_t>(entry.name_length) <= directory_size;
    const bool block_fits = stored_length >= static_cast<uint32_t>(kCompressedBlockHeaderSize) &&
                            static_cast<int64_t>(block_offset) + stored_length <= file_size;
    // DEFLATE gives at most 1032 bytes for each byte it reads: a larger size
    // cannot come out of the block, and would only be allocated.
    const bool size_possible = size <= static_cast<uint64_t>(stored_length) * kDeflateMaxRatio;
    if (!name_fits || !block_fits || !size_possible || size > INT32_MAX) {
      Error("PATH_CVX::PATH_CVX - Bad directory entry %d in %s", i, name);
    }
    entry.stored_length = static_cast<int32_t>(stored_length);
    entry.size = static_cast<int32_t>(size);
    entry.block_offset = static_cast<int32_t>(block_offset);
    entries.Add(entry);
    at = entry.name_offset + static_cast<int64_t>(entry.name_length);
  }
}

PATH_CVX::~PATH_CVX() {
  FreeDirectory();
  CloseArchive();
}

bool PATH_CVX::ArchiveOpen() {
  // A fatal error closes every file, this archive's included; the path then
  // answers nothing instead of reading through a deleted handle.
  if (archive && !FileSystem().IsOpen(archive)) archive = nullptr;
  return archive != nullptr;
}

void PATH_CVX::CloseArchive() {
  FILE_HANDLE* closing = archive;
  archive = nullptr;
  if (closing) FileSystem().Close(closing);
}

void PATH_CVX::FreeDirectory() {
  Free(directory, __FILE__, "PATH_CVX::~PATH_CVX", __LINE__);
  directory = nullptr;
  directory_size = 0;
  entries.Reset();
  count = 0;
  current = -1;
}

bool PATH_CVX::Exists(const char* file_name) {
  current = -1;
  if (!ArchiveOpen() || !directory) return false;
  char wanted[kPathSize];
  const int written = prefix[0] ? std::snprintf(wanted, sizeof(wanted), "%s\\%s", prefix, file_name)
                                : std::snprintf(wanted, sizeof(wanted), "%s", file_name);
  if (written < 0 || written >= kPathSize) return false;
  for (int32_t i = 0; i < entries.Count(); ++i) {
    const ARCHIVE_ENTRY& entry = entries[i];
    if (MatchesEntryName(wanted, directory + entry.name_offset, entry.name_length)) {
      current = i;
      return true;
    }
  }
  return false;
}

int32_t PATH_CVX::GetSize() { return current < 0 ? 0 : entries[current].size; }

int32_t PATH_CVX::Read(void* destination) {
  if (current < 0 || !ArchiveOpen()) return -1;
  const ARCHIVE_ENTRY entry = entries[current];
  // A fatal error names the entry and its archive.
  char entry_name[kPathSize];
  // A long name is cut: what fits names the entry well enough.
  const int written = std::snprintf(entry_name, sizeof entry_name, "%.*s in %s", int(entry.name_length),
                                    reinterpret_cast<const char*>(directory + entry.name_offset), name);
  if (written < 0) entry_name[0] = '\0';
  ERROR_FILE_SCOPE reading(entry_name);
  struct BlockBuffer {
    uint8_t* bytes;
    ~BlockBuffer() { Free(bytes, __FILE__, "PATH_CVX::Read", __LINE__); }
  } block{static_cast<uint8_t*>(Malloc(entry.stored_length, __FILE__, "PATH_CVX::Read", __LINE__))};
  archive->Seek(entry.block_offset, SEEK_SET);
  if (archive->Tell() != entry.block_offset ||
      archive->Read(block.bytes, entry.stored_length) != entry.stored_length) {
    return -1;
  }
  // The entry's size is all the destination holds; the block must fill it exactly.
  if (DecompressBlock(destination, entry.size, block.bytes, entry.stored_length) != entry.size) {
    Error("Bad decompression size");
  }
  return entry.size;
}
