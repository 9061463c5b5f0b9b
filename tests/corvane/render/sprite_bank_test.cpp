// Sprite banks: loading a written .spr, the textures and sprites it makes,
// kerning, the quads each drawing operation hands to the primitive buffer,
// and files that do not hold together.
#include "corvane/render/sprite_bank.h"

#include <cmath>
#include <cstring>

#include "corvane/foundation/memory.h"
#include "tests/corvane/render/sprite_fixture.h"
#include "tests/support/byte_writer.h"
#include "tests/support/fatal.h"

namespace {

using file_writer::SpriteBankDesc;
using file_writer::SpriteDesc;

// Assembles the four bytes at the offset least significant first, so bytes 0x10 0x00 0x00 0x00
// read as 16; the hostile-file test uses it to read the written header's sizes and offsets.
uint32_t ReadU32(const Bytes& b, size_t at) {
  return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}

// Each sprite gets the same texture rectangle, (0.25, 0.5) to (0.75, 1.0), so draw tests can check
// that u and v pass through unchanged; line_height is set to the sprite's height.
SpriteDesc Sprite(uint32_t texture, float w, float h, float ox = 0, float oy = 0, float advance = 0) {
  SpriteDesc s;
  s.texture = texture;
  s.width = w;
  s.height = h;
  s.origin_x = ox;
  s.origin_y = oy;
  s.advance = advance;
  s.line_height = h;
  s.au = 0.25f;
  s.av = 0.5f;
  s.bu = 0.75f;
  s.bv = 1.0f;
  return s;
}

// Two textures, four sprites (sprite 3 empty), kerning between sprites 0 and 1.
SpriteBankDesc SampleBank() {
  SpriteBankDesc bank;
  bank.textures.push_back(SpriteFixture::WhiteTexture());
  bank.textures.push_back(file_writer::MakeTexture(TEXFMT_R5G6B5, 8, 2, std::vector<uint32_t>(16, 0xff00ff00u)));
  // Sprite 0 is 20 x 10 on texture 0 with origin (5, 4) and advance 11, which the draw and kerning
  // tests use. Sprites 1 and 2 are on texture 1, with advances 7 and 6.
  bank.sprites = {Sprite(0, 20, 10, 5, 4, 11), Sprite(1, 30, 40, 0, 0, 7), Sprite(1, 5, 5, 0, 0, 6),
                  Sprite(0, 5, 5, 0, 0, 6)};
  // Making bu equal au gives sprite 3 no width in texture space. The draw tests expect it to be
  // skipped as empty.
  bank.sprites[3].bu = bank.sprites[3].au;
  // Classes: sprite 0 -> 0, sprite 1 -> 1, others none.
  bank.kerning_classes = {0, 1, 255, 255};
  // With 2 classes the matrix is read row-major by the first sprite's class: row 0 is {9, -3} and
  // row 1 is {12, 8}. So GetKerning(1, 0) reads entry 1 x 2 + 0 = 2, which holds 12.
  bank.kerning_class_count = 2;
  bank.kerning_matrix = {9, -3, 12, 8};
  return bank;
}

class SpriteBankTest : public SpriteFixture {
 protected:
  // The file is written as BANK.SPR and loaded as bank.spr, so the load must find it without
  // regard to case. Load must come before Init, which makes the textures and sprites.
  void LoadSample(SPRITE_BANK& bank) {
    WriteBank("BANK.SPR", SampleBank());
    bank.Load("bank.spr");
    bank.Init();
  }
};

TEST_F(SpriteBankTest, LoadAndInitMakeTexturesSpritesAndKerningFromAWrittenFile) {
  SPRITE_BANK bank;
  LoadSample(bank);
  EXPECT_STREQ(bank.name, "bank.spr");
  ASSERT_EQ(bank.texture_count, 2);
  ASSERT_NE(bank.first_texture, -1);
  TEXTURE* first = card_->textures[bank.first_texture];
  TEXTURE* second = card_->textures[bank.first_texture + 1];
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->width, 4);
  EXPECT_EQ(second->width, 8);
  EXPECT_EQ(second->class_code, int32_t(TEXFMT_R5G6B5));

  ASSERT_EQ(bank.sprite_count, 4);
  const SPRITE& s0 = bank.sprites[0];
  // A sprite's texture index in the file (0 or 1) is rebased onto the card slots that Init took,
  // starting at first_texture.
  EXPECT_EQ(s0.texture, uint32_t(bank.first_texture));
  EXPECT_EQ(bank.sprites[1].texture, uint32_t(bank.first_texture + 1));
  EXPECT_EQ(s0.advance, 11);
  EXPECT_EQ(s0.line_height, 10);
  EXPECT_EQ(s0.width, 20);
  EXPECT_EQ(s0.height, 10);
  EXPECT_EQ(s0.au, 0.25f);
  EXPECT_EQ(s0.av, 0.5f);
  EXPECT_EQ(s0.bu, 0.75f);
  EXPECT_EQ(s0.bv, 1.0f);
  EXPECT_EQ(s0.origin_x, 5);
  EXPECT_EQ(s0.origin_y, 4);
  EXPECT_EQ(bank.kerning_class_count, 2);
  ASSERT_NE(bank.kerning_classes, nullptr);
  ASSERT_NE(bank.kerning_matrix, nullptr);

  // Release gives the slots back on the card.
  const int32_t slot = bank.first_texture;
  // After Release the card slot is empty, first_texture is back at -1, and the sprite and kerning
  // tables are gone.
  bank.Release();
  EXPECT_EQ(card_->textures[slot], nullptr);
  EXPECT_EQ(bank.first_texture, -1);
  EXPECT_EQ(bank.sprite_count, 0);
  EXPECT_EQ(bank.kerning_classes, nullptr);
}

TEST_F(SpriteBankTest, KerningUsesTheMatrixOnlyWhenBothSpritesHaveAClass) {
  SPRITE_BANK bank;
  LoadSample(bank);
  const struct {
    int32_t i, j;
    float advance;
  } cases[] = {
      {0, 0, 9},   {0, 1, -3},  {1, 0, 12}, {1, 1, 8},  // the matrix, row = first
      {0, 2, 11},  {2, 0, 6},                           // a class of 255 on either side
      {0, -32, 11}, {1, 4, 7},                          // second index negative or past the end
      {4, 0, 0},   {-1, 0, 0},                          // no first sprite
  };
  // When both sprites have a class below kerning_class_count, the matrix entry is the result.
  // Otherwise the first sprite's advance is used: (0, 2) gives sprite 0's 11 and (2, 0) gives
  // sprite 2's 6. A first index outside 0..3 gives 0.
  for (const auto& c : cases) EXPECT_EQ(bank.GetKerning(c.i, c.j), c.advance) << c.i << " " << c.j;
}

TEST_F(SpriteBankTest, AFreedBankStillDrawsAndKerns) {
  SPRITE_BANK bank;
  LoadSample(bank);
  // Free drops only the loaded file image and texture block. The draws and the kerning lookup
  // below show that sprites and kerning tables built by Init outlive it.
  bank.Free();
  EXPECT_EQ(bank.file_image, nullptr);
  EXPECT_EQ(bank.texture_block, nullptr);
  const uint32_t colour = 0xff112233u;
  // Sprites 0 to 2 each draw once on layer 2, giving one screen-textured record apiece.
  for (int32_t i = 0; i < 3; ++i) bank.Draw(i, RECT2D{10, 20, 10, 20}, 2, &colour);
  EXPECT_EQ(ScreenRecords(2).size(), 3u);
  EXPECT_EQ(bank.GetKerning(0, 1), -3.0f);
}

TEST_F(SpriteBankTest, DrawHandsSixWidenedVerticesOverTheRectangle) {
  SPRITE_BANK bank;
  LoadSample(bank);
  // 0x85 kept to 7 bits is 0x05, which the record reports as palette 5.
  bank.SetPalette(0x85);  // the key keeps 7 bits
  bank.additive = 1;
  const uint32_t colour = 0x80ff0000u;
  // The rectangle is left 100, right 200, top 50, bottom 80. Each edge moves out by half a pixel,
  // giving x from 99.5 to 200.5 and y from 49.5 to 80.5. The two triangles are (top-left,
  // top-right, bottom-left) and (top-right, bottom-right, bottom-left).
  bank.Draw(1, RECT2D{100, 200, 50, 80}, 5, &colour);
  const std::vector<PRIM*> records = ScreenRecords(5);
  ASSERT_EQ(records.size(), 1u);
  const PRIM* prim = records[0];
  EXPECT_EQ(prim->vertex_count, 6u);
  EXPECT_EQ(prim->TextureIndex(), uint32_t(bank.first_texture + 1));
  // Frame 0, since the sample textures have a single frame.
  EXPECT_EQ(prim->Frame(), 0u);
  EXPECT_EQ(prim->Palette(), 5u);
  EXPECT_TRUE(prim->Additive());
  const struct {
    float x, y, u, v;
  } expected[6] = {{99.5f, 49.5f, 0.25f, 0.5f},   {200.5f, 49.5f, 0.75f, 0.5f}, {99.5f, 80.5f, 0.25f, 1.0f},
                   {200.5f, 49.5f, 0.75f, 0.5f}, {200.5f, 80.5f, 0.75f, 1.0f}, {99.5f, 80.5f, 0.25f, 1.0f}};
  const PRIM_SCREEN_UV_VERTEX* v = ScreenVertices(prim);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, expected[i].x) << i;
    EXPECT_EQ(v[i].y, expected[i].y) << i;
    EXPECT_EQ(v[i].u, expected[i].u) << i;
    EXPECT_EQ(v[i].v, expected[i].v) << i;
    EXPECT_EQ(v[i].colour, colour);
    // Every vertex takes its depth from the layer it is drawn on.
    EXPECT_EQ(v[i].z, PrimBuffer.layers[5].z);
  }
}

TEST_F(SpriteBankTest, RectanglesAreCulledOnlyWhenWhollyOffScreen) {
  SPRITE_BANK bank;
  LoadSample(bank);
  const uint32_t colour = 0xffffffffu;
  const struct {
    RECT2D rect;
    int32_t sprite;
    bool drawn;
  } cases[] = {
      {{639.5f, 700, 10, 20}, 0, true},   // reaches the screen by one pixel
      {{-50, -0.1f, 10, 20}, 0, false},   // right edge just left of it
      {{-50, 0.0f, 10, 20}, 0, true},
      {{640, 700, 10, 20}, 0, false},
      {{10, 20, 479.5f, 500}, 0, true},
      {{10, 20, 480, 500}, 0, false},
      {{10, 20, -30, -0.1f}, 0, false},
      {{10, 20, 10, 20}, 3, false},       // an empty sprite
  };
  // The buffer is reset before each case so that earlier draws do not count. With the 640 x 480
  // interface the cases put the cut between left 639.5 and 640, right -0.1 and 0, top 479.5 and
  // 480, and bottom above and below 0. An empty sprite is never drawn.
  for (const auto& c : cases) {
    PRIM_BUFFER::Reset(card_);
    bank.Draw(c.sprite, c.rect, 0, &colour);
    EXPECT_EQ(ScreenRecords(0).size(), c.drawn ? 1u : 0u) << c.rect.left << " " << c.rect.right << " " << c.rect.top;
  }
}

TEST_F(SpriteBankTest, DrawRotatedPlacesTheOriginAtThePositionThenScalesWidensAndTurns) {
  SPRITE_BANK bank;
  LoadSample(bank);
  const uint32_t colour = 0xffffffffu;
  // Sprite 0: 20 x 10, origin (5, 4); scale 2 x 3.
  bank.DrawRotated(0, VECTOR2(100, 100), 1, &colour, VECTOR2(2, 3), 0.0f);
  ASSERT_EQ(ScreenRecords(1).size(), 1u);
  const PRIM_SCREEN_UV_VERTEX* v = ScreenVertices(ScreenRecords(1)[0]);
  // Top-left (-10, -12) - 0.5, top-right (30, -12), bottom-left (-10, 18) + 0.5.
  EXPECT_EQ(v[0].x, 89.5f);
  EXPECT_EQ(v[0].y, 87.5f);
  EXPECT_EQ(v[1].x, 130.5f);
  EXPECT_EQ(v[1].y, 87.5f);
  EXPECT_EQ(v[2].x, 89.5f);
  EXPECT_EQ(v[2].y, 118.5f);
  EXPECT_EQ(v[4].x, 130.5f);
  EXPECT_EQ(v[4].y, 118.5f);
  EXPECT_EQ(v[4].u, 0.75f);
  EXPECT_EQ(v[4].v, 1.0f);

  // A quarter turn: x' = -y, y' = x.
  PRIM_BUFFER::Reset(card_);
  // The half-pixel widening is applied before the turn, so it turns with the quad.
  bank.DrawRotated(0, VECTOR2(100, 100), 1, &colour, VECTOR2(1, 1), float(M_PI / 2));
  v = ScreenVertices(ScreenRecords(1)[0]);
  // Top-left (-5.5, -4.5) turns to (4.5, -5.5).
  EXPECT_NEAR(v[0].x, 104.5f, 1e-4);
  EXPECT_NEAR(v[0].y, 94.5f, 1e-4);
}

TEST_F(SpriteBankTest, RotatedQuadsAreCulledOnlyWhenAllCornersLieBeyondOneEdge) {
  SPRITE_BANK bank;
  LoadSample(bank);
  const uint32_t colour = 0xffffffffu;
  const struct {
    VECTOR2 position, scale;
    float angle;
    bool drawn;
  } cases[] = {
      // Larger than the screen and turned: its corners lie off screen on different sides.
      {VECTOR2(320, 240), VECTOR2(100, 100), 0.3f, true},
      {VECTOR2(700, 240), VECTOR2(1, 1), 0.3f, false},
      {VECTOR2(-40, 240), VECTOR2(1, 1), 0.0f, false},
      {VECTOR2(320, 500), VECTOR2(1, 1), 0.0f, false},
      {VECTOR2(320, -30), VECTOR2(1, 1), 0.0f, false},
      {VECTOR2(-14, 240), VECTOR2(1, 1), 0.0f, true},  // the right edge at 1.5
  };
  // Sprite 0 at x = -14 has its left edge at -14 - 5 = -19 and its right edge at -19 + 20 = 1.
  // Only when all four corners lie past the same screen edge is the quad dropped.
  for (const auto& c : cases) {
    PRIM_BUFFER::Reset(card_);
    bank.DrawRotated(0, c.position, 0, &colour, c.scale, c.angle);
    EXPECT_EQ(ScreenRecords(0).size(), c.drawn ? 1u : 0u) << c.position.x << " " << c.position.y;
  }
  PRIM_BUFFER::Reset(card_);
  // An empty sprite is dropped even when its quad would sit in the middle of the screen.
  bank.DrawRotated(3, VECTOR2(320, 240), 0, &colour, VECTOR2(1, 1), 0.0f);  // empty
  EXPECT_EQ(ScreenRecords(0).size(), 0u);
}

TEST_F(SpriteBankTest, Draw3DFacesTheCameraWithoutCullingEvenAnEmptySprite) {
  SPRITE_BANK bank;
  LoadSample(bank);
  bank.depth_bias = 2.0f;
  CurrentViewState.has_camera = true;
  // The camera view moves the point (1, 2, 3) by 10 along z, and depth_bias adds 2 more, so the
  // sprite's centre lands at (1, 2, 15).
  CurrentViewState.camera_view.Translation(0, 0, 10);
  const uint32_t colour = 0xffffffffu;
  bank.Draw3D(0, VECTOR3(1, 2, 3), VECTOR2(1, 1), &colour, 0.0f);
  bank.Draw3D(3, VECTOR3(-1000, 0, -50), VECTOR2(1, 1), &colour, 0.0f);  // empty and behind
  int records = 0;
  // Both records are present: Draw3D culls neither the empty sprite nor the one that lands behind
  // the camera.
  for (PRIM* prim = PrimBuffer.lists[0][PRIM_CAMERA_TEXTURED]; prim; prim = prim->next) ++records;
  EXPECT_EQ(records, 2);
  // The first handed back is drawn last: find the one at x > -100.
  const PRIM* prim = PrimBuffer.lists[0][PRIM_CAMERA_TEXTURED];
  if (static_cast<const PRIM_WORLD_UV_VERTEX*>(prim->vertices)[0].x < -100) prim = prim->next;
  const PRIM_WORLD_UV_VERTEX* v = static_cast<const PRIM_WORLD_UV_VERTEX*>(prim->vertices);
  // Centre (1, 2, 15); sprite 20 x 10 with origin (5, 4), y up.
  EXPECT_FLOAT_EQ(v[0].x, -4);  // top-left
  EXPECT_FLOAT_EQ(v[0].y, 6);
  EXPECT_FLOAT_EQ(v[0].z, 15);
  EXPECT_FLOAT_EQ(v[2].x, 16);  // bottom-right
  EXPECT_FLOAT_EQ(v[2].y, -4);
  EXPECT_FLOAT_EQ(v[5].x, -4);  // bottom-left
  EXPECT_FLOAT_EQ(v[5].y, -4);
  EXPECT_EQ(v[5].u, 0.25f);
  EXPECT_EQ(v[5].v, 1.0f);
}

TEST_F(SpriteBankTest, LifecycleEdges) {
  SPRITE_BANK constructed;
  // Releasing and freeing a bank that never loaded anything must leave it as constructed.
  constructed.Release();
  constructed.Free();
  EXPECT_EQ(constructed.first_texture, -1);

  SPRITE_BANK bank;
  LoadSample(bank);
  EXPECT_FATAL(bank.Init(), "SPRITE_BANK::Init called twice\n");

  // A special texture inside the bank's slots is cleared by its release.
  SpecialTexture1 = bank.first_texture + 1;
  SpecialTexture2 = bank.first_texture + 2;
  bank.Release();
  EXPECT_EQ(SpecialTexture1, -1);
  EXPECT_NE(SpecialTexture2, -1);

  // Loading again into a used bank starts afresh.
  bank.Load("bank.spr");
  bank.Init();
  EXPECT_EQ(bank.sprite_count, 4);
}

// Without a video card no texture slots are taken, but the sprites and the
// kerning tables still are, and Release gives them back.
TEST_F(SpriteBankTest, ReleaseWithoutAVideoCardFreesTheSprites) {
  // The guard puts the card back when the test leaves scope, even if an ASSERT returns early, so
  // TearDown and later tests still find it.
  VideoCards[0] = nullptr;
  struct PutCardBack {
    VIDEO_CARD* card;
    ~PutCardBack() { VideoCards[0] = card; }
  } put_back{card_};
  WriteBank("BANK.SPR", SampleBank());
  SPRITE_BANK bank;
  bank.Load("bank.spr");
  // Tracked memory is snapshotted after Load. Each Init and Release cycle must come back to
  // exactly these block and byte counts, so Release frees everything Init allocated without a
  // card.
  const TRACKED_MEMORY loaded = TrackedMemory();
  for (int cycle = 0; cycle < 3; ++cycle) {
    bank.Init();
    ASSERT_EQ(bank.sprite_count, 4);
    EXPECT_EQ(bank.first_texture, -1);
    bank.Release();
    EXPECT_EQ(bank.sprites, nullptr);
    EXPECT_EQ(TrackedMemory().blocks, loaded.blocks) << "cycle " << cycle;
    EXPECT_EQ(TrackedMemory().bytes, loaded.bytes) << "cycle " << cycle;
  }
}

TEST_F(SpriteBankTest, AClassTableWithoutAMatrixOrClassesMeansNoKerning) {
  const Bytes good = file_writer::WriteSpriteBank(SampleBank());
  Bytes no_matrix = good;
  // With no matrix offset, or with no classes, GetKerning falls back to the first sprite's
  // advance: 11 for sprite 0 and 7 for sprite 1.
  PatchU32(no_matrix, file_writer::kSpriteMatrixField, 0);
  Bytes no_classes = good;
  PatchU32(no_classes, file_writer::kSpriteClassCountField, 0);
  for (const Bytes* file : {&no_matrix, &no_classes}) {
    WriteBytes("KERN.SPR", *file);
    SPRITE_BANK bank;
    bank.Load("kern.spr");
    bank.Init();
    EXPECT_EQ(bank.GetKerning(0, 1), 11.0f);
    EXPECT_EQ(bank.GetKerning(1, 0), 7.0f);
  }
}

TEST_F(SpriteBankTest, TheNameCopyIsBounded) {
  SPRITE_BANK bank;
  const std::string path(400, 'x');
  // The name is copied before the missing file ends the load. FatalMessage catches that fatal
  // error so the test can read the name afterwards.
  FatalMessage([&] { bank.Load(path.c_str()); });  // no such file
  // The 400-character path is cut to SPRITE_BANK_NAME_SIZE - 1 characters, leaving room for the
  // terminator.
  EXPECT_EQ(std::strlen(bank.name), SPRITE_BANK_NAME_SIZE - 1);
}

// Every way a file can fail to hold together ends in the fatal error naming it.
TEST_F(SpriteBankTest, HostileFilesAreFatalNamingTheFile) {
  const Bytes good = file_writer::WriteSpriteBank(SampleBank());
  const size_t body = ReadU32(good, file_writer::kSpriteBodySizeField);
  // The texture block begins right after the fixed header and the body whose size the header
  // records.
  const size_t block = file_writer::kSpriteHeaderSize + body;  // the texture block in the file
  const size_t classes = ReadU32(good, file_writer::kSpriteClassTableField);
  struct Patch {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  const Patch patches[] = {
      {"body size past the end", file_writer::kSpriteBodySizeField, 0x7fffff00},
      {"texture block past the end", file_writer::kSpriteTextureBlockSizeField, 0x7fffff00},
      {"sprite count past the body", file_writer::kSpriteCountField, 0x40000000},
      {"sprite table past the body", file_writer::kSpriteTableField, uint32_t(block)},
      {"class table past the body", file_writer::kSpriteClassTableField, uint32_t(block - 2)},
      {"matrix past the body", file_writer::kSpriteMatrixField, uint32_t(block - 3)},
      {"class count past the body", file_writer::kSpriteClassCountField, 0x10000},
      {"texture count past the block", file_writer::kSpriteTextureCountField, 1000},
      {"sprite's texture missing", file_writer::kSpriteHeaderSize, 2},
      {"image table past the block", block + 8, 0x10000},
      {"frame past the block", block + 64, 0x10000},
      {"frame too short", block + 68, 8},
      {"texture of no size", block + 12, 0},
  };
  // Each patch goes into a fresh copy of the good file and a fresh bank. Whatever check catches
  // it, the message must start with the bank name in this form, and no file image may be kept
  // after the failure.
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    Bytes file = good;
    PatchU32(file, p.offset, p.value);
    WriteBytes("BAD.SPR", file);
    SPRITE_BANK bank;
    const std::string message = FatalMessage([&] { bank.Load("bad.spr"); });
    EXPECT_EQ(message.rfind("SPRITE_BANK::Load(bad.spr) - ", 0), 0u) << message;
    EXPECT_EQ(bank.file_image, nullptr);
  }
  {
    Bytes file = good;
    // Class 2 is not below the class count of 2, so it would index past the 2 x 2 matrix.
    file[classes] = 2;  // a class beyond the 2 x 2 matrix
    WriteBytes("BAD.SPR", file);
    SPRITE_BANK bank;
    EXPECT_FATAL(bank.Load("bad.spr"), "SPRITE_BANK::Load(bad.spr) - Kerning class beyond the matrix\n");
  }
  {
    Bytes file = good;
    PatchU32(file, file_writer::kSpriteTextureBlockSizeField, 0);
    WriteBytes("BAD.SPR", file);
    SPRITE_BANK bank;
    EXPECT_FATAL(bank.Load("bad.spr"), "SPRITE_BANK::Load(bad.spr) - No texture data in file\n");
  }
}

TEST_F(SpriteBankTest, EveryTruncationIsFatalNamingTheFile) {
  const Bytes good = file_writer::WriteSpriteBank(SampleBank());
  // Every prefix shorter than the whole file, down to an empty file, must give exactly the
  // truncation message. So no cut-off field reaches a different check first.
  for (size_t length = 0; length < good.size(); ++length) {
    WriteBytes("CUT.SPR", Bytes(good.begin(), good.begin() + length));
    SPRITE_BANK bank;
    const std::string message = FatalMessage([&] { bank.Load("cut.spr"); });
    ASSERT_EQ(message, "SPRITE_BANK::Load(cut.spr) - File is truncated\n") << length;
  }
}

}  // namespace
