#pragma once
// A read-only view of one record inside a loaded model-bank block (the main
// block of header and body, the vertex block or the texture block). Records
// hold 32-bit offsets that count from the start of their block; they are
// resolved on access against the block, never turned into pointers in place.
// Every read is checked against the block: a field or a record that does not
// lie wholly inside it is the fatal error "Corrupt model bank (%s)".
#include <cstddef>
#include <cstdint>

class MATRIX;
class VECTOR4;

class BANK_RECORD {
 public:
  // The null record: no block behind it (a stored offset of 0).
  BANK_RECORD() = default;
  // The record of record_size bytes at position in the block; fatal when it
  // does not fit. `what` names the record in the error message.
  BANK_RECORD(const uint8_t* block, size_t block_size, size_t position, size_t record_size, const char* what);

  bool IsNull() const { return block_ == nullptr; }
  size_t Position() const { return position_; }
  size_t Size() const { return size_; }
  const uint8_t* Block() const { return block_; }
  size_t BlockSize() const { return block_size_; }

  uint8_t U8(size_t at) const;
  uint16_t U16(size_t at) const;
  uint32_t U32(size_t at) const;
  int32_t S32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(size_t at) const;
  // (x, y, z, 1) from three floats at `at`.
  VECTOR4 Point(size_t at) const;
  // Four rows of three floats at `at` into rows 0..3 of out, fourth column
  // (0, 0, 0, 1).
  void Rows4x3(size_t at, MATRIX& out) const;
  // Copies n bytes at `at`.
  void Copy(size_t at, void* out, size_t n) const;

  // The table of count records of element_size bytes whose block offset is
  // stored at `at`: a null record when the stored offset is 0 or count is
  // not positive; fatal when the table does not fit the block.
  BANK_RECORD Table(size_t at, int64_t count, size_t element_size, const char* what) const;
  // The index-th element of element_size bytes of this table.
  BANK_RECORD Element(int64_t index, size_t element_size, const char* what) const;
  // A record of record_size bytes at block offset `offset` of the same block
  // (null for offset 0).
  BANK_RECORD AtOffset(uint32_t offset, size_t record_size, const char* what) const;

 private:
  void Check(size_t at, size_t n) const;

  const uint8_t* block_ = nullptr;
  size_t block_size_ = 0;
  size_t position_ = 0;
  size_t size_ = 0;
  const char* what_ = "record";
};
