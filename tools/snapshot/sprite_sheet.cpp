/*
 * Loads a sprite bank, prints its sprite and texture counts and each sprite's metrics, and draws
 * the sprites in one frame as a grid of square cells. At most 400 sprites are shown. The grid's
 * column count is the one that gives the largest cell. Each cell is a dark fill for an empty
 * sprite, or a checkerboard with the sprite scaled, centred and drawn over it. DrawFilledRect and
 * DrawFrameRect are the screen-rectangle aids that the other subjects share.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corvane/render/prim_buffer.h"
#include "corvane/render/sprite_bank.h"
#include "tools/snapshot/subjects.h"

namespace {

constexpr uint32_t kBackground = 0xFF202020u;
constexpr uint32_t kCheckLight = 0xFF9A9A9Au;
constexpr uint32_t kCheckDark = 0xFF6A6A6Au;
constexpr uint32_t kEmptyCell = 0xFF303048u;
constexpr float kGap = 2.0f;
// Each cell takes two screen records (its checkerboard, its sprite) and up to
// 18 + 6 vertices; the primitive buffer holds 1024 records a frame.
constexpr int32_t kMostCells = 400;

// A light square with two dark quarters, in one record.
void Checkerboard(float left, float top, float size, uint32_t layer) {
  const float half = size * 0.5f, right = left + size, bottom = top + size;
  const VECTOR2 quads[3][2] = {{{left, top}, {right, bottom}},
                               {{left + half, top}, {right, top + half}},
                               {{left, top + half}, {left + half, bottom}}};
  // The count 6 is triangles: three quads of two triangles each, written as 18 vertices at q * 6 +
  // i.
  PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_TRIANGLES, 6);
  prim->SetLayer(layer);
  for (int q = 0; q < 3; ++q) {
    const VECTOR2& a = quads[q][0];
    const VECTOR2& b = quads[q][1];
    // Two triangles per quad: top-left, top-right, bottom-left, then top-right, bottom-right,
    // bottom-left.
    const VECTOR2 corners[6] = {{a.x, a.y}, {b.x, a.y}, {a.x, b.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    // The first quad covers the whole square in the light colour; the other two are the top-right
    // and bottom-left quarters in the dark colour.
    for (int i = 0; i < 6; ++i) prim->SetVertex2D(q * 6 + i, corners[i], q == 0 ? kCheckLight : kCheckDark);
  }
  PRIM_BUFFER::End(prim);
}

}  // namespace

void DrawFilledRect(float left, float top, float right, float bottom, uint32_t colour, uint32_t layer) {
  // Two triangles, six vertices, with the same corner order as the checkerboard's quads.
  PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_TRIANGLES, 2);
  prim->SetLayer(layer);
  const VECTOR2 corners[6] = {{left, top}, {right, top}, {left, bottom}, {right, top}, {right, bottom}, {left, bottom}};
  for (int i = 0; i < 6; ++i) prim->SetVertex2D(i, corners[i], colour);
  PRIM_BUFFER::End(prim);
}

void DrawFrameRect(float left, float top, float right, float bottom, uint32_t colour, uint32_t layer) {
  // Four line segments given as eight endpoints in pairs, going clockwise around the rectangle.
  PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_LINES, 4);
  prim->SetLayer(layer);
  const VECTOR2 ends[8] = {{left, top},     {right, top},   {right, top},  {right, bottom},
                           {right, bottom}, {left, bottom}, {left, bottom}, {left, top}};
  for (int i = 0; i < 8; ++i) prim->SetVertex2D(i, ends[i], colour);
  PRIM_BUFFER::End(prim);
}

SNAPSHOT_IMAGE SnapshotSpriteSheet(SNAPSHOT_ENGINE& engine, const SNAPSHOT_OPTIONS& options) {
  SPRITE_BANK bank;
  bank.Load(engine.AddFile(options.input).c_str());
  bank.Init();
  bank.Free();

  // The cap keeps the frame within the buffer: 400 cells at two records each is 800 of the 1024
  // records.
  const int32_t shown = std::min(bank.sprite_count, kMostCells);
  std::printf("%s: %d sprites, %d textures\n", options.input.c_str(), bank.sprite_count, bank.texture_count);
  if (shown < bank.sprite_count) std::printf("only the first %d sprites are shown\n", shown);

  // The grid with the largest square cells that takes every sprite shown.
  const float width = float(engine.Width()), height = float(engine.Height());
  int32_t columns = 1;
  float cell = 0.0f;
  // Each column count is tried. For 10 sprites on 640x480: 3 columns gives 4 rows and min(213,
  // 120) = 120; 4 columns gives 3 rows and min(160, 160) = 160; 5 columns gives min(128, 240) =
  // 128. So 4 columns of 160 are chosen. The strict > keeps the fewer columns on a tie, and
  // max(shown, 1) sizes one cell when the bank is empty.
  for (int32_t c = 1; c <= std::max(shown, 1); ++c) {
    const int32_t rows = (std::max(shown, 1) + c - 1) / c;
    const float size = std::floor(std::min(width / float(c), height / float(rows)));
    if (size > cell) {
      cell = size;
      columns = c;
    }
  }

  engine.BeginFrame(kBackground);
  const uint32_t white = 0xFFFFFFFFu;
  for (int32_t i = 0; i < shown; ++i) {
    // Cells are laid out row by row; the gap on each side leaves inner = cell - 4.
    const float left = float(i % columns) * cell + kGap, top = float(i / columns) * cell + kGap;
    const float inner = cell - 2 * kGap;
    const SPRITE& sprite = bank.sprites[i];
    std::printf("sprite %d: cell %d,%d  %g x %g  origin %g,%g  advance %g  uv %g,%g-%g,%g%s\n", i, i % columns,
                i / columns, sprite.width, sprite.height, sprite.origin_x, sprite.origin_y, sprite.advance, sprite.au,
                sprite.av, sprite.bu, sprite.bv, sprite.IsEmpty() ? "  (empty)" : "");
    // Skipping sizes that are not positive also keeps the division by width and height below from
    // dividing by zero.
    if (sprite.IsEmpty() || sprite.width <= 0 || sprite.height <= 0) {
      DrawFilledRect(left, top, left + inner, top + inner, kEmptyCell, 20);
      continue;
    }
    Checkerboard(left, top, inner, 20);
    // Fitted into the cell, keeping its shape, centred; drawn a little inside
    // so the widened quad stays in the cell.
    const float fit = inner - 2.0f;
    // Example: inner 156 gives fit 154. A 64x32 sprite then scales by 2.40625 to 154x77, placed 1
    // unit in and 39.5 units down from the cell's top-left.
    const float scale = std::min(fit / sprite.width, fit / sprite.height);
    const float w = sprite.width * scale, h = sprite.height * scale;
    const float x = left + (inner - w) * 0.5f, y = top + (inner - h) * 0.5f;
    // The rectangle is given as left, right, top, bottom, with white passed as the colour.
    bank.Draw(i, RECT2D{x, x + w, y, y + h}, 0, &white);
  }
  return engine.EndFrame();
}
