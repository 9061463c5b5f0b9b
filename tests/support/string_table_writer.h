#pragma once
// Writer of string tables (".txf"): a u32 count, count u32 offsets from the
// file start, then the zero-terminated strings.
#include <string>
#include <vector>

#include "tests/support/byte_writer.h"

namespace fixtures {

// The strings in id order, each stored once after the offset table.
Bytes BuildStringTable(const std::vector<std::string>& strings);

// A table with the offsets given as they are, followed by the raw text bytes
// (nothing is terminated that the text does not terminate itself).
Bytes BuildStringTableRaw(const std::vector<uint32_t>& offsets, const std::string& text);

}  // namespace fixtures
