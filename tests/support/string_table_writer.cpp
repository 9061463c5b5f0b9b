/*
 * Lays out string tables by computing each string's file offset and then writing the count, the
 * offsets and the concatenated text.
 */
#include "tests/support/string_table_writer.h"

namespace fixtures {

Bytes BuildStringTable(const std::vector<std::string>& strings) {
  std::vector<uint32_t> offsets;
  std::string text;
  // The text starts after the count and the offsets. With two strings, text_start is 12, so "ab"
  // sits at 12 and the next string at 15.
  const uint32_t text_start = static_cast<uint32_t>(4 + 4 * strings.size());
  for (const std::string& s : strings) {
    offsets.push_back(text_start + static_cast<uint32_t>(text.size()));
    text += s;
    text += '\0';
  }
  return BuildStringTableRaw(offsets, text);
}

Bytes BuildStringTableRaw(const std::vector<uint32_t>& offsets, const std::string& text) {
  BYTE_WRITER writer;
  writer.U32(static_cast<uint32_t>(offsets.size()));
  for (uint32_t offset : offsets) writer.U32(offset);
  return writer.Text(text).Get();
}

}  // namespace fixtures
