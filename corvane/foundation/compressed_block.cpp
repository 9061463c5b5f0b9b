/*
 * Decodes the compressed block format. The header's unpacked size and empty flag are read first,
 * then the method byte picks a plain copy, a raw DEFLATE pass through zlib, or no output.
 * DecompressBlock checks sizes before and after decoding and hands DEFLATE data to
 * InflateToMemory, giving it room for no more than the unpacked size.
 */
#include "corvane/foundation/compressed_block.h"

#include <zlib.h>

#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/little_endian.h"

namespace {

constexpr int kWindowBits = 15;

}  // namespace

int32_t CompressedBlockUnpackedSize(const void* block, int32_t block_size) {
  if (!block || block_size < kCompressedBlockHeaderSize) {
    Error("DecompressBlock - Block too short (%d bytes)", block_size);
  }
  const uint32_t unpacked = ReadU32(static_cast<const uint8_t*>(block));
  if (unpacked > INT32_MAX) Error("Bad decompression size");
  return static_cast<int32_t>(unpacked);
}

int InflateToMemory(void* destination, int32_t destination_size, const void* data, int32_t data_size,
                    int32_t* produced) {
  if (produced) *produced = 0;
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  // Negative window bits make zlib read raw DEFLATE, with no header and no checksum.
  if (inflateInit2(&stream, -kWindowBits) != Z_OK) return Z_MEM_ERROR;
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream.avail_in = static_cast<uInt>(data_size);
  stream.next_out = static_cast<Bytef*>(destination);
  stream.avail_out = static_cast<uInt>(destination_size);
  int result = inflate(&stream, Z_FINISH);
  // A data error is reported as it is; only a full destination with the stream not yet ended gets
  // the one-byte probe below.
  if (result != Z_STREAM_END && stream.avail_out == 0 && result != Z_DATA_ERROR) {
    // The destination is full: the stream must end now, producing nothing more.
    Bytef spare;
    stream.next_out = &spare;
    stream.avail_out = 1;
    result = inflate(&stream, Z_FINISH);
    // If the probe byte was filled, the data decodes to more than fits, which counts as a buffer
    // error.
    if (stream.avail_out == 0) result = Z_BUF_ERROR;
  }
  if (produced) *produced = static_cast<int32_t>(stream.total_out);
  inflateEnd(&stream);
  if (result == Z_STREAM_END) return 0;
  // Z_OK cannot mean success under Z_FINISH; report it as a stream that did not end.
  return result == Z_OK ? Z_BUF_ERROR : result;
}

int32_t DecompressBlock(void* destination, int32_t destination_size, const void* block, int32_t block_size) {
  const int32_t unpacked = CompressedBlockUnpackedSize(block, block_size);
  const uint8_t* header = static_cast<const uint8_t*>(block);
  // The empty flag is checked before the method, so an empty block returns 0 whatever its method
  // byte says.
  if (ReadU32(header + 4) == 0) return 0;
  const uint8_t method = header[12];
  const uint8_t* data = header + kCompressedBlockHeaderSize;
  const int32_t data_size = block_size - kCompressedBlockHeaderSize;

  if (method == kBlockMethodUnchecked) return 0;
  // An unknown method is fatal only when the header claims a nonzero size.
  if (method != kBlockMethodStored && method != kBlockMethodDeflate) {
    if (unpacked != 0) Error("Bad decompression size");
    return 0;
  }
  if (!destination) return unpacked;
  if (unpacked > destination_size) Error("Bad decompression size");
  if (method == kBlockMethodStored) {
    // A 116-byte block holds 100 data bytes, so a stored header claiming 120 is fatal here rather
    // than copying past the block.
    if (unpacked > data_size) Error("Bad decompression size");
    std::memcpy(destination, data, static_cast<size_t>(unpacked));
    return unpacked;
  }
  int32_t produced = 0;
  // The decoder gets only unpacked bytes of room, so data that inflates to more fails inside
  // InflateToMemory even when destination_size is larger.
  const int result = InflateToMemory(destination, unpacked, data, data_size, &produced);
  if (result != 0) Error("Error %d in decompression", result);
  if (produced != unpacked) Error("Bad decompression size");
  return unpacked;
}
