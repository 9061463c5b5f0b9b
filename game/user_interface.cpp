/*
 * Draws plain rectangles as two triangles, builds rounded rectangles as indexed triangles and then
 * writes them out vertex by vertex, and hands sprite parts to the sprite bank. It also measures a
 * text and shrinks its scale to fit a width.
 */
#include "game/user_interface.h"

#include <cmath>

#include "corvane/foundation/error.h"
#include "corvane/render/font.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/sprite_bank.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kScreenTriangles = 1;

struct UI_VERTEX {
  float x, y;
};

}  // namespace

float ScaleToFit(const FONT* font, const char* text, float scale, float width) {
  // Without a font that has sprites, or without text, the scale is kept.
  if (!font || font->sprite_count <= 0 || !text || !*text) return scale;
  const float measured = font->GetSize(text).x * scale;
  // Text 200 wide at scale 1.5 measures 300; for a width of 240 it gets 1.5 * 240 / 300 = 1.2.
  return measured > width && measured > 0.0f ? scale * width / measured : scale;
}

void USER_INTERFACE::DrawRect(const RECT2D& r, uint32_t layer, uint32_t colour) {
  PRIM* prim = PRIM_BUFFER::Begin(kScreenTriangles, 2);
  prim->SetLayer(layer);
  const VECTOR2 corners[6] = {r.TopLeft(), r.TopRight(), r.BottomRight(), r.TopLeft(), r.BottomRight(), r.BottomLeft()};
  for (int i = 0; i < 6; ++i) prim->SetVertex2D(i, corners[i], colour);
  PRIM_BUFFER::End(prim);
}

int32_t USER_INTERFACE::CornerVertexCount(float radius) {
  // The circumference is cut to a whole number before dividing by 10: radius 20 gives 125 / 10 =
  // 12, and the count is at least 2.
  const int32_t n = static_cast<int32_t>(2.0f * kPi * radius) / 10;
  return n < 2 ? 2 : n;
}

void USER_INTERFACE::DrawRoundRect(const RECT2D& r, float radius, uint32_t layer, uint32_t colour) {
  const int32_t n = CornerVertexCount(radius);
  // The index check is the tighter: n = 81 needs 1002 entries.
  if (4 * n + 4 > kRoundRectTableSize || 12 * n + 30 > kRoundRectTableSize) {
    Error("USER_INTERFACE::DrawRoundRect - Too many vertices");
  }
  UI_VERTEX vertices[kRoundRectTableSize];
  uint16_t indices[kRoundRectTableSize];
  int32_t vertex_count = 0, index_count = 0;
  auto triangle = [&](int32_t a, int32_t b, int32_t c) {
    indices[index_count++] = static_cast<uint16_t>(a);
    indices[index_count++] = static_cast<uint16_t>(b);
    indices[index_count++] = static_cast<uint16_t>(c);
  };

  // The inner corners, then the centre and the four edge bands.
  vertices[vertex_count++] = {r.right - radius, r.top + radius};
  vertices[vertex_count++] = {r.right - radius, r.bottom - radius};
  vertices[vertex_count++] = {r.left + radius, r.bottom - radius};
  vertices[vertex_count++] = {r.left + radius, r.top + radius};
  triangle(0, 1, 2);
  triangle(0, 2, 3);
  // Fan points of corner c are numbered from 4 + c*n upward, so 4n+3 is the top-left fan's top
  // point and 4 the top-right fan's; this pair of triangles spans the top band.
  triangle(4 * n + 3, 4, 0);
  triangle(4 * n + 3, 0, 3);
  triangle(0, n + 3, n + 4);
  triangle(0, n + 4, 1);
  triangle(2, 1, 2 * n + 3);
  triangle(2, 2 * n + 3, 2 * n + 4);
  triangle(3 * n + 4, 3, 2);
  triangle(3 * n + 4, 2, 3 * n + 3);

  // A fan around each inner corner, clockwise on screen from the top edge.
  for (int32_t c = 0; c < 4; ++c) {
    const UI_VERTEX inner = vertices[c];
    for (int32_t k = 0; k < n; ++k) {
      // Corner c starts c quarter turns round and moves in n-1 equal steps, so its first and last
      // points lie on its two edges; n is at least 2, so n-1 is never zero.
      const float a = static_cast<float>(c) * kPi / 2.0f + static_cast<float>(k) * (kPi / 2.0f) / static_cast<float>(n - 1);
      vertices[vertex_count] = {inner.x + radius * std::sin(a), inner.y - radius * std::cos(a)};
      if (k > 0) triangle(c, vertex_count - 1, vertex_count);
      ++vertex_count;
    }
  }

  // Each index writes its vertex out again, giving index_count / 3 unshared triangles.
  PRIM* prim = PRIM_BUFFER::Begin(kScreenTriangles, static_cast<uint32_t>(index_count / 3));
  prim->SetLayer(layer);
  for (int32_t i = 0; i < index_count; ++i) {
    const UI_VERTEX& v = vertices[indices[i]];
    prim->SetVertex2D(i, VECTOR2(v.x, v.y), colour);
  }
  PRIM_BUFFER::End(prim);
}

void USER_INTERFACE::DrawSpritePart(const SPRITE& sprite, const RECT2D& rectangle, uint32_t layer, uint32_t colour,
                                    uint32_t palette, uint32_t additive, float fu0, float fv0, float fu1, float fv1) {
  SPRITE_BANK::DrawRectPart(sprite, rectangle, int32_t(layer), colour, palette, additive, fu0, fv0, fu1, fv1);
}
