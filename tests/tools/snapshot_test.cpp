// The snapshot tool's pictures on the OpenGL device: a contact sheet and a
// font sample of banks written by the file writer, read back as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "tests/support/gl_driver.h"
#include "tests/support/temp_folder.h"
#include "tools/file_writer/model_bank_writer.h"
#include "tools/file_writer/sprite_bank_writer.h"
#include "tools/snapshot/png_file.h"
#include "tools/snapshot/subjects.h"

namespace {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

file_writer::SpritePicture Solid(uint32_t w, uint32_t h, uint32_t colour) {
  return {w, h, std::vector<uint32_t>(size_t(w) * h, colour)};
}

::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 6) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = int((actual >> shift) & 255), e = int((expected >> shift) & 255);
    if (std::abs(a - e) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

// "GlDevice" in the name selects the leak-checker settings for the GL driver.
class SnapshotOnGlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KeepOpenGLDriverLoaded());
    folder_.Enter();
  }
  static uint32_t Pixel(const SNAPSHOT_IMAGE& image, uint32_t x, uint32_t y) {
    return image.pixels[size_t(y) * image.width + x];
  }
  TEMP_FOLDER folder_;
};

TEST_F(SnapshotOnGlDevice, ContactSheetShowsEverySpriteInItsCell) {
  file_writer::SpriteBankDesc bank;
  file_writer::AddPackedSprites(bank, {Solid(20, 40, 0xFFFF0000u), Solid(30, 30, 0xFF0000FFu), {8, 8, {}},
                                       Solid(10, 10, 0xFF00FF00u)});
  WriteFile("shapes.spr", file_writer::WriteSpriteBank(bank));
  SNAPSHOT_OPTIONS options;
  options.input = "shapes.spr";
  SNAPSHOT_IMAGE image;
  {
    SNAPSHOT_ENGINE engine(options.width, options.height);
    image = SnapshotSpriteSheet(engine, options);
  }
  ASSERT_EQ(image.width, 640u);
  ASSERT_EQ(image.height, 480u);
  // Four sprites on 640 x 480: two columns of 240-pixel cells.
  EXPECT_TRUE(Near(Pixel(image, 120, 120), 0xFFFF0000u));
  EXPECT_TRUE(Near(Pixel(image, 360, 120), 0xFF0000FFu));
  EXPECT_TRUE(Near(Pixel(image, 120, 360), 0xFF303048u));  // the empty sprite's cell
  EXPECT_TRUE(Near(Pixel(image, 360, 360), 0xFF00FF00u));
  // The tall red sprite keeps its shape: the checkerboard shows beside it.
  EXPECT_FALSE(Near(Pixel(image, 20, 120), 0xFFFF0000u));

  std::string error;
  ASSERT_TRUE(WritePng("sheet.png", image.width, image.height, image.pixels, &error)) << error;
  std::ifstream png("sheet.png", std::ios::binary);
  char signature[8] = {};
  png.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  if (const char* keep = std::getenv("CORVANE_SNAPSHOT_KEEP")) {
    WritePng(std::string(keep) + "/sheet.png", image.width, image.height, image.pixels, &error);
  }
}

TEST_F(SnapshotOnGlDevice, FontSamplePrintsItsText) {
  // Solid 10 x 20 glyphs from the space on: the first line's letters are white blocks.
  std::vector<file_writer::SpritePicture> glyphs;
  for (int c = 32; c < 127; ++c) glyphs.push_back(c == 32 ? file_writer::SpritePicture{10, 20, {}} : Solid(10, 20, 0xFFFFFFFFu));
  for (auto& glyph : glyphs) glyph.advance = 12;
  file_writer::SpriteBankDesc bank;
  file_writer::AddPackedSprites(bank, glyphs);
  WriteFile("font.spr", file_writer::WriteSpriteBank(bank));
  SNAPSHOT_OPTIONS options;
  options.input = "font.spr";
  options.text = "AB C";
  SNAPSHOT_IMAGE image;
  {
    SNAPSHOT_ENGINE engine(options.width, options.height);
    image = SnapshotFontSample(engine, options);
  }
  // The text starts at (16, 16): A at 16..26, B at 28..38, a space, C at 52..62.
  EXPECT_TRUE(Near(Pixel(image, 21, 26), 0xFFFFFFFFu));
  EXPECT_TRUE(Near(Pixel(image, 33, 26), 0xFFFFFFFFu));
  EXPECT_TRUE(Near(Pixel(image, 45, 26), 0xFF18243Cu));
  EXPECT_TRUE(Near(Pixel(image, 57, 26), 0xFFFFFFFFu));
  EXPECT_TRUE(Near(Pixel(image, 80, 26), 0xFF18243Cu));
}

TEST_F(SnapshotOnGlDevice, ABrokenBankIsTheEnginesFatalErrorAndTheEngineComesDown) {
  std::vector<uint8_t> file = file_writer::WriteSpriteBank(file_writer::SpriteBankDesc{});
  file.resize(100);
  WriteFile("cut.spr", file);
  SNAPSHOT_OPTIONS options;
  options.input = "cut.spr";
  std::string message;
  try {
    SNAPSHOT_ENGINE engine(options.width, options.height);
    SnapshotSpriteSheet(engine, options);
  } catch (const char* thrown) {
    message = thrown;
  }
  EXPECT_EQ(message, "SPRITE_BANK::Load(cut.spr) - File is truncated\n");
  // A second engine starts cleanly after the first came down.
  SNAPSHOT_ENGINE again(640, 480);
  EXPECT_NE(again.Card(), nullptr);
}

}  // namespace

namespace {

// A flat white terrain over 0..256 in x and z, 4 units high, and a marker
// standing in front of it, 100 up, looking down at 45 degrees along +z.
MODEL_BANK_WRITER TerrainWithViewpoint() {
  MODEL_BANK_WRITER bank;
  bank.AddMaterial("GROUND");
  BANK_ENTITY& root = bank.AddEntity("ROOT", 1);
  root.children = {1, 2};
  const int side = 64;
  BANK_ENTITY& map = bank.AddEntity("TERRAIN", 5);
  map.SetU32(0x108, side).SetU32(0x10C, side);
  map.SetF32(0x110, 4).SetF32(0x118, 4);
  map.SetF32(0x128, 256).SetF32(0x12C, 1).SetF32(0x130, 256);
  for (int i = 0; i < (side + 1) * (side + 1); ++i) map.height_samples.insert(map.height_samples.end(), {0, 0, 1, 0});
  BANK_ENTITY& viewpoint = bank.AddEntity("VIEWPOINT", 1);
  viewpoint.transform_kind = 1;
  viewpoint.matrix.Identity();
  const float c = std::sqrt(0.5f);
  viewpoint.matrix.m[1][1] = c;
  viewpoint.matrix.m[1][2] = c;
  viewpoint.matrix.m[2][1] = -c;
  viewpoint.matrix.m[2][2] = c;
  viewpoint.matrix.m[3][0] = 128;
  viewpoint.matrix.m[3][1] = 100;
  viewpoint.matrix.m[3][2] = -50;
  return bank;
}

}  // namespace

TEST_F(SnapshotOnGlDevice, ModelBankSeenFromANamedMarker) {
  WriteFile("terrain.3df", TerrainWithViewpoint().Write(BANK_PACKING::DEFLATE_BLOCKS).file);
  SNAPSHOT_OPTIONS options;
  options.input = "terrain.3df";
  options.marker = "viewpoint";
  SNAPSHOT_IMAGE image;
  {
    SNAPSHOT_ENGINE engine(options.width, options.height);
    image = SnapshotModelBank(engine, options);
  }
  // The middle of the view meets the ground at z = 50; the top looks past the
  // far edge and the bottom falls short of the near one.
  EXPECT_TRUE(Near(Pixel(image, 320, 240), 0xFFFFFFFFu));
  EXPECT_TRUE(Near(Pixel(image, 320, 5), 0xFF000000u));
  EXPECT_TRUE(Near(Pixel(image, 320, 474), 0xFF000000u));
}

TEST_F(SnapshotOnGlDevice, ModelBankSeenFromAnEyeAndTarget) {
  WriteFile("terrain.3df", TerrainWithViewpoint().Write().file);
  SNAPSHOT_OPTIONS options;
  options.input = "terrain.3df";
  // High above a corner of the map, looking at it: the map fills one corner
  // of the picture only.
  options.eye = VECTOR3(0, 300, 0);
  options.target = VECTOR3(0, 0, 0.01f);
  SNAPSHOT_IMAGE image;
  {
    SNAPSHOT_ENGINE engine(options.width, options.height);
    image = SnapshotModelBank(engine, options);
  }
  int white_right = 0, white_left = 0;
  for (uint32_t x = 0; x < image.width; ++x) {
    for (uint32_t y = 0; y < image.height; ++y) {
      const bool white = Near(Pixel(image, x, y), 0xFFFFFFFFu);
      (x < image.width / 2 ? white_left : white_right) += white;
    }
  }
  EXPECT_GT(white_right, 10000);
  EXPECT_EQ(white_left, 0);
}

TEST_F(SnapshotOnGlDevice, ModelBankWithoutTheNamedMarkerIsFatal) {
  WriteFile("terrain.3df", TerrainWithViewpoint().Write().file);
  SNAPSHOT_OPTIONS options;
  options.input = "terrain.3df";
  options.marker = "NOWHERE";
  SNAPSHOT_ENGINE engine(options.width, options.height);
  try {
    SnapshotModelBank(engine, options);
    ADD_FAILURE() << "returned";
  } catch (const char* message) {
    EXPECT_STREQ(message, "snapshot: no entity named NOWHERE in the bank");
  }
}
