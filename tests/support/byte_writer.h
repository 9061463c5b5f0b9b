/*
 * Little-endian writing and reading of test byte images. BYTE_WRITER appends fields, each call
 * returning the writer so that calls chain. The Patch and At helpers overwrite or read fields in
 * place through at(), so any offset past the end throws std::out_of_range.
 */
#pragma once
// Builds little-endian byte images for file fixtures.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class BYTE_WRITER {
 public:
  BYTE_WRITER& U8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  // The low byte goes first: U16(0x1234) appends 0x34 then 0x12, and U32 likewise writes its low
  // half first.
  BYTE_WRITER& U16(uint16_t value) { return U8(static_cast<uint8_t>(value)).U8(static_cast<uint8_t>(value >> 8)); }
  BYTE_WRITER& U32(uint32_t value) {
    return U16(static_cast<uint16_t>(value)).U16(static_cast<uint16_t>(value >> 16));
  }
  BYTE_WRITER& F32(float value) {
    uint32_t bits;
    // memcpy takes the float's bit pattern unchanged, so 1.0f becomes 0x3F800000 and is written as
    // 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    return U32(bits);
  }
  BYTE_WRITER& Append(const Bytes& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  BYTE_WRITER& Text(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  size_t Size() const { return bytes_.size(); }
  const Bytes& Get() const { return bytes_; }

 private:
  Bytes bytes_;
};

inline void PatchU32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

inline void PatchU16(Bytes& bytes, size_t offset, uint16_t value) {
  bytes.at(offset) = static_cast<uint8_t>(value);
  bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

// Only the characters are copied, with no terminating zero.
inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Little-endian reads of a byte image; a read past its end throws.
inline uint16_t U16At(const Bytes& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

inline uint32_t U32At(const Bytes& b, size_t at) {
  // Each byte is widened to uint32_t before shifting, so the shift by 24 of a high byte stays
  // unsigned.
  return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}

inline float F32At(const Bytes& b, size_t at) {
  const uint32_t bits = U32At(b, at);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
