// Compressed blocks: the 16-byte header and its stored or DEFLATE data,
// unpacked into a buffer of the size the header states.
#include <vector>

#include "corvane/foundation/compressed_block.h"
#include "tests/support/archive_writer.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  using namespace fixtures;
  const Bytes text = BytesOf("a compressed block of text, a compressed block of text\n");
  return {StoredBlock(text), DeflateBlock(text), DeflateBlock(Bytes(5000, 7)), StoredBlock({})};
}

void FuzzInput(const uint8_t* data, size_t size) {
  const int32_t block_size = static_cast<int32_t>(size);
  const int32_t unpacked = CompressedBlockUnpackedSize(data, block_size);
  // Sizes come from the file: a size far past what DEFLATE can give from this
  // many bytes is a bad block, not a reason to allocate.
  if (unpacked > 1032 * block_size + 64) return;
  std::vector<uint8_t> destination(static_cast<size_t>(unpacked));
  DecompressBlock(destination.data(), unpacked, data, block_size);
}
