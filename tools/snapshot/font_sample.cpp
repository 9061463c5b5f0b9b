/*
 * Draws a font sample frame from a font file copied into the engine's working folder, and prints
 * its glyph and texture counts. It stacks sample lines at normal, half and double size down the
 * left edge and moves a running y by each line's scaled height. It then shows right and centre
 * alignment against a vertical guide, one turned line, and a paragraph wrapped inside a framed box
 * that fills the rest of the picture. The image comes from EndFrame, which the caller writes out.
 */
#include <cstdio>
#include <string>

#include "corvane/render/font.h"
#include "tools/snapshot/subjects.h"

namespace {

constexpr uint32_t kBackground = 0xFF18243Cu;
constexpr uint32_t kText = 0xFFFFFFFFu;
constexpr uint32_t kAccent = 0xFFFFD060u;
constexpr uint32_t kGuide = 0xFF5070A0u;

const char* const kDefaultLines[] = {
    "The quick brown fox jumps over the lazy dog.",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "abcdefghijklmnopqrstuvwxyz",
    "0123456789 .,:;!?'\"()[]-+=/*## %&@",
};

const char* const kParagraph =
    "Wrapped text breaks at spaces to fit the framed rectangle, line after line, and a word "
    "wider than the rectangle is never broken.";

}  // namespace

SNAPSHOT_IMAGE SnapshotFontSample(SNAPSHOT_ENGINE& engine, const SNAPSHOT_OPTIONS& options) {
  FONT font;
  font.Load(engine.AddFile(options.input).c_str());
  font.Init(options.proportional ? FONT_PROPORTIONAL : 0);
  font.Free();
  std::printf("%s: %d glyphs from character %d, %d textures\n", options.input.c_str(), font.sprite_count,
              font.first_character, font.texture_count);

  const float width = float(engine.Width()), height = float(engine.Height());
  const VECTOR2 one(1, 1);
  engine.BeginFrame(kBackground);
  float y = 16;
  // The lambda measures the text before printing it and scales the height by scale.y, so "Double"
  // advances y by twice the font's line height, for example 32 pixels for a 16-pixel font.
  auto line = [&](const char* text, const VECTOR2& scale, uint32_t colour) {
    const float line_height = font.GetSize(text).y * scale.y;
    font.PrintText(VECTOR2(16, y), text, 1, 0, &colour, scale, 0.0f);
    y += line_height;
  };
  if (!options.text.empty()) {
    line(options.text.c_str(), one, kText);
  } else {
    for (const char* text : kDefaultLines) line(text, one, kText);
  }
  line("Half size: the quick brown fox.", VECTOR2(0.5f, 0.5f), kAccent);
  line("Double", VECTOR2(2, 2), kAccent);

  // Alignment about a guide line, and a turned line.
  const float guide = width * 0.5f;
  // The left and right edges are the same, so this frame is a vertical guide 60 pixels tall at the
  // picture's centre.
  DrawFrameRect(guide, y, guide, y + 60, kGuide, 2);
  font.PrintText(VECTOR2(guide, y), "right aligned", 1, FONT_ALIGN_RIGHT, &kText, one, 0.0f);
  font.PrintText(VECTOR2(guide, y + 30), "centred", 1, FONT_ALIGN_CENTRE, &kText, one, 0.0f);
  // Starting 130 pixels from the right edge keeps the turned word inside the picture at any
  // allowed width.
  font.PrintText(VECTOR2(width - 130, y + 10), "turned", 1, 0, &kAccent, one, 0.5f);
  y += 70;

  // A wrapped paragraph in a framed rectangle.
  const RECT2D box{16, width * 0.6f, y, height - 16};
  // The lines above can push y below height - 16 in a short picture, and the box is then skipped
  // instead of being drawn upside down.
  if (box.bottom > box.top) {
    DrawFrameRect(box.left, box.top, box.right, box.bottom, kGuide, 2);
    font.PrintWrapped(box, kParagraph, 1, 0, &kText, one, 0.0f);
  }
  return engine.EndFrame();
}
