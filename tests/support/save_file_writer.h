#pragma once
// Writer of save files: a u32 checksum (the sum of the record's bytes as
// unsigned bytes, modulo 2^32) followed by the record.
#include <cstdint>

#include "tests/support/byte_writer.h"

namespace fixtures {

uint32_t SaveChecksum(const Bytes& record);
Bytes BuildSaveFile(const Bytes& record);

}  // namespace fixtures
