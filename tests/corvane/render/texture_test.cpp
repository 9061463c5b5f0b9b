// Textures made by a card on the recording fake device: which class a record
// becomes, the Direct3D textures and levels it fills, the flags the upload
// adds, render targets around a reset, deferred textures.
#include "corvane/render/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "corvane/foundation/file_handle.h"
#include "corvane/render/video_card.h"
#include "tests/support/byte_writer.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fatal.h"

namespace {

// A record with its frames' data in memory.
struct RECORD {
  // Describes the record: format, size in pixels, mip levels, palette and frame counts, and after
  // Info() a pointer to frame_data.
  TEXTURE_INFO info;
  std::vector<Bytes> frames;
  std::vector<TEXTURE_FRAME_DATA> frame_data;

  // The frame count comes from info.FrameCount(), not straight from frame_count. Each frame starts
  // zero-filled at the size TextureFrameBytes() gives, so a test only writes the bytes it cares
  // about.
  RECORD(uint32_t format, uint32_t width, uint32_t height, uint8_t mip_levels, uint8_t palettes = 0,
         uint8_t frame_count = 1) {
    info.format = format;
    info.width = width;
    info.height = height;
    info.mip_levels = mip_levels;
    info.palettes = palettes;
    info.frames = frame_count;
    frames.resize(info.FrameCount(), Bytes(TextureFrameBytes(info), 0));
  }
  // Rebuilds frame_data and repoints info.frame_data on every call. A test may assign or resize a
  // frame after construction, and that can move the vector's storage, so pointers taken earlier
  // would be stale.
  TEXTURE_INFO* Info() {
    frame_data.clear();
    for (const Bytes& frame : frames) frame_data.push_back({frame.data(), uint32_t(frame.size())});
    info.frame_data = frame_data.data();
    return &info;
  }
};

// A level of a Direct3D texture, rows without the lock's padding.
Bytes ReadLevel(IDirect3DTexture8* texture, UINT level, UINT row_bytes, UINT rows) {
  // The lock's Pitch can be wider than a row of texels. Each row is therefore copied on its own,
  // keeping only row_bytes of it.
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  Bytes bytes;
  for (UINT y = 0; y < rows; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
    bytes.insert(bytes.end(), row, row + row_bytes);
  }
  texture->UnlockRect(level);
  return bytes;
}

// Starts from the standard fake adapter and erases every listed format from its texture formats,
// so the card has to pick a fallback class.
d3d8::AdapterConfig AdapterWithout(std::initializer_list<D3DFORMAT> missing) {
  d3d8::AdapterConfig config = d3d8::FakeAdapter();
  auto& formats = config.texture_formats;
  for (D3DFORMAT format : missing) formats.erase(std::remove(formats.begin(), formats.end(), format), formats.end());
  return config;
}

class TextureTest : public ::testing::Test {
 protected:
  // Any earlier fake graphics is replaced. Calls made while the card starts up are cleared so that
  // counts in a test cover only what the test does.
  void Start(std::vector<d3d8::AdapterConfig> adapters = {d3d8::FakeAdapter()}) {
    graphics_ = std::make_unique<FAKE_GRAPHICS>(std::move(adapters));
    graphics_->Start();
    card_ = VideoCards[0];
    ASSERT_NE(card_, nullptr);
    fake_ = FAKE_GRAPHICS::Fake(card_);
    fake_->ClearCalls();
  }
  // Each test starts on one standard fake adapter; tests that need another adapter call TearDown()
  // and Start() again.
  void SetUp() override { Start(); }
  void TearDown() override {
    card_ = nullptr;
    graphics_.reset();
    // The special slots are globals that outlive the card. They go back to -1 so a slot set by one
    // test cannot affect the next.
    SpecialTexture1 = SpecialTexture2 = -1;
  }

  // Takes the first free single slot, so each call gives a fresh empty slot for CreateTexture.
  int32_t NewSlot() { return card_->textures.Add(1); }

  // Returns whatever the slot holds after CreateTexture, whether or not it reported success.
  TEXTURE* Make(RECORD& record, bool expect_texture = true) {
    const int32_t slot = NewSlot();
    EXPECT_EQ(card_->CreateTexture(slot, record.Info(), false), expect_texture);
    return card_->textures[slot];
  }

  std::unique_ptr<FAKE_GRAPHICS> graphics_;
  VIDEO_CARD* card_ = nullptr;
  d3d8::FakeDevice* fake_ = nullptr;
};

}  // namespace

TEST_F(TextureTest, EachFormatGoesIntoItsOwnClassAndLevels) {
  struct Case {
    uint32_t code;
    D3DFORMAT format;
    uint32_t width, height;
    // DXT1 stores 4x4 blocks of 8 bytes. An 8 x 8 image is 2 block rows of 2 blocks, 16 bytes
    // each; the other formats are width times bytes per texel, for example 4 x 3 = 12 for R8G8B8.
    uint32_t row_bytes, rows;  // of level 0 as stored
  };
  const Case cases[] = {
      {TEXFMT_R8G8B8, D3DFMT_R8G8B8, 4, 2, 12, 2},    {TEXFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 4, 2, 16, 2},
      {TEXFMT_A1R5G5B5, D3DFMT_A1R5G5B5, 4, 2, 8, 2}, {TEXFMT_R5G6B5, D3DFMT_R5G6B5, 4, 2, 8, 2},
      {TEXFMT_A4R4G4B4, D3DFMT_A4R4G4B4, 4, 2, 8, 2}, {TEXFMT_V8U8, D3DFMT_V8U8, 4, 2, 8, 2},
      {TEXFMT_DXT1, D3DFMT_DXT1, 8, 8, 16, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format code " << c.code);
    RECORD record(c.code, c.width, c.height, 2);
    // Level 0 counts up from 1; level 1 is all 0x77, so a level that started
    // in the wrong place shows.
    const uint64_t level0 = TextureLevelBytes(c.code, c.width, c.height);
    // Every byte past level 0's size belongs to level 1.
    for (uint64_t i = 0; i < record.frames[0].size(); ++i) record.frames[0][i] = i < level0 ? uint8_t(i + 1) : 0x77;
    fake_->ClearCalls();
    TEXTURE* texture = Make(record);
    EXPECT_EQ(texture->class_code, int32_t(c.code));
    char create[96];
    // The expected call is width, height, 2 levels, usage 0, the Direct3D format, and pool 1, the
    // managed pool.
    std::snprintf(create, sizeof create, "CreateTexture(%u, %u, 2, 0x0, %u, 1)", c.width, c.height, unsigned(c.format));
    ASSERT_EQ(fake_->CallTexts("CreateTexture").size(), 1u);
    EXPECT_EQ(fake_->CallTexts("CreateTexture")[0].substr(0, strlen(create)), create);
    // Each of the two levels is locked and unlocked once.
    EXPECT_EQ(fake_->CountCalls("LockRect"), 2u);
    EXPECT_EQ(fake_->CountCalls("UnlockRect"), 2u);
    // Into its own class every format keeps its bytes.
    EXPECT_EQ(ReadLevel(texture->GetTexture(0, 0), 0, c.row_bytes, c.rows),
              Bytes(record.frames[0].begin(), record.frames[0].begin() + level0));
    // Level 1 has half the width and half the rows. For DXT1 at 8 x 8 that is a single 4 x 4
    // block: 8 bytes in 1 row.
    const Bytes level1 = ReadLevel(texture->GetTexture(0, 0), 1, c.row_bytes / 2, c.rows / 2);
    EXPECT_EQ(level1, Bytes(level1.size(), 0x77));
  }
}

TEST_F(TextureTest, FormatsTheCardLacksAreConvertedIntoItsFallbackClass) {
  struct Case {
    uint32_t code;
    D3DFORMAT missing;
    Bytes pixel;
    uint32_t texture_class;
    Bytes stored;
  };
  // Traced through the expected bytes: R8G8B8 gains a zero fourth byte; X8R8G8B8 drops its X byte
  // and gets alpha 0xFF; A8R8G8B8 keeps the high nibbles (0x8321); R5G6B5 pure green widens to
  // 0xFF; A1R5G5B5 red with a clear alpha bit becomes 0x0F00; A4R4G4B4 nibbles double, so 8
  // becomes 0x88.
  const Case cases[] = {
      {TEXFMT_R8G8B8, D3DFMT_R8G8B8, {0x10, 0x20, 0x30}, TEXFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x00}},
      {TEXFMT_X8R8G8B8, D3DFMT_X8R8G8B8, {0x99, 0x10, 0x20, 0x30}, TEXFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0xFF}},
      {TEXFMT_A8R8G8B8, D3DFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x80}, TEXFMT_A4R4G4B4, {0x21, 0x83}},
      {TEXFMT_R5G6B5, D3DFMT_R5G6B5, {0xE0, 0x07}, TEXFMT_R8G8B8, {0x00, 0xFF, 0x00}},
      {TEXFMT_A1R5G5B5, D3DFMT_A1R5G5B5, {0x00, 0x7C}, TEXFMT_A4R4G4B4, {0x00, 0x0F}},
      {TEXFMT_A4R4G4B4, D3DFMT_A4R4G4B4, {0x00, 0x8F}, TEXFMT_A8R8G8B8, {0x00, 0x00, 0xFF, 0x88}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format code " << c.code);
    // Rebuilds the card for each case so that only this case's format is missing.
    TearDown();
    Start({AdapterWithout({c.missing})});
    RECORD record(c.code, 1, 1, 1);
    record.frames[0] = c.pixel;
    TEXTURE* texture = Make(record);
    EXPECT_EQ(texture->class_code, int32_t(c.texture_class));
    EXPECT_EQ(ReadLevel(texture->GetTexture(0, 0), 0, UINT(c.stored.size()), 1), c.stored);
  }
}

TEST_F(TextureTest, PaletteRecordBecomesA1R5G5B5WithATextureForEveryFrameAndPalette) {
  // 2 x 1 pixels, 1 level, 3 palettes, 2 frames. Each palette takes 1024 bytes, 4 per entry, and
  // the pixel indices follow the third palette at 3 * 1024.
  RECORD record(TEXFMT_P8, 2, 1, 1, 3, 2);
  // Frame 1's palette 2 gives index 1 blue 0xF8 with alpha 100; its pixels are 1, 0.
  Bytes& frame = record.frames[1];
  // Entry 1 of palette 2 is at 2 * 1024 + 1 * 4. Its byte 0 takes blue and byte 3 takes alpha.
  frame[2 * 1024 + 4 + 0] = 0xF8;
  frame[2 * 1024 + 4 + 3] = 100;
  frame[3 * 1024 + 0] = 1;
  TEXTURE* texture = Make(record);
  EXPECT_NE(dynamic_cast<TEXTURE_A1R5G5B5*>(texture), nullptr);
  EXPECT_EQ(texture->class_code, int32_t(TEXFMT_A1R5G5B5));
  EXPECT_EQ(texture->bits_per_pixel, 16);
  // One texture for each frame and palette pair: 2 frames x 3 palettes = 6.
  EXPECT_EQ(texture->TextureCount(), 6);
  EXPECT_EQ(fake_->CountCalls("CreateTexture"), 6u);
  // Frame 1, palette 2 is entry 5: alpha 100 is transparent and partial.
  EXPECT_EQ(texture->GetTexture(1, 2), texture->textures[5]);
  // Texel 0, index 1, gives full 5-bit blue (0x001F) with the alpha bit clear. Texel 1, index 0,
  // reads the untouched zero entry.
  EXPECT_EQ(ReadLevel(texture->GetTexture(1, 2), 0, 4, 1), (Bytes{0x1F, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(texture->flags & TEXTURE_FLAG_PARTIAL_ALPHA);
  // Frame 2 is past the record's two frames, so there is nothing to return.
  EXPECT_EQ(texture->GetTexture(2, 0), nullptr);
}

TEST_F(TextureTest, Dxt1IsDecodedWhenTheCardLacksItAndKeptOtherwise) {
  RECORD record(TEXFMT_DXT1, 4, 4, 1);
  // Both endpoint colours are 0xF800 and every index is 0, so all 16 texels decode to red.
  record.frames[0] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};  // one red block
  TEXTURE* stored = Make(record);
  EXPECT_EQ(stored->class_code, int32_t(TEXFMT_DXT1));
  EXPECT_TRUE(stored->flags & TEXTURE_FLAG_PARTIAL_ALPHA);

  TearDown();
  Start({AdapterWithout({D3DFMT_DXT1})});
  TEXTURE* decoded = Make(record);
  EXPECT_NE(dynamic_cast<TEXTURE_A1R5G5B5*>(decoded), nullptr);
  EXPECT_FALSE(decoded->flags & TEXTURE_FLAG_PARTIAL_ALPHA);
  // Red at 0x7C00 plus the set alpha bit gives 0xFC00, stored low byte first.
  EXPECT_EQ(ReadLevel(decoded->GetTexture(0, 0), 0, 2, 1), (Bytes{0x00, 0xFC}));

  TearDown();
  Start({AdapterWithout({D3DFMT_DXT1, D3DFMT_A1R5G5B5})});
  // With DXT1 and A1R5G5B5 both gone, the class falls back to R5G6B5.
  EXPECT_EQ(Make(record)->class_code, int32_t(TEXFMT_R5G6B5));
}

// The opaque flag says every texel of every level and frame reached full
// alpha; a file cannot set it for texels that do not.
TEST_F(TextureTest, OpaqueFlagComesFromEveryTexelNotFromTheFile) {
  struct Case {
    const char* name;
    uint8_t alpha_of_last_texel;  // in the second frame's smallest level
    bool opaque;
  };
  const Case cases[] = {{"all at full alpha", 0xFF, true}, {"one texel at 254", 0xFE, false}, {"one clear", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 2 x 2 with 2 levels and 2 frames: 16 + 4 = 20 bytes a frame. The last byte is the alpha of
    // the single texel of level 1 in the second frame.
    RECORD record(TEXFMT_A8R8G8B8, 2, 2, 2, 0, 2);
    for (Bytes& frame : record.frames) std::fill(frame.begin(), frame.end(), uint8_t(0xFF));
    record.frames[1].back() = c.alpha_of_last_texel;
    // The record claims to be opaque in each case; only the texels decide the result.
    record.info.flags = TEXTURE_FLAG_OPAQUE;
    EXPECT_EQ((Make(record)->flags & TEXTURE_FLAG_OPAQUE) != 0, c.opaque);
  }
}

TEST_F(TextureTest, NoMipLevelsUploadNothing) {
  // With zero mip levels a Direct3D texture is still made.
  RECORD record(TEXFMT_A8R8G8B8, 4, 4, 0);
  TEXTURE* texture = Make(record);
  EXPECT_NE(texture->GetTexture(0, 0), nullptr);
  // Nor does a record without any image data.
  record.Info()->frame_data = nullptr;
  // Even with no frame data at all, creation reports success.
  EXPECT_TRUE(card_->CreateTexture(NewSlot(), &record.info, false));
  EXPECT_EQ(fake_->CountCalls("LockRect"), 0u);
}

TEST_F(TextureTest, CardFlagsAndInterfaceFractions) {
  RECORD record(TEXFMT_A8R8G8B8, 64, 32, 1);
  // 0x100 stands for a flag bit the card does not interpret; it must come through unchanged.
  record.info.flags = TEXTURE_FLAG_BORDER | 0x100;
  record.info.frame_time = 0.5f;
  TEXTURE* texture = Make(record);
  EXPECT_EQ(texture->flags, TEXTURE_FLAG_BORDER | 0x100u);  // the fake card has border addressing
  EXPECT_EQ(texture->frame_time, 0.5f);
  // The fractions are the texture's size over 800 x 600, the values this test expects from the
  // fake card: 64/800 and 32/600.
  EXPECT_EQ(texture->width_fraction, 64.0f / 800.0f);
  EXPECT_EQ(texture->height_fraction, 32.0f / 600.0f);

  // Without border addressing the card adds the clamp flag next to the border flag.
  card_->caps.border_addressing = 0;
  texture = Make(record);
  EXPECT_EQ(texture->flags, TEXTURE_FLAG_BORDER | TEXTURE_FLAG_CLAMP | 0x100u);
}

TEST_F(TextureTest, RecordsNoClassCanHoldAreFatal) {
  // Format code 10 has no texture class, so nothing is stored in the slot.
  RECORD unmade(10, 4, 4, 1);
  const int32_t slot = NewSlot();
  EXPECT_FATAL(card_->CreateTexture(slot, unmade.Info(), false), "Unable to find suitable texture format (10)");
  EXPECT_EQ(card_->textures[slot], nullptr);

  // A 4 x 4 image has only three levels: 4, 2 and 1.
  RECORD bad(TEXFMT_A8R8G8B8, 4, 4, 4);
  EXPECT_FATAL(card_->CreateTexture(slot, bad.Info(), false), "Invalid texture record: 4 mip levels for 4 x 4 pixels");

  // A 4 x 4 A8R8G8B8 frame needs 4 * 4 * 4 = 64 bytes; one byte short is refused.
  RECORD short_frame(TEXFMT_A8R8G8B8, 4, 4, 1);
  short_frame.frames[0].resize(63);
  EXPECT_FATAL(card_->CreateTexture(slot, short_frame.Info(), false),
               "Invalid texture record: frame 0 holds 63 bytes, 64 needed");
  // Count() is one past the last slot, so this slot is outside the table.
  const int32_t past = card_->textures.Count();
  EXPECT_FATAL(card_->CreateTexture(past, short_frame.Info(), false),
               "VIDEO_CARD::CreateTexture, Invalid texture slot " + std::to_string(past));

  TearDown();
  // With all three of these formats gone a palette record has no class to go into.
  Start({AdapterWithout({D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8})});
  RECORD palette(TEXFMT_P8, 4, 4, 1, 1);
  EXPECT_FATAL(card_->CreateTexture(NewSlot(), palette.Info(), false), "Unable to find suitable texture format (0)");
}

TEST_F(TextureTest, ReplacingASlotReleasesItsTextureAndClearsASpecialSlot) {
  RECORD record(TEXFMT_R5G6B5, 4, 4, 1);
  const int32_t slot = NewSlot();
  ASSERT_TRUE(card_->CreateTexture(slot, record.Info(), false));
  // Only SpecialTexture2 names the slot being replaced; SpecialTexture1 names a different one.
  SpecialTexture2 = slot;
  SpecialTexture1 = slot + 1;
  ASSERT_TRUE(card_->CreateTexture(slot, record.Info(), false));
  EXPECT_EQ(SpecialTexture2, -1);
  EXPECT_EQ(SpecialTexture1, slot + 1);
  // The second CreateTexture on the same slot makes a second Direct3D texture.
  EXPECT_EQ(fake_->CountCalls("CreateTexture"), 2u);
}

TEST_F(TextureTest, ScreenTextureStandsForTheBackBuffer) {
  // Slot 0 belongs to the card's own screen texture, made during start-up.
  TEXTURE* screen = card_->textures[0];
  ASSERT_NE(dynamic_cast<TEXTURE_SCREEN*>(screen), nullptr);
  EXPECT_EQ(UINT(screen->width), card_->present_parameters.BackBufferWidth);
  PIXEL_FORMAT format;
  // The expected class and depth come from the same PIXEL_FORMAT conversion of the back buffer
  // format.
  format.Init(card_->BackBufferFormat());
  EXPECT_EQ(screen->class_code, format.texture_class);
  EXPECT_EQ(screen->bits_per_pixel, int32_t(format.bits_per_pixel));
  // The screen has no Direct3D texture to hand out, so GetTexture is fatal.
  EXPECT_FATAL(screen->GetTexture(0, 0),
               "TEXTURE_SCREEN::GetTexture, Unable to return texture pointer to primary screen\n");
  screen->SetRenderTarget(card_->device);
  EXPECT_EQ(fake_->CountCalls("SetRenderTarget"), 1u);

  RECORD record(TEXFMT_R5G6B5, 4, 4, 1);
  TEXTURE* plain = Make(record);
  // Only textures made as render targets accept SetRenderTarget.
  EXPECT_FATAL(plain->SetRenderTarget(card_->device),
               "TEXTURE::SetRenderTarget, Unable to set render target to standard texture\n");
}

TEST_F(TextureTest, RenderTargetsAreMadeAgainAroundAReset) {
  // A render target needs no frame data, only size and the flag.
  TEXTURE_INFO info;
  info.width = info.height = 32;
  info.flags = TEXTURE_FLAG_RENDER_TARGET;
  const int32_t slot = NewSlot();
  ASSERT_TRUE(card_->CreateTexture(slot, &info, false));
  auto* target = dynamic_cast<TEXTURE_TARGET*>(card_->textures[slot]);
  ASSERT_NE(target, nullptr);
  EXPECT_NE(target->depth_surface, nullptr);
  // Usage 0x1 is D3DUSAGE_RENDERTARGET, with one level.
  EXPECT_EQ(fake_->CallTexts("CreateTexture")[0].substr(0, 28), "CreateTexture(32, 32, 1, 0x1");
  EXPECT_EQ(fake_->CountCalls("CreateDepthStencilSurface"), 1u);
  target->SetRenderTarget(card_->device);

  // Invalidate drops both the texture and the depth surface; Restore makes them again.
  target->Invalidate();
  EXPECT_EQ(target->GetTexture(0, 0), nullptr);
  EXPECT_EQ(target->depth_surface, nullptr);
  EXPECT_EQ(target->Restore(), D3D_OK);
  EXPECT_NE(target->GetTexture(0, 0), nullptr);

  // A reset succeeds only once every default-pool resource is gone, and the
  // card's reset gives both targets (its shadow target and this one) back.
  EXPECT_EQ(target->Restore(), D3D_OK);  // a second restore keeps one set
  card_->textures[0]->SetRenderTarget(card_->device);
  // FatalMessage gives "<returned>" when the call ends without a fatal error, so the reset passes
  // with no fatal message.
  ASSERT_EQ(FatalMessage([&] { EXPECT_TRUE(card_->ResetDevice()); }), "<returned>");
  EXPECT_NE(target->GetTexture(0, 0), nullptr);
  EXPECT_NE(target->depth_surface, nullptr);
  // Four default-pool resources remain: a texture and a depth surface for each of the two targets.
  EXPECT_EQ(fake_->live_default_pool_resources(), 4u);

  // A target the device cannot make is no error: CreateTexture says false.
  info.width = info.height = 4096;
  EXPECT_FALSE(card_->CreateTexture(slot, &info, false));
}

TEST_F(TextureTest, DeferredTexturesAreStreamedInFromTheBankFile) {
  RECORD record(TEXFMT_A8R8G8B8, 2, 1, 1, 0, 2);
  // The image table starts 4 bytes into the streamed file, and 16 bytes of frame data follow it.
  record.info.image_table = 4;
  record.info.data_size = 16;
  // The file: 4 bytes, the table, frame 0 then frame 1 (8 bytes each).
  Bytes file = BYTE_WRITER().U32(0).U32(0).U32(8).U32(0).U32(8).Get();
  for (int i = 0; i < 16; ++i) file.push_back(uint8_t(0x10 + i));
  const int32_t slot = NewSlot();
  // On the deferred path CreateTexture returns false, and no Direct3D texture is made until
  // StreamIn.
  EXPECT_FALSE(card_->CreateTexture(slot, record.Info(), true));
  TEXTURE* texture = card_->textures[slot];
  EXPECT_TRUE(texture->deferred);
  EXPECT_EQ(fake_->CountCalls("CreateTexture"), 0u);

  FILE_HANDLE_MEM handle;
  handle.Write(file.data(), int32_t(file.size()));
  texture->StreamIn(&handle);
  // Frame 1 is the last 8 of the 16 data bytes, file offsets 28 to 35.
  EXPECT_EQ(ReadLevel(texture->GetTexture(1, 0), 0, 8, 1), Bytes(file.begin() + 28, file.end()));
  // Unload frees the Direct3D textures but keeps the record, so the texture can be streamed in
  // again.
  texture->Unload();
  EXPECT_EQ(texture->GetTexture(0, 0), nullptr);
  EXPECT_NE(texture->kept_record, nullptr);
}

// A 48-byte record (the record, a one-frame image table, 8 bytes of data)
// that asks for 255 palettes of 2048 x 2048: refused before the device is
// asked for anything, on the direct path and on the deferred one.
TEST_F(TextureTest, HostileRecordIsRefusedBeforeTheDeviceMakesAnything) {
  // The fields are read by the same ReadTextureInfo and ReadTextureImageTable the loader uses, so
  // the refusal is reached from parsed bytes.
  const Bytes file = BYTE_WRITER()
                         .U8(1).U8(255).U8(1).U8(0)  // mip levels, palettes, frames
                         .U32(TEXFMT_P8)
                         .U32(32)  // image table
                         .U32(2048).U32(2048)
                         .U32(0).U32(0)
                         .U32(8)  // data size: the bytes after the table
                         .U32(40).U32(8)  // frame 0: 8 bytes at 40
                         .U32(0).U32(0)
                         .Get();
  ASSERT_EQ(file.size(), 48u);
  TEXTURE_INFO info = ReadTextureInfo(file.data(), file.size());
  TEXTURE_FRAME_DATA frame{};
  ReadTextureImageTable(info, file.data(), file.size(), &frame);
  info.frame_data = &frame;
  // 255 palettes x 1024 bytes + 2048 x 2048 one-byte indices = 261120 + 4194304 = 4455424.
  const std::string refused = "Invalid texture record: frame 0 holds 8 bytes, 4455424 needed";

  EXPECT_FATAL(card_->CreateTexture(NewSlot(), &info, false), refused);
  EXPECT_EQ(fake_->CountCalls("CreateTexture"), 0u);

  // Deferred: the streamed data is the table and the 8 bytes.
  const int32_t slot = NewSlot();
  EXPECT_FALSE(card_->CreateTexture(slot, &info, true));
  FILE_HANDLE_MEM handle;
  handle.Write(file.data(), int32_t(file.size()));
  EXPECT_FATAL(card_->textures[slot]->StreamIn(&handle), refused);
  EXPECT_EQ(fake_->CountCalls("CreateTexture"), 0u);

  // A data size far beyond the file is refused before a block of that size is taken.
  card_->textures[slot]->kept_record->data_size = 0x7FFF0000u;
  card_->textures[slot]->data_size = 0x7FFF0000u;
  EXPECT_FATAL(card_->textures[slot]->StreamIn(&handle), "TEXTURE::StreamIn, Texture data too short");
  EXPECT_EQ(fake_->CountCalls("CreateTexture"), 0u);
}
