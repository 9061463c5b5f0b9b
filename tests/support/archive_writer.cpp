/*
 * Builds byte images of compressed blocks and packed archives for tests, laying out little-endian
 * fields with BYTE_WRITER. BuildArchive first lays out each entry's block after a 16-byte header
 * and records its offset, then writes the header pointing at the directory, and then the directory
 * itself. ArchiveDirectoryOffset and ArchiveEntryOffset read those fields back so tests can patch
 * a built archive.
 */
#include "tests/support/archive_writer.h"

#include "tools/file_writer/compressed_block_writer.h"

#include <cstring>
#include <stdexcept>

namespace fixtures {

Bytes BlockWithHeader(uint32_t unpacked_size, uint32_t present, uint8_t method, const Bytes& payload) {
  BYTE_WRITER writer;
  // The block header is three 32-bit words (unpacked size, present, payload size), then the method
  // byte and three zero bytes, 16 in all.
  writer.U32(unpacked_size).U32(present).U32(static_cast<uint32_t>(payload.size())).U8(method).U8(0).U8(0).U8(0);
  return writer.Append(payload).Get();
}

Bytes StoredBlock(const Bytes& data, uint8_t method) {
  return BlockWithHeader(static_cast<uint32_t>(data.size()), 1, method, data);
}

Bytes RawDeflate(const Bytes& data) { return ::RawDeflate(data); }

Bytes DeflateBlock(const Bytes& data) {
  return BlockWithHeader(static_cast<uint32_t>(data.size()), 1, kMethodDeflate, RawDeflate(data));
}

Bytes BuildArchive(const std::vector<ArchiveEntry>& entries, uint16_t version) {
  BYTE_WRITER blocks;
  std::vector<uint32_t> block_offsets;
  for (const ArchiveEntry& entry : entries) {
    // Offsets count from the start of the file, so the 16 header bytes are added. For example,
    // with blocks of 30 and 40 bytes the offsets are 16 and 46, and the directory starts at 86.
    block_offsets.push_back(static_cast<uint32_t>(16 + blocks.Size()));
    blocks.Append(entry.block);
  }
  const uint32_t directory_offset = static_cast<uint32_t>(16 + blocks.Size());
  BYTE_WRITER archive;
  archive.Text("OVK!").U16(version).U16(0).U32(directory_offset).U32(static_cast<uint32_t>(entries.size()));
  archive.Append(blocks.Get());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ArchiveEntry& entry = entries[i];
    archive.U32(0).U32(0).U32(static_cast<uint32_t>(entry.block.size())).U32(entry.size);
    archive.U16(static_cast<uint16_t>(entry.name.size())).U16(0).U32(block_offsets[i]).Text(entry.name);
  }
  return archive.Get();
}

size_t ArchiveDirectoryOffset(const Bytes& archive) {
  return archive.at(8) | archive.at(9) << 8 | archive.at(10) << 16 | static_cast<size_t>(archive.at(11)) << 24;
}

size_t ArchiveEntryOffset(const Bytes& archive, int index) {
  size_t at = ArchiveDirectoryOffset(archive);
  // Each directory entry is 24 fixed bytes followed by its name, whose length is the U16 at byte
  // 16 of the entry.
  for (int i = 0; i < index; ++i) at += 24 + (archive.at(at + 16) | archive.at(at + 17) << 8);
  return at;
}

}  // namespace fixtures
