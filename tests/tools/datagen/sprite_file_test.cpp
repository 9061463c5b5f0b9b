// The generated sprite banks, read field by field as the sprite-bank loader
// reads them: A8R8G8B8 textures of one frame and one level in power-of-two
// sizes, the sprite counts the game draws from, glyphs for every printable
// byte, and fully opaque full-screen pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/datagen/generated_set.h"

namespace {

// Reads a little-endian 32-bit value, so bytes 01 02 03 04 give 0x04030201. An offset running past
// the end records a test failure and returns 0 instead of reading outside the buffer. The top byte
// is widened before the 24-bit shift so a byte of 0x80 or more does not shift into the sign bit of
// an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  EXPECT_LE(at + 4, b.size());
  if (at + 4 > b.size()) return 0;
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Takes the same four bytes as U32 and copies their bits into a float, so 0x3F800000 reads as
// 1.0f.
float F32(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t bits = U32(b, at);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// v & (v - 1) clears the lowest set bit and leaves zero only for a single bit: 64 gives 0x40 &
// 0x3F = 0, 48 gives 0x30 & 0x2F = 0x20. The v != 0 check keeps 0 out.
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

struct BANK_VIEW {
  std::vector<uint8_t> bytes;
  uint32_t textures = 0, sprites = 0;
  size_t block = 0;  // file offset of the texture block
};

// The bank is read as a 420-byte header, then a body whose length is at 0x008, then the texture
// block whose length is at 0x088. With a body of 1000, the block starts at 1420 and the file must
// be exactly 1420 plus the block length.
BANK_VIEW Open(const GENERATED_SET& set, const std::string& name) {
  BANK_VIEW view;
  view.bytes = ReadWholeFile(set.folder + "/" + name);
  const uint32_t body = U32(view.bytes, 0x008);
  const uint32_t block_size = U32(view.bytes, 0x088);
  EXPECT_EQ(view.bytes.size(), 420u + body + block_size) << name;
  view.textures = U32(view.bytes, 0x108);
  view.sprites = U32(view.bytes, 0x110);
  view.block = 420 + body;
  return view;
}

// (file, sprite count) for the banks of either title.
const std::map<std::string, uint32_t> kSpriteCounts = {
    {"fonts/font1.spr", 95},      {"fonts/font16.spr", 95},    {"fonts/font30.spr", 95},   {"fonts/font60.spr", 95},
    {"screens/loading.spr", 1},   {"screens/loading1.spr", 1}, {"screens/loading2.spr", 1}, {"screens/loading3.spr", 1},
    {"screens/loadanim.spr", 4},  {"screens/logo1.spr", 1},    {"screens/logo2.spr", 1},   {"screens/menubkg.spr", 1},
    {"screens/trophy.spr", 1},    {"screens/winscrn.spr", 1},  {"menus/buttons.spr", 2},   {"menus/menus.spr", 14},
    {"pickups/pickups.spr", 5},   {"part/flare1.spr", 1},      {"part/flare2.spr", 1},     {"part/snow.spr", 1},
    {"part/snowpart.spr", 1},     {"part/trail.spr", 1},       {"part/boost.spr", 1},      {"part/boostsb.spr", 1},
    {"part/firework.spr", 3},
};

class SpriteFileTest : public ::testing::TestWithParam<TITLE> {};

TEST_P(SpriteFileTest, TexturesAreOneFrameOneLevelA8R8G8B8InPowerOfTwoSizes) {
  const GENERATED_SET& set = GeneratedSet(GetParam());
  for (const std::string& name : set.files) {
    // Names shorter than four characters are skipped before substr, which would throw for a start
    // position past the end.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".spr") continue;
    const BANK_VIEW bank = Open(set, name);
    ASSERT_GE(bank.textures, 1u) << name;
    for (uint32_t t = 0; t < bank.textures; ++t) {
      // Texture records are 32 bytes each from the block start, so texture 2's record is at block
      // + 64.
      const size_t record = bank.block + 32 * t;
      EXPECT_EQ(bank.bytes[record + 0], 1) << name << ": mip levels";
      EXPECT_EQ(bank.bytes[record + 2], 1) << name << ": frames";
      EXPECT_EQ(U32(bank.bytes, record + 4), 2u) << name << ": A8R8G8B8";
      const uint32_t width = U32(bank.bytes, record + 12), height = U32(bank.bytes, record + 16);
      EXPECT_TRUE(PowerOfTwo(width) && PowerOfTwo(height)) << name << " " << width << "x" << height;
      // The record's field at +8 is a block-relative offset to a table whose first two words are
      // the pixel data offset (also block-relative) and its byte count.
      const uint32_t table = U32(bank.bytes, record + 8);
      const uint32_t data = U32(bank.bytes, bank.block + table);
      const uint32_t size = U32(bank.bytes, bank.block + table + 4);
      // Four bytes a texel, so 256 x 128 needs 131072 bytes.
      EXPECT_EQ(size, width * height * 4) << name;
      EXPECT_LE(bank.block + data + size, bank.bytes.size()) << name;
    }
  }
}

TEST_P(SpriteFileTest, SpriteCountsAndCoordinatesFitTheirTextures) {
  const GENERATED_SET& set = GeneratedSet(GetParam());
  std::map<std::string, uint32_t> counts = kSpriteCounts;
  // Adds each title's five rider picture banks, one sprite each, under that title's file names.
  for (int c = 1; c <= 5; ++c) {
    counts[GetParam() == TITLE::kKaltaro ? "screens/skier_" + std::to_string(c) + ".spr"
                                         : "screens/snowbrd" + std::to_string(c) + ".spr"] = 1;
  }
  for (const auto& [name, expected] : counts) {
    const BANK_VIEW bank = Open(set, name);
    ASSERT_EQ(bank.sprites, expected) << name;
    // The sprite table offset at 0x114 is a file offset, not relative to the texture block; each
    // record is 44 bytes.
    const uint32_t table = U32(bank.bytes, 0x114);
    for (uint32_t s = 0; s < bank.sprites; ++s) {
      const size_t at = table + 44 * s;
      EXPECT_LT(U32(bank.bytes, at), bank.textures) << name;
      // The texture coordinates at 0x14 to 0x20 are a top-left and bottom-right corner, which must
      // lie in [0, 1] with a positive extent in each direction.
      const float au = F32(bank.bytes, at + 0x14), av = F32(bank.bytes, at + 0x18);
      const float bu = F32(bank.bytes, at + 0x1c), bv = F32(bank.bytes, at + 0x20);
      EXPECT_TRUE(0 <= au && au < bu && bu <= 1 && 0 <= av && av < bv && bv <= 1) << name << " sprite " << s;
      // These two fields must be positive; the full-screen pictures below expect them to be 640
      // and 480.
      EXPECT_GT(F32(bank.bytes, at + 0x0c), 0.0f) << name;
      EXPECT_GT(F32(bank.bytes, at + 0x10), 0.0f) << name;
    }
  }
}

TEST_P(SpriteFileTest, FontsHaveKerningClassesWithinTheirMatrix) {
  const GENERATED_SET& set = GeneratedSet(GetParam());
  for (const char* name : {"fonts/font1.spr", "fonts/font16.spr", "fonts/font30.spr", "fonts/font60.spr"}) {
    const BANK_VIEW bank = Open(set, name);
    // Reads the offset of the class table, the class count n and the offset of the n x n matrix.
    // The matrix must end before the texture block.
    const uint32_t classes = U32(bank.bytes, 0x118), n = U32(bank.bytes, 0x11c), matrix = U32(bank.bytes, 0x120);
    ASSERT_NE(classes, 0u) << name;
    ASSERT_GT(n, 0u) << name;
    ASSERT_LE(matrix + n * n, bank.block) << name;
    // Classes are indexed by character minus 32, so entry 0 is the space, and 255 marks a glyph
    // with no class.
    EXPECT_EQ(bank.bytes[classes], 255) << name << ": the space keeps its own advance";
    for (uint32_t s = 0; s < bank.sprites; ++s) {
      const uint8_t c = bank.bytes[classes + s];
      EXPECT_TRUE(c == 255 || c < n) << name;
    }
    // "AV" kerns tighter than "AA" in every size.
    const uint8_t a = bank.bytes[classes + ('A' - 32)], v = bank.bytes[classes + ('V' - 32)];
    // The row is the class of the first letter and the column the class of the second. The entries
    // are compared as signed bytes, so a negative value counts as tighter.
    EXPECT_LT(static_cast<int8_t>(bank.bytes[matrix + a * n + v]), static_cast<int8_t>(bank.bytes[matrix + a * n + a])) << name;
  }
}

TEST_P(SpriteFileTest, FullScreenPicturesAreOpaqueOverTheirWholeArea) {
  // Drawn over the whole screen: a texel below 255 would let the clear
  // colour or the race show through.
  const GENERATED_SET& set = GeneratedSet(GetParam());
  for (const char* name : {"screens/loading.spr", "screens/loading1.spr", "screens/loading2.spr", "screens/loading3.spr",
                           "screens/logo1.spr", "screens/logo2.spr", "screens/menubkg.spr", "screens/winscrn.spr"}) {
    const BANK_VIEW bank = Open(set, name);
    const size_t sprite = U32(bank.bytes, 0x114);
    EXPECT_EQ(F32(bank.bytes, sprite + 0x0c), 640.0f) << name;
    EXPECT_EQ(F32(bank.bytes, sprite + 0x10), 480.0f) << name;
    // The sprite's first field is its texture index, which selects the 32-byte texture record.
    const size_t record = bank.block + 32 * U32(bank.bytes, sprite);
    const uint32_t width = U32(bank.bytes, record + 12), height = U32(bank.bytes, record + 16);
    const size_t pixels = bank.block + U32(bank.bytes, bank.block + U32(bank.bytes, record + 8));
    // The bottom-right coordinates times the texture size give the texel bound, so 0.625 x 1024
    // gives 640. The scan covers texels from (0, 0) up to that bound.
    const uint32_t right = static_cast<uint32_t>(F32(bank.bytes, sprite + 0x1c) * width);
    const uint32_t bottom = static_cast<uint32_t>(F32(bank.bytes, sprite + 0x20) * height);
    int translucent = 0;
    for (uint32_t y = 0; y < bottom; ++y) {
      // Alpha is the fourth byte of each texel. Each texel whose alpha is not 255 adds one to the
      // count.
      for (uint32_t x = 0; x < right; ++x) translucent += bank.bytes[pixels + (y * width + x) * 4 + 3] != 255;
    }
    EXPECT_EQ(translucent, 0) << name;
  }
}

// Runs every test once for each title, naming each instance with TitleName.
INSTANTIATE_TEST_SUITE_P(BothTitles, SpriteFileTest, ::testing::Values(TITLE::kKaltaro, TITLE::kPellorin),
                         [](const auto& info) { return TitleName(info.param); });

}  // namespace
