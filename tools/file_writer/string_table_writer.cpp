/*
 * Lays out a string table with one pass for offsets and one for text: a u32 count, one u32 offset
 * per string, then each string followed by a zero byte.
 */
#include "tools/file_writer/string_table_writer.h"

namespace file_writer {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> StringTableFile(const std::vector<std::string>& strings) {
  std::vector<uint8_t> out;
  PutU32(out, static_cast<uint32_t>(strings.size()));
  // The first string starts right after the count and the offset table: {"ab", ""} gives offsets
  // 12 and 15 and a 16-byte file.
  uint32_t offset = static_cast<uint32_t>(4 + 4 * strings.size());
  for (const std::string& text : strings) {
    PutU32(out, offset);
    offset += static_cast<uint32_t>(text.size() + 1);
  }
  for (const std::string& text : strings) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  return out;
}

}  // namespace file_writer
