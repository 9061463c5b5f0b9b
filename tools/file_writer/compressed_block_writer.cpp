/*
 * Packs a byte buffer into the engine's compressed block form. EncodeCompressedBlock checks the
 * method and takes the payload, either the input itself or RawDeflate's output. It then puts a
 * 16-byte little-endian header, built with PutU32, in front of that payload.
 */
#include "tools/file_writer/compressed_block_writer.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace {

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// No zlib wrapper and no checksum, as the engine's decoder reads it.
std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data) {
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  // Negative window bits (-15) select raw DEFLATE with a 32 KB window, so no zlib header or
  // Adler-32 trailer is emitted.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // Sizing the buffer from deflateBound lets a single Z_FINISH call complete the stream, after
  // which the output is trimmed to total_out.
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

std::vector<uint8_t> EncodeCompressedBlock(const std::vector<uint8_t>& data, uint8_t method) {
  if (method != BLOCK_METHOD_STORED && method != BLOCK_METHOD_DEFLATE)
    throw std::invalid_argument("compressed blocks are stored or deflated");
  const std::vector<uint8_t> payload = method == BLOCK_METHOD_DEFLATE ? RawDeflate(data) : data;
  std::vector<uint8_t> block(16 + payload.size(), 0);
  // Offset 0 takes the unpacked size, not the payload size: a stored 10-byte input records 10 here
  // and yields a 26-byte block.
  PutU32(block, 0, static_cast<uint32_t>(data.size()));
  PutU32(block, 4, 1);
  block[12] = method;
  if (!payload.empty()) std::memcpy(block.data() + 16, payload.data(), payload.size());
  return block;
}
