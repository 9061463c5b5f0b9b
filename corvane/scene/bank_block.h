#pragma once
// A read-only, bounds-checked view of one decoded block of a model bank: the
// main block (header and body), the vertex block or the texture block. The
// offsets stored in a block count from that block's first byte (the main
// block's from the start of the header), so records are reached as
// base + offset on access and never turned into pointers in place. Every read
// is little-endian, and a read that would leave the block is the fatal error
// of a corrupt bank.
#include <cstddef>
#include <cstdint>

class BANK_BLOCK {
 public:
  BANK_BLOCK() = default;
  BANK_BLOCK(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

  // Fatal unless the `length` bytes at `offset` lie inside the block; `what`
  // names the record in the message.
  void Require(uint64_t offset, uint64_t length, const char* what) const;
  // The same for `count` records of `record_size` bytes each; a negative
  // count is fatal as well.
  void RequireTable(uint64_t offset, int64_t count, uint64_t record_size, const char* what) const;
  // The address of a checked range.
  const uint8_t* Bytes(uint64_t offset, uint64_t length, const char* what) const {
    Require(offset, length, what);
    return data_ + offset;
  }

  uint8_t U8(uint64_t offset) const { return *Bytes(offset, 1, "byte"); }
  uint16_t U16(uint64_t offset) const;
  uint32_t U32(uint64_t offset) const;
  int32_t S32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
  float F32(uint64_t offset) const;

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// One fixed-size record inside a block: its whole extent is checked once,
// and fields are read by their offset inside the record.
class BANK_RECORD {
 public:
  BANK_RECORD(const BANK_BLOCK& block, uint64_t offset, uint64_t size, const char* what)
      : block_(&block), offset_(offset) {
    block.Require(offset, size, what);
  }

  const BANK_BLOCK& Block() const { return *block_; }
  uint64_t Offset() const { return offset_; }

  uint8_t U8(uint32_t field) const { return block_->U8(offset_ + field); }
  uint16_t U16(uint32_t field) const { return block_->U16(offset_ + field); }
  uint32_t U32(uint32_t field) const { return block_->U32(offset_ + field); }
  int32_t S32(uint32_t field) const { return block_->S32(offset_ + field); }
  float F32(uint32_t field) const { return block_->F32(offset_ + field); }

 private:
  const BANK_BLOCK* block_;
  uint64_t offset_;
};
