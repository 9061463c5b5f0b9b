#pragma once
// The compressed block shared by packed archives and model banks: a 16-byte
// header followed by the data, little-endian.
//   0  u32 unpacked size
//   4  u32 0 = empty block (nothing is decoded, the result is 0)
//   8  u32 not read
//   12 u8  method: 0 stored, 6 raw DEFLATE, 0xFF unchecked (produces nothing)
//   13 3 bytes not read
#include <cstdint>

constexpr int32_t kCompressedBlockHeaderSize = 16;
constexpr uint8_t kBlockMethodStored = 0;
constexpr uint8_t kBlockMethodDeflate = 6;
constexpr uint8_t kBlockMethodUnchecked = 0xFF;

// The unpacked size in the header of a block of block_size bytes; fatal when
// the block is shorter than its header or the size is out of range.
int32_t CompressedBlockUnpackedSize(const void* block, int32_t block_size);

// Decodes the block (block_size bytes in all) into destination, which holds
// destination_size bytes; returns the bytes produced. A null destination
// asks only for the size. Fatal when the block is cut short, the result would
// not fit the destination, or the data does not decode to exactly the
// unpacked size ("Bad decompression size", "Error %d in decompression").
int32_t DecompressBlock(void* destination, int32_t destination_size, const void* block, int32_t block_size);

// Raw DEFLATE (no wrapper, no checksum) of data into destination: 0 when the
// stream ends within it, else a decoder error number (a stream that would run
// past the destination, or never ends, is an error). The bytes written go to
// produced when it is given.
int InflateToMemory(void* destination, int32_t destination_size, const void* data, int32_t data_size,
                    int32_t* produced = nullptr);
