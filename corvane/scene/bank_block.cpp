/*
 * Checks that ranges and tables lie inside a model bank's block and reads values from it. A range
 * that falls outside the block is reported through Error as a corrupt bank. The typed readers get
 * their bytes through Bytes and put them together with the least significant byte first.
 */
#include "corvane/scene/bank_block.h"

#include <cstring>

#include "corvane/foundation/error.h"

void BANK_BLOCK::Require(uint64_t offset, uint64_t length, const char* what) const {
  // The check compares length with size_ - offset rather than offset + length, so a huge length
  // cannot wrap around. Testing offset > size_ first keeps the subtraction from underflowing.
  // Example: size 100, offset 96, length 8 fails, because 8 > 4.
  if (offset > size_ || length > size_ - offset) {
    Error("Corrupt model bank: %s (%llu bytes at %llu) lies outside its block of %llu bytes", what,
          static_cast<unsigned long long>(length), static_cast<unsigned long long>(offset),
          static_cast<unsigned long long>(size_));
  }
}

void BANK_BLOCK::RequireTable(uint64_t offset, int64_t count, uint64_t record_size, const char* what) const {
  if (count < 0) Error("Corrupt model bank: %s has a count of %lld", what, static_cast<long long>(count));
  // A count up to 2^31 times a record of a few hundred bytes cannot overflow 64 bits.
  Require(offset, static_cast<uint64_t>(count) * record_size, what);
}

uint16_t BANK_BLOCK::U16(uint64_t offset) const {
  const uint8_t* bytes = Bytes(offset, 2, "16-bit value");
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t BANK_BLOCK::U32(uint64_t offset) const {
  const uint8_t* bytes = Bytes(offset, 4, "32-bit value");
  return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

float BANK_BLOCK::F32(uint64_t offset) const {
  const uint32_t bits = U32(offset);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
