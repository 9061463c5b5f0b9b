#pragma once
// Writes the engine's compressed block: a 16-byte header (unpacked size,
// a present word, an unread word, the method byte and three unread bytes)
// followed by the data, stored as it is (method 0) or as raw DEFLATE
// (method 6).
#include <cstdint>
#include <vector>

constexpr uint8_t BLOCK_METHOD_STORED = 0;
constexpr uint8_t BLOCK_METHOD_DEFLATE = 6;

// Raw DEFLATE (no zlib or gzip wrapper) of the data.
std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data);

std::vector<uint8_t> EncodeCompressedBlock(const std::vector<uint8_t>& data, uint8_t method);
