#include "tools/datagen/surface_textures.h"

#include <cmath>

#include "tools/datagen/canvas.h"

namespace {

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

double Random01(uint32_t& state) {
  state = Hash(state + 0x9e3779b9u);
  return static_cast<double>(state % 100000) / 100000.0;
}

// Speckles of light and shade over the whole picture.
void Speckle(cairo_t* cr, int size, uint32_t seed, int count, RGB light, RGB dark, double alpha) {
  uint32_t state = seed;
  for (int i = 0; i < count; ++i) {
    const double x = Random01(state) * size, y = Random01(state) * size, r = 0.5 + Random01(state) * 1.5;
    SetColour(cr, Random01(state) < 0.5 ? light : dark, alpha);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

void DrawSnow(cairo_t* cr, int size) {
  SetColour(cr, {0.93, 0.95, 0.99});
  cairo_paint(cr);
  Speckle(cr, size, 11, 700, {1.0, 1.0, 1.0}, {0.78, 0.84, 0.94}, 0.5);
}

void DrawTrackMarks(cairo_t* cr, int size) {
  SetColour(cr, {0.90, 0.93, 0.98});
  cairo_paint(cr);
  Speckle(cr, size, 23, 500, {1.0, 1.0, 1.0}, {0.80, 0.85, 0.95}, 0.4);
  // Grooming lines and the wavy marks of earlier runs, along v.
  cairo_set_line_width(cr, 1.0);
  for (int x = 4; x < size; x += 8) {
    SetColour(cr, {0.80, 0.86, 0.95}, 0.7);
    cairo_move_to(cr, x + 0.5, 0);
    cairo_line_to(cr, x + 0.5, size);
    cairo_stroke(cr);
  }
  cairo_set_line_width(cr, 2.0);
  for (int k = 0; k < 3; ++k) {
    SetColour(cr, {0.62, 0.70, 0.86}, 0.6);
    const double centre = size * (0.2 + 0.3 * k), amplitude = size * 0.08;
    for (int y = 0; y <= size; y += 2) {
      const double x = centre + amplitude * std::sin(2 * M_PI * y / size * (k + 1));
      if (y == 0) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
  }
}

void DrawRock(cairo_t* cr, int size) {
  SetColour(cr, {0.42, 0.43, 0.46});
  cairo_paint(cr);
  Speckle(cr, size, 37, 400, {0.60, 0.60, 0.62}, {0.25, 0.26, 0.29}, 0.8);
  uint32_t state = 41;
  cairo_set_line_width(cr, 1.2);
  for (int i = 0; i < 7; ++i) {
    SetColour(cr, {0.18, 0.18, 0.2}, 0.8);
    double x = Random01(state) * size, y = Random01(state) * size;
    cairo_move_to(cr, x, y);
    for (int j = 0; j < 4; ++j) {
      x += (Random01(state) - 0.5) * 20;
      y += Random01(state) * 12;
      cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
  }
}

void DrawBark(cairo_t* cr, int size) {
  SetColour(cr, {0.36, 0.23, 0.13});
  cairo_paint(cr);
  uint32_t state = 53;
  for (int i = 0; i < 14; ++i) {
    const double x = Random01(state) * size;
    SetColour(cr, {0.20, 0.12, 0.06}, 0.9);
    cairo_set_line_width(cr, 1.0 + Random01(state) * 2.0);
    cairo_move_to(cr, x, 0);
    cairo_curve_to(cr, x + 4, size * 0.3, x - 4, size * 0.6, x + 2, size);
    cairo_stroke(cr);
  }
}

void DrawPine(cairo_t* cr, int size) {
  SetColour(cr, palette::kPineDark);
  cairo_paint(cr);
  uint32_t state = 61;
  cairo_set_line_width(cr, 1.0);
  for (int i = 0; i < 260; ++i) {
    const double x = Random01(state) * size, y = Random01(state) * size;
    SetColour(cr, Random01(state) < 0.5 ? palette::kPine : RGB{0.16, 0.45, 0.34}, 0.9);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 3, y + 5);
    cairo_stroke(cr);
  }
  // Snow lying on the branches.
  Speckle(cr, size, 67, 60, {0.95, 0.97, 1.0}, {0.85, 0.9, 0.98}, 0.9);
}

void DrawFence(cairo_t* cr, int size) {
  // Transparent between the slats; two rails and five slats.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  SetColour(cr, {0.85, 0.32, 0.10});
  cairo_rectangle(cr, 0, size * 0.15, size, size * 0.12);
  cairo_rectangle(cr, 0, size * 0.62, size, size * 0.12);
  cairo_fill(cr);
  for (int i = 0; i < 5; ++i) {
    SetColour(cr, {0.95, 0.45, 0.12});
    cairo_rectangle(cr, i * size / 5.0 + 2, 0, size / 5.0 - 6, size);
    cairo_fill(cr);
  }
}

void DrawRamp(cairo_t* cr, int size) {
  SetColour(cr, {0.88, 0.93, 1.0});
  cairo_paint(cr);
  Speckle(cr, size, 71, 300, {1, 1, 1}, {0.75, 0.82, 0.95}, 0.5);
  // Blue lip stripes so the ramp reads from afar.
  SetColour(cr, {0.15, 0.35, 0.85}, 0.8);
  cairo_rectangle(cr, 0, 0, size, size * 0.12);
  cairo_rectangle(cr, 0, size * 0.88, size, size * 0.12);
  cairo_fill(cr);
}

void DrawPaint(cairo_t* cr, int size) {
  SetColour(cr, {1, 1, 1});
  cairo_paint(cr);
  Speckle(cr, size, 83, 120, {1, 1, 1}, {0.85, 0.85, 0.85}, 0.5);
}

}  // namespace

file_writer::TextureDesc SurfaceTexture(SURFACE_TEXTURE kind, const std::string& png_path) {
  const int size = (kind == SURFACE_TEXTURE::kSnow || kind == SURFACE_TEXTURE::kTrackMarks) ? 128 : 64;
  CANVAS canvas(size, size);
  cairo_t* cr = canvas.cr();
  switch (kind) {
    case SURFACE_TEXTURE::kSnow: DrawSnow(cr, size); break;
    case SURFACE_TEXTURE::kTrackMarks: DrawTrackMarks(cr, size); break;
    case SURFACE_TEXTURE::kRock: DrawRock(cr, size); break;
    case SURFACE_TEXTURE::kBark: DrawBark(cr, size); break;
    case SURFACE_TEXTURE::kPine: DrawPine(cr, size); break;
    case SURFACE_TEXTURE::kFence: DrawFence(cr, size); break;
    case SURFACE_TEXTURE::kRamp: DrawRamp(cr, size); break;
    case SURFACE_TEXTURE::kPaint: DrawPaint(cr, size); break;
  }
  if (!png_path.empty()) canvas.WritePng(png_path);
  const TEXTURE_IMAGE image = canvas.ToTexture();
  std::vector<uint32_t> argb(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < argb.size(); ++i) {
    const uint8_t* p = &image.bgra[i * 4];
    argb[i] = static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  }
  const uint8_t levels = static_cast<uint8_t>(std::log2(size) + 1);
  return file_writer::MakeTexture(TEXFMT_A8R8G8B8, image.width, image.height, argb, levels);
}
