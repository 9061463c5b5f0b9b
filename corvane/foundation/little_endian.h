#pragma once
// Numbers as the engine's files store them: little-endian, whatever the
// machine's own order; a float is its IEEE-754 bits as a u32.
#include <cstdint>
#include <cstring>
#include <vector>

inline uint16_t ReadU16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

inline uint32_t ReadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline float ReadF32(const uint8_t* bytes) {
  const uint32_t bits = ReadU32(bytes);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void AppendU32(std::vector<uint8_t>& out, uint32_t word) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(word >> (8 * b)));
}

inline void AppendF32(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  AppendU32(out, bits);
}
