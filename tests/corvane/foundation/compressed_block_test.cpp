/*
 * Drives DecompressBlock with blocks built by the archive fixtures. Stored blocks are copied,
 * deflate blocks are inflated, and some headers yield nothing. Malformed or oversized blocks end
 * in a fatal error, and each error message is compared exactly. Decode passes the destination and
 * the block as pointer-and-length pairs and returns the count that DecompressBlock reports.
 */
#include "corvane/foundation/compressed_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/archive_writer.h"
#include "tests/support/fatal.h"

namespace {

// The bytes repeat every 251 positions, so a deflate block of the pattern comes out smaller than
// the data.
Bytes Pattern(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7) % 251);
  return bytes;
}

// Both sizes are narrowed to int32_t to match DecompressBlock's parameters.
int32_t Decode(Bytes& destination, const Bytes& block) {
  return DecompressBlock(destination.data(), static_cast<int32_t>(destination.size()), block.data(),
                         static_cast<int32_t>(block.size()));
}

TEST(CompressedBlock, StoredBlockCopiesItsBytes) {
  const Bytes data = BytesOf("0123456789");
  const Bytes block = fixtures::StoredBlock(data);
  Bytes out(10, 0);
  EXPECT_EQ(Decode(out, block), 10);
  EXPECT_EQ(out, data);
  // Even with a null, zero-length destination, the stored block reports its 10 bytes.
  EXPECT_EQ(DecompressBlock(nullptr, 0, block.data(), static_cast<int32_t>(block.size())), 10);
}

TEST(CompressedBlock, DeflateBlockDecodesExactly) {
  const Bytes data = Pattern(5000);
  const Bytes block = fixtures::DeflateBlock(data);
  ASSERT_LT(block.size(), data.size());
  Bytes out(data.size(), 0);
  EXPECT_EQ(Decode(out, block), 5000);
  EXPECT_EQ(out, data);
  // The one-byte buffer pre-filled with 0xAA shows that an empty deflate block writes nothing.
  Bytes empty_out(1, 0xAA);
  EXPECT_EQ(Decode(empty_out, fixtures::DeflateBlock({})), 0);
  EXPECT_EQ(empty_out[0], 0xAA);
}

TEST(CompressedBlock, EmptyAndUncheckedBlocksProduceNothing) {
  Bytes out(100, 0xAA);
  // Each of these headers returns 0 and leaves the 0xAA fill untouched. Method 0xFF with size 8 is
  // not fatal here, while method 3 with size 8 is fatal in the cases below.
  EXPECT_EQ(Decode(out, fixtures::BlockWithHeader(100, 0, fixtures::kMethodStored, Pattern(100))), 0);
  EXPECT_EQ(Decode(out, fixtures::BlockWithHeader(8, 1, 0xFF, Pattern(8))), 0);
  EXPECT_EQ(Decode(out, fixtures::BlockWithHeader(0, 1, 3, {})), 0);
  EXPECT_EQ(out, Bytes(100, 0xAA));
}

TEST(CompressedBlock, BadBlocksAreFatal) {
  const Bytes data = Pattern(64);
  const Bytes deflated = fixtures::RawDeflate(data);
  // Half of the raw stream, so the data runs out before the stream ends.
  const Bytes truncated(deflated.begin(), deflated.begin() + static_cast<long>(deflated.size() / 2));
  struct Case {
    const char* name;
    Bytes block;
    size_t destination;
    const char* message;
  };
  // A stated size of 0x80000000 does not fit in an int32_t and is rejected as a size. The 64-byte
  // stream under a header of 32 overflows its stated size, and under a header of 80 it falls
  // short.
  const std::vector<Case> cases = {
      {"unknown method", fixtures::BlockWithHeader(8, 1, 3, Pattern(8)), 8, "Bad decompression size"},
      {"header cut short", Bytes(10, 0), 64, "DecompressBlock - Block too short (10 bytes)"},
      {"stored data cut short", fixtures::BlockWithHeader(64, 1, 0, Pattern(10)), 64, "Bad decompression size"},
      {"stored larger than destination", fixtures::StoredBlock(data), 63, "Bad decompression size"},
      {"deflate larger than destination", fixtures::DeflateBlock(data), 32, "Bad decompression size"},
      {"size beyond 2 GiB", fixtures::BlockWithHeader(0x80000000u, 1, 0, {}), 64, "Bad decompression size"},
      {"corrupt stream", fixtures::BlockWithHeader(64, 1, 6, Bytes(20, 0xFF)), 64, "Error -3 in decompression"},
      {"stream that never ends", fixtures::BlockWithHeader(64, 1, 6, truncated), 64, "Error -5 in decompression"},
      {"stream longer than stated", fixtures::BlockWithHeader(32, 1, 6, deflated), 64, "Error -5 in decompression"},
      {"stream shorter than stated", fixtures::BlockWithHeader(80, 1, 6, deflated), 80, "Bad decompression size"},
  };
  // Each case gets a fresh zero-filled destination of its own size. FatalMessage runs the call and
  // returns the text of the fatal error it raises.
  for (const Case& c : cases) {
    Bytes out(c.destination, 0);
    EXPECT_EQ(FatalMessage([&] { Decode(out, c.block); }), c.message) << c.name;
  }
}

}  // namespace
