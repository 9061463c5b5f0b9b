/*
 * Builds save files by summing the record's bytes into a wrapping u32 checksum, which is written
 * ahead of the record.
 */
#include "tests/support/save_file_writer.h"

namespace fixtures {

uint32_t SaveChecksum(const Bytes& record) {
  uint32_t sum = 0;
  for (uint8_t byte : record) sum += byte;
  return sum;
}

Bytes BuildSaveFile(const Bytes& record) {
  BYTE_WRITER writer;
  return writer.U32(SaveChecksum(record)).Append(record).Get();
}

}  // namespace fixtures
