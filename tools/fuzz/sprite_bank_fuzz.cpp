// Sprite banks and fonts (.spr): read and checked, then made on the recording
// fake device and drawn as the game draws them: every sprite flat, rotated
// and in part, and text printed, measured and wrapped through the kerning
// tables; the primitive buffer is flushed to the device.
#include <string>
#include <vector>

#include "corvane/render/current_view.h"
#include "corvane/render/font.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/video_card.h"
#include "tests/support/fake_graphics.h"
#include "tools/file_writer/sprite_bank_writer.h"
#include "tools/file_writer/texture_writer.h"
#include "tools/fuzz/fuzz_target.h"

namespace {

// Sprites beyond this many are not drawn one by one: each input stays short.
constexpr int32_t kMaxDrawnSprites = 256;


// Every character a text may hold: all bytes but "#", which marks the
// text's own codes ("##" a plain "#", "#p<digits>#" a pause).
std::string AllCharacters() {
  std::string text;
  for (int c = 1; c < 256; ++c)
    if (c != '#') text.push_back(char(c));
  return text + "## #p12#";
}

void DrawBank(FONT& font) {
  const uint32_t white = 0xFFFFFFFFu;
  const RECT2D rect{10.0f, 50.0f, 10.0f, 40.0f};
  for (int32_t i = 0; i < font.sprite_count && i < kMaxDrawnSprites; ++i) {
    font.Draw(i, rect, 1, &white);
    font.DrawRotated(i, VECTOR2(100, 100), 2, &white, VECTOR2(2, 0.5f), 0.7f);
    font.DrawPartial(i, rect, 3, 0.25f, 0.0f, 0.75f, 1.0f, white);
    font.GetKerning(i, i + 1);
  }
  const std::string text = AllCharacters();
  font.Print(VECTOR2(0, 0), text.c_str(), 1, 0, &white, VECTOR2(1, 1), 0.0f);
  font.Print(VECTOR2(320, 240), "Wintry ## slopes", 1, 1, &white, VECTOR2(1.5f, 1.5f), 0.3f);
  font.GetSize(text.c_str());
  font.PrintWrapped(rect, "a few words to break over the lines of a narrow box", 1, 0, &white, VECTOR2(1, 1), 0.0f);
}

}  // namespace

std::vector<Bytes> FuzzSeeds() {
  file_writer::SpriteBankDesc pictures;
  const std::vector<uint32_t> pixels(8 * 4, 0xFF336699u);
  file_writer::AddPackedSprites(pictures, {{8, 4, pixels, 4, 2}, {2, 2, {0xFFFFFFFFu, 0, 0, 0xFF000000u}, 1, 1}});
  file_writer::SetKerningPairs(pictures, {{0, 1, -1}});
  // A font of 96 glyphs from space on, two kerning classes.
  file_writer::SpriteBankDesc font;
  font.textures.push_back(file_writer::MakeTexture(TEXFMT_A8R8G8B8, 16, 16, std::vector<uint32_t>(256, 0xFFFFFFFFu)));
  for (int i = 0; i < 96; ++i) {
    file_writer::SpriteDesc glyph;
    glyph.advance = float(6 + i % 3);
    glyph.line_height = 12;
    glyph.width = 6;
    glyph.height = 12;
    glyph.au = float(i % 4) / 4.0f;
    glyph.bu = glyph.au + 0.25f;
    glyph.bv = 1.0f;
    font.sprites.push_back(glyph);
    font.kerning_classes.push_back(i < 2 ? uint8_t(i) : uint8_t(255));
  }
  font.kerning_class_count = 2;
  font.kerning_matrix = {5, 4, 7, 6};
  return {file_writer::WriteSpriteBank(pictures), file_writer::WriteSpriteBank(font)};
}

void FuzzInput(const uint8_t* data, size_t size) {
  VIDEO_CARD* card = FuzzFakeCard();
  FAKE_GRAPHICS::Fake(card)->ClearCalls();  // the device records every call
  CurrentViewState = CURRENT_VIEW_STATE();
  CurrentViewState.card = card;
  InterfaceWidth = 640.0f;
  InterfaceHeight = 480.0f;
  PRIM_BUFFER::Reset(card);
  FuzzWriteFile("FUZZ.SPR", data, size);
  FONT font;
  font.Load("fuzz.spr");
  font.Init(size % 2 ? FONT_PROPORTIONAL : 0);
  font.Free();
  DrawBank(font);
  card->device->BeginScene();
  struct EndScene {
    VIDEO_CARD* card;
    ~EndScene() { card->device->EndScene(); }
  } end_scene{card};
  PRIM_BUFFER::Flush(card);
  font.Release();
}
