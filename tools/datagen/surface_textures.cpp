#include "tools/datagen/surface_textures.h"

#include <algorithm>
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

// Soft drifts: broad, faint bands of shade that tile, under a fine sparkle.
void SoftDrifts(cairo_t* cr, int size, uint32_t seed, int count, double alpha) {
  uint32_t state = seed;
  for (int i = 0; i < count; ++i) {
    const double x = Random01(state) * size, y = Random01(state) * size;
    const double rx = size * (0.15 + 0.2 * Random01(state)), ry = rx * (0.3 + 0.3 * Random01(state));
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        cairo_save(cr);
        cairo_translate(cr, x + dx * size, y + dy * size);
        cairo_scale(cr, rx, ry);
        cairo_pattern_t* shade = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(shade, 0, 0.72, 0.80, 0.94, alpha);
        cairo_pattern_add_color_stop_rgba(shade, 1, 0.72, 0.80, 0.94, 0.0);
        cairo_set_source(cr, shade);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(shade);
        cairo_restore(cr);
      }
    }
  }
}

// Wind ripples: low crescent ridges across the picture, each a soft blue
// shadow on its lee side under a lit crest, drawn so that they tile.
void WindRipples(cairo_t* cr, int size, uint32_t seed, int count, double alpha) {
  uint32_t state = seed;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < count; ++i) {
    const double x = Random01(state) * size, y = Random01(state) * size;
    const double length = size * (0.22 + 0.35 * Random01(state));
    const double tilt = (Random01(state) - 0.5) * 0.5, bow = size * (0.01 + 0.025 * Random01(state));
    const double strength = alpha * (0.5 + 0.5 * Random01(state));
    auto ridge = [&](double along_offset, double across_offset) {
      const int steps = 12;
      for (int k = 0; k <= steps; ++k) {
        const double t = static_cast<double>(k) / steps - 0.5;
        const double px = t * length, py = bow * (1.0 - 4.0 * t * t) + across_offset;
        const double rx = px * std::cos(tilt) - py * std::sin(tilt) + along_offset;
        const double ry = px * std::sin(tilt) + py * std::cos(tilt);
        if (k == 0) cairo_move_to(cr, rx, ry); else cairo_line_to(cr, rx, ry);
      }
    };
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        cairo_save(cr);
        cairo_translate(cr, x + dx * size, y + dy * size);
        // The lee side's shade, broad and blue, then the crest's light.
        SetColour(cr, {0.62, 0.72, 0.93}, strength);
        cairo_set_line_width(cr, 4.5);
        ridge(0.0, 2.6);
        cairo_stroke(cr);
        SetColour(cr, {1.0, 1.0, 1.0}, strength * 1.2);
        cairo_set_line_width(cr, 1.8);
        ridge(0.0, 0.0);
        cairo_stroke(cr);
        cairo_restore(cr);
      }
    }
  }
}

// A ski track down the picture: two close grooves that wander and tile.
void SkiTrack(cairo_t* cr, int size, double centre, double amplitude, int waves, double phase, double alpha) {
  for (int side = -1; side <= 1; side += 2) {
    for (int pass = 0; pass < 2; ++pass) {
      // The groove's shaded side, then its lit edge.
      SetColour(cr, pass == 0 ? RGB{0.66, 0.74, 0.90} : RGB{1.0, 1.0, 1.0}, alpha * (pass == 0 ? 1.0 : 0.7));
      cairo_set_line_width(cr, pass == 0 ? 1.6 : 0.8);
      for (int y = 0; y <= size; ++y) {
        const double x = centre + side * 2.4 + (pass == 0 ? 0.0 : 1.0) +
                         amplitude * std::sin(2 * M_PI * (waves * y / static_cast<double>(size)) + phase);
        if (y == 0) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
      }
      cairo_stroke(cr);
    }
  }
}

// Powder beside the track: bright, faintly blue, with drifts and the
// tracks of skiers who went off piste.
void DrawSnow(cairo_t* cr, int size) {
  SetColour(cr, {0.95, 0.97, 1.0});
  cairo_paint(cr);
  SoftDrifts(cr, size, 5, 11, 0.45);
  WindRipples(cr, size, 7, 26, 0.42);
  Speckle(cr, size, 11, 900, {1.0, 1.0, 1.0}, {0.84, 0.89, 0.97}, 0.45);
  SkiTrack(cr, size, size * 0.3, size * 0.05, 1, 0.0, 0.55);
  SkiTrack(cr, size, size * 0.72, size * 0.04, 2, 1.3, 0.4);
}

// The groomed track: corduroy ridges along the run, and the carved arcs of
// earlier runs across them.
void DrawTrackMarks(cairo_t* cr, int size) {
  SetColour(cr, {0.93, 0.955, 1.0});
  cairo_paint(cr);
  for (int x = 0; x < size; ++x) {
    // Each ridge a soft swell, 16 texels wide (broad and faint, so that it
    // does not shimmer far off): shaded flank, lit crest.
    const double wave = std::sin(2 * M_PI * x / 16.0);
    SetColour(cr, wave > 0 ? RGB{1.0, 1.0, 1.0} : RGB{0.84, 0.88, 0.97}, 0.22 * std::fabs(wave));
    cairo_rectangle(cr, x, 0, 1, size);
    cairo_fill(cr);
  }
  WindRipples(cr, size, 29, 14, 0.3);
  Speckle(cr, size, 23, 400, {1.0, 1.0, 1.0}, {0.84, 0.88, 0.97}, 0.35);
  cairo_set_line_width(cr, 2.5);
  for (int k = 0; k < 2; ++k) {
    SetColour(cr, {0.74, 0.80, 0.93}, 0.45);
    const double centre = size * (0.3 + 0.4 * k), amplitude = size * 0.2;
    for (int y = 0; y <= size; y += 2) {
      const double x = centre + amplitude * std::sin(2 * M_PI * y / size * (k + 1) + k);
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

// Pine branches: needles on the lower half (the underside of a tier);
// the upper half is mostly snow lying on them, with needles showing
// through. Three kinds of needle side by side, a third of the width each
// (blue-green spruce, deep green fir, olive pine): a tree takes one.
void DrawPine(cairo_t* cr, int size) {
  struct NEEDLES {
    RGB ground, light, dark;
  };
  const NEEDLES kinds[3] = {{{0.08, 0.30, 0.26}, {0.16, 0.46, 0.38}, {0.04, 0.19, 0.17}},
                            {{0.08, 0.29, 0.13}, {0.17, 0.45, 0.20}, {0.03, 0.17, 0.07}},
                            {{0.18, 0.30, 0.11}, {0.31, 0.46, 0.17}, {0.10, 0.18, 0.06}}};
  const double third = size / 3.0;
  for (int k = 0; k < 3; ++k) {
    SetColour(cr, kinds[k].ground);
    cairo_rectangle(cr, k * third, 0, third, size);
    cairo_fill(cr);
  }
  uint32_t state = 61;
  cairo_set_line_width(cr, 1.0);
  for (int i = 0; i < 420; ++i) {
    const double x = Random01(state) * size, y = Random01(state) * size;
    const NEEDLES& kind = kinds[std::min(static_cast<int>(x / third), 2)];
    SetColour(cr, Random01(state) < 0.5 ? kind.light : kind.dark, 0.9);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 2 - 4 * Random01(state), y + 4);
    cairo_stroke(cr);
  }
  // Snow: a solid cover on top fraying into clumps toward the middle.
  for (int i = 0; i < 230; ++i) {
    const double y = size * 0.74 * std::pow(Random01(state), 1.3);
    const double x = Random01(state) * size, r = 2.0 + 4.0 * Random01(state) * (1.0 - y / size);
    // Lit snow, and here and there its blue shade under the clumps.
    SetColour(cr, Random01(state) < 0.72 ? RGB{0.97, 0.98, 1.0} : RGB{0.76, 0.83, 0.96}, 0.95);
    for (int dx = -1; dx <= 1; ++dx) {
      cairo_arc(cr, x + dx * size, y, r, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  }
  SetColour(cr, {0.96, 0.97, 1.0});
  cairo_rectangle(cr, 0, 0, size, size * 0.24);
  cairo_fill(cr);
  // Along the foot, below the needles, a strip of bark for the trunks: a
  // pine is one material, drawn at once.
  const double bark_top = size * kPineBarkTop;
  SetColour(cr, {0.36, 0.23, 0.13});
  cairo_rectangle(cr, 0, bark_top, size, size - bark_top);
  cairo_fill(cr);
  for (int i = 0; i < 12; ++i) {
    const double x = Random01(state) * size;
    SetColour(cr, {0.20, 0.12, 0.06}, 0.9);
    cairo_set_line_width(cr, 1.0 + Random01(state));
    cairo_move_to(cr, x, bark_top);
    cairo_line_to(cr, x + 1.0 - 2.0 * Random01(state), size);
    cairo_stroke(cr);
  }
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

// A built snow kicker: packed snow, shovel-smoothed, with a painted line of
// warning colour along its lip (the top of the picture is the lip).
void DrawRamp(cairo_t* cr, int size) {
  SetColour(cr, {0.94, 0.96, 1.0});
  cairo_paint(cr);
  SoftDrifts(cr, size, 73, 5, 0.3);
  Speckle(cr, size, 71, 300, {1, 1, 1}, {0.80, 0.86, 0.96}, 0.5);
  cairo_set_line_width(cr, 1.0);
  for (int y = 6; y < size; y += 7) {
    SetColour(cr, {0.78, 0.84, 0.95}, 0.5);
    cairo_move_to(cr, 0, y + 0.5);
    cairo_line_to(cr, size, y + 0.5);
    cairo_stroke(cr);
  }
  // The lip line: orange and dark blue blocks.
  for (int i = 0; i < 8; ++i) {
    SetColour(cr, i % 2 ? RGB{0.10, 0.16, 0.45} : RGB{1.0, 0.45, 0.08});
    cairo_rectangle(cr, i * size / 8.0, 0, size / 8.0, size * 0.1);
    cairo_fill(cr);
  }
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
  // One level, sampled without mip selection, costs the software
  // rasteriser far less: the pines, seen close and magnified, and the snow
  // and the track, which fill half of every race frame (trilinear sampling
  // of the snow was about a sixth of the frame's CPU). The snow's own soft,
  // pale picture keeps the far slopes from shimmering much, and the fog
  // closes over them.
  const bool one_level = kind == SURFACE_TEXTURE::kPine || kind == SURFACE_TEXTURE::kSnow ||
                         kind == SURFACE_TEXTURE::kTrackMarks;
  return CanvasTexture(canvas, png_path, !one_level);
}

file_writer::TextureDesc CanvasTexture(const CANVAS& canvas, const std::string& png_path, bool mip_chain) {
  if (!png_path.empty()) canvas.WritePng(png_path);
  const TEXTURE_IMAGE image = canvas.ToTexture();
  std::vector<uint32_t> argb(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < argb.size(); ++i) {
    const uint8_t* p = &image.bgra[i * 4];
    argb[i] = static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  }
  const uint8_t levels = mip_chain ? static_cast<uint8_t>(std::log2(std::min(image.width, image.height)) + 1) : 1;
  return file_writer::MakeTexture(TEXFMT_A8R8G8B8, image.width, image.height, argb, levels);
}
