#pragma once
// Writers of compressed blocks and packed archives (".ovk"), made from the
// formats: a 16-byte block header (unpacked size, a non-zero word, the data
// size, the method byte) and an archive of a 16-byte header, the blocks, and a
// directory of 24-byte entries with their names at the end of the file.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_writer.h"

namespace fixtures {

constexpr uint8_t kMethodStored = 0;
constexpr uint8_t kMethodDeflate = 6;

// A block around data as it is: stored, or any method byte for bad blocks.
Bytes StoredBlock(const Bytes& data, uint8_t method = kMethodStored);
// The data compressed as raw DEFLATE (no wrapper).
Bytes RawDeflate(const Bytes& data);
Bytes DeflateBlock(const Bytes& data);
// Writes a header with the given fields in front of payload.
Bytes BlockWithHeader(uint32_t unpacked_size, uint32_t present, uint8_t method, const Bytes& payload);

struct ArchiveEntry {
  std::string name;  // path inside the archive, with backslashes
  Bytes block;       // a whole compressed block
  uint32_t size;     // the decoded size the directory states
};

Bytes BuildArchive(const std::vector<ArchiveEntry>& entries, uint16_t version = 2);

// Offsets inside an archive built by BuildArchive.
constexpr size_t kArchiveDirectoryOffsetField = 8;
constexpr size_t kArchiveCountField = 12;
size_t ArchiveDirectoryOffset(const Bytes& archive);
// The first byte of the i-th directory entry.
size_t ArchiveEntryOffset(const Bytes& archive, int index);

}  // namespace fixtures
