#pragma once
// Writer of string tables (".txf"): a u32 count, count u32 offsets from the
// file start, then the zero-terminated strings in id order.
#include <cstdint>
#include <string>
#include <vector>

namespace file_writer {

// The strings in id order, each stored once after the offset table.
std::vector<uint8_t> StringTableFile(const std::vector<std::string>& strings);

}  // namespace file_writer
