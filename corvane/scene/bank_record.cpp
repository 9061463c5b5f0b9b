/*
 * Implements a bounds-checked record view. The constructor checks the record against its block,
 * and each field read is checked against the record's own size before its little-endian bytes are
 * decoded. Table and AtOffset follow stored 32-bit offsets, which count from the block's start, to
 * new records in the same block. Element steps inside such a table. Every failure calls Error with
 * the record's name.
 */
#include "corvane/scene/bank_record.h"

#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"

namespace {

// The most bytes a record table may span: far more than any bank holds, and
// small enough that count x size never overflows.
constexpr uint64_t kMaxTableBytes = 0x7FFFFFFF;

}  // namespace

BANK_RECORD::BANK_RECORD(const uint8_t* block, size_t block_size, size_t position, size_t record_size,
                         const char* what)
    : block_(block), block_size_(block_size), position_(position), size_(record_size), what_(what) {
  // Position is tested first, so record_size > block_size - position cannot wrap: position 10 in
  // an 8-byte block fails the first test.
  if (!block || position > block_size || record_size > block_size - position) {
    Error("Corrupt model bank (%s)", what);
  }
}

void BANK_RECORD::Check(size_t at, size_t n) const {
  if (!block_ || at > size_ || n > size_ - at) Error("Corrupt model bank (%s)", what_);
}

uint8_t BANK_RECORD::U8(size_t at) const {
  Check(at, 1);
  return block_[position_ + at];
}

uint16_t BANK_RECORD::U16(size_t at) const {
  Check(at, 2);
  const uint8_t* p = block_ + position_ + at;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t BANK_RECORD::U32(size_t at) const {
  Check(at, 4);
  const uint8_t* p = block_ + position_ + at;
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

float BANK_RECORD::F32(size_t at) const {
  const uint32_t bits = U32(at);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

VECTOR4 BANK_RECORD::Point(size_t at) const { return VECTOR4(F32(at), F32(at + 4), F32(at + 8), 1.0f); }

void BANK_RECORD::Rows4x3(size_t at, MATRIX& out) const {
  out.Identity();
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column) out.m[row][column] = F32(at + 4 * (3 * row + column));
}

void BANK_RECORD::Copy(size_t at, void* out, size_t n) const {
  Check(at, n);
  std::memcpy(out, block_ + position_ + at, n);
}

BANK_RECORD BANK_RECORD::AtOffset(uint32_t offset, size_t record_size, const char* what) const {
  // A stored offset of 0 means absent, so it gives the null record rather than the block's first
  // byte.
  if (offset == 0) return BANK_RECORD();
  if (!block_) Error("Corrupt model bank (%s)", what);
  return BANK_RECORD(block_, block_size_, offset, record_size, what);
}

BANK_RECORD BANK_RECORD::Table(size_t at, int64_t count, size_t element_size, const char* what) const {
  const uint32_t offset = U32(at);
  if (offset == 0 || count <= 0) return BANK_RECORD();
  const uint64_t bytes = uint64_t(count) * element_size;
  // Both the count and the byte total must stay within kMaxTableBytes before the total is narrowed
  // to size_t for AtOffset.
  if (uint64_t(count) > kMaxTableBytes || bytes > kMaxTableBytes) Error("Corrupt model bank (%s)", what);
  return AtOffset(offset, static_cast<size_t>(bytes), what);
}

BANK_RECORD BANK_RECORD::Element(int64_t index, size_t element_size, const char* what) const {
  // A negative or oversized index is fatal before the multiply. Check then keeps the element
  // inside this table: index 2 of 36-byte elements needs bytes 72 to 107 within Size().
  if (index < 0 || uint64_t(index) > kMaxTableBytes) Error("Corrupt model bank (%s)", what);
  const uint64_t start = uint64_t(index) * element_size;
  Check(static_cast<size_t>(start), element_size);
  // The element's position is block-relative (the table's position plus start), so its own reads
  // and stored offsets resolve against the same block.
  return BANK_RECORD(block_, block_size_, position_ + static_cast<size_t>(start), element_size, what);
}
