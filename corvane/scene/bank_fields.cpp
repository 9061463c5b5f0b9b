/*
 * Builds points and 4x3 matrices from consecutive little-endian floats, so every float goes
 * through the block's bounds check.
 */
#include "corvane/scene/bank_fields.h"

VECTOR4 ReadPoint(const BANK_RECORD& record, uint32_t field) {
  return VECTOR4(record.F32(field), record.F32(field + 4), record.F32(field + 8), 1.0f);
}

VECTOR4 ReadPoint(const BANK_BLOCK& block, uint64_t offset) {
  return VECTOR4(block.F32(offset), block.F32(offset + 4), block.F32(offset + 8), 1.0f);
}

void ReadRows4x3(const BANK_RECORD& record, uint32_t field, MATRIX& out) {
  out.Identity();
  // Float (row, column) lies 4*(3*row+column) bytes in: row 3, column 2 is byte 44, the last of
  // the 48.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column) out.m[row][column] = record.F32(field + 4 * (3 * row + column));
}
