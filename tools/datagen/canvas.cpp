/*
 * Cairo helpers that paint winter pictures. A CANVAS owns an ARGB32 image surface and its context.
 * Callers draw through cr() with the scenery and text functions below, then take ToTexture or
 * WritePng. Scenery placement comes from a NOISE_SOURCE built from the caller's seed. Text faces
 * come from a process-wide cache of FreeType faces guarded by one mutex, so pictures on several
 * threads share them.
 */
#include "tools/datagen/canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <map>
#include <mutex>
#include <stdexcept>

#include "tools/datagen/pcm.h"

namespace {

// Used for arc angles and the snowflake arm rotation.
constexpr double kPi = 3.14159265358979;

// FreeType faces for cairo, opened once per run and kept to its end. The
// pictures are painted on several threads at once.
cairo_font_face_t* CairoFace(FACE face) {
  // The lock spans library start-up, lookup and insertion, so two threads asking for the same face
  // open it once. Faces are kept until the process ends.
  static std::mutex opening;
  static FT_Library library = nullptr;
  static std::map<FACE, cairo_font_face_t*> faces;
  const std::lock_guard<std::mutex> hold(opening);
  // The FreeType library starts on the first call. Failing to start it, or to open a font file,
  // throws.
  if (!library && FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType did not start");
  auto found = faces.find(face);
  if (found != faces.end()) return found->second;
  FT_Face ft_face = nullptr;
  if (FT_New_Face(library, FaceFile(face).c_str(), 0, &ft_face) != 0) {
    throw std::runtime_error("cannot open the font " + FaceFile(face));
  }
  // Neither the FT_Face nor the cairo face is released afterwards; the cairo face keeps using the
  // FreeType face.
  cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
  faces[face] = cairo_face;
  return cairo_face;
}

}  // namespace

// kBook, and any value not named in the switch, falls through to the regular DejaVuSans.ttf in the
// fixed system folder.
std::string FaceFile(FACE face) {
  const std::string folder = "/usr/share/fonts/truetype/dejavu/";
  switch (face) {
    case FACE::kBold:
      return folder + "DejaVuSans-Bold.ttf";
    case FACE::kBoldOblique:
      return folder + "DejaVuSans-BoldOblique.ttf";
    case FACE::kCondensedBold:
      return folder + "DejaVuSansCondensed-Bold.ttf";
    case FACE::kBook:
      break;
  }
  return folder + "DejaVuSans.ttf";
}

// cr_ is created from surface_, which relies on the members being declared in that order. Shapes
// use GOOD antialiasing and text uses GRAY, with hinting of both shape and metrics off, so glyphs
// scale without snapping.
CANVAS::CANVAS(int width, int height)
    : width_(width), height_(height), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
}

// The context is destroyed before the surface it draws on.
CANVAS::~CANVAS() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

// Returns the smallest power of two not below value: 0 and 1 give 1, 100 gives 128, and 128 stays
// 128.
uint32_t NextPowerOfTwo(uint32_t value) {
  uint32_t p = 1;
  while (p < value) p <<= 1;
  return p;
}

// Cairo must flush pending drawing before its raw data is read. Padding rows and columns clamp to
// the last row or column of the picture. A native 32-bit ARGB32 value holds blue in bits 0-7,
// green in 8-15 and red in 16-23, so c = 0..2 writes blue, green and red in BGRA order. Each
// channel is un-premultiplied with rounding: alpha 128 and stored 64 give (16320 + 64) / 128 =
// 128, clamped to 255. Alpha 0 gives black.
TEXTURE_IMAGE CANVAS::ToTexture() const {
  cairo_surface_flush(surface_);
  TEXTURE_IMAGE texture;
  texture.width = NextPowerOfTwo(static_cast<uint32_t>(width_));
  texture.height = NextPowerOfTwo(static_cast<uint32_t>(height_));
  texture.bgra.resize(static_cast<size_t>(texture.width) * texture.height * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (uint32_t y = 0; y < texture.height; ++y) {
    const int sy = std::min<int>(static_cast<int>(y), height_ - 1);
    for (uint32_t x = 0; x < texture.width; ++x) {
      const int sx = std::min<int>(static_cast<int>(x), width_ - 1);
      uint32_t pixel;
      // Copies the pixel as one native uint32, matching how cairo stores ARGB32.
      std::memcpy(&pixel, data + sy * stride + sx * 4, 4);
      const uint32_t a = pixel >> 24;
      uint8_t* out = &texture.bgra[(static_cast<size_t>(y) * texture.width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const uint32_t premultiplied = (pixel >> (8 * c)) & 0xFF;
        out[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (premultiplied * 255 + a / 2) / a));
      }
      out[3] = static_cast<uint8_t>(a);
    }
  }
  return texture;
}

// Writes the surface at its own size, without the power-of-two padding ToTexture adds.
void CANVAS::WritePng(const std::string& path) const { cairo_surface_write_to_png(surface_, path.c_str()); }

void SetColour(cairo_t* cr, RGB colour, double alpha) { cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha); }

// A vertical gradient from top at y = 0 to bottom at the given height, over the whole rectangle.
void FillSky(cairo_t* cr, double width, double height, RGB top, RGB bottom) {
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
}

// Peaks alternate between high (0.6-1.0 of peak_height) and low (0.15-0.4). They start 20-80 px
// left of zero and step 50-120 px scaled by peak_height / 150, until past width + 100. The ridge
// is closed along base_y from -10 to width + 10 and shaded lighter at the top.
void DrawMountains(cairo_t* cr, double width, double base_y, double peak_height, uint32_t seed, RGB body, bool snow_caps) {
  NOISE_SOURCE random(seed);
  struct PEAK {
    double x, y;
  };
  std::vector<PEAK> peaks;
  double x = -random.Range(20.0f, 80.0f);
  bool up = true;
  while (x < width + 100) {
    const double h = up ? peak_height * random.Range(0.6f, 1.0f) : peak_height * random.Range(0.15f, 0.4f);
    peaks.push_back({x, base_y - h});
    x += random.Range(50.0f, 120.0f) * peak_height / 150.0;
    up = !up;
  }
  cairo_move_to(cr, -10, base_y);
  for (const PEAK& p : peaks) cairo_line_to(cr, p.x, p.y);
  cairo_line_to(cr, width + 10, base_y);
  cairo_close_path(cr);
  cairo_pattern_t* shade = cairo_pattern_create_linear(0, base_y - peak_height, 0, base_y);
  cairo_pattern_add_color_stop_rgb(shade, 0, body.r * 1.15, body.g * 1.15, body.b * 1.1);
  cairo_pattern_add_color_stop_rgb(shade, 1, body.r * 0.8, body.g * 0.85, body.b * 0.95);
  cairo_set_source(cr, shade);
  cairo_fill(cr);
  cairo_pattern_destroy(shade);
  if (!snow_caps) return;
  // Snow caps: a ragged band below each high peak, lit on its left.
  for (size_t i = 1; i + 1 < peaks.size(); ++i) {
    const PEAK& p = peaks[i];
    if (p.y > base_y - peak_height * 0.5) continue;
    const PEAK& l = peaks[i - 1];
    const PEAK& r = peaks[i + 1];
    const double depth = (base_y - p.y) * 0.35;
    const double t = depth / (l.y - p.y);
    const double u = depth / (r.y - p.y);
    const double lx = p.x + (l.x - p.x) * t, ly = p.y + depth;
    const double rx = p.x + (r.x - p.x) * u;
    cairo_move_to(cr, p.x, p.y);
    cairo_line_to(cr, lx, ly);
    // These middle points make the ragged lower edge of the cap.
    cairo_line_to(cr, lx + (p.x - lx) * 0.3, ly - depth * 0.15);
    cairo_line_to(cr, p.x - (p.x - lx) * 0.1, ly + depth * 0.1);
    cairo_line_to(cr, p.x + (rx - p.x) * 0.4, ly - depth * 0.2);
    cairo_line_to(cr, rx, ly);
    cairo_close_path(cr);
    SetColour(cr, palette::kSnow);
    cairo_fill(cr);
    // Shadowed right face of the cap.
    cairo_move_to(cr, p.x, p.y);
    cairo_line_to(cr, p.x + (rx - p.x) * 0.4, ly - depth * 0.2);
    cairo_line_to(cr, rx, ly);
    cairo_close_path(cr);
    SetColour(cr, palette::kSnowShade);
    cairo_fill(cr);
  }
}

// The gradient runs from shade at the top through snow at 30% to pale blue. The top edge is a
// curve and the field overhangs each side by 10.
void DrawSnowField(cairo_t* cr, double width, double top_y, double height) {
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, top_y, 0, top_y + height);
  cairo_pattern_add_color_stop_rgb(gradient, 0, palette::kSnowShade.r, palette::kSnowShade.g, palette::kSnowShade.b);
  cairo_pattern_add_color_stop_rgb(gradient, 0.3, palette::kSnow.r, palette::kSnow.g, palette::kSnow.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0.85, 0.91, 0.99);
  cairo_move_to(cr, -10, top_y + height * 0.1);
  cairo_curve_to(cr, width * 0.3, top_y - height * 0.05, width * 0.6, top_y + height * 0.12, width + 10, top_y);
  cairo_line_to(cr, width + 10, top_y + height + 10);
  cairo_line_to(cr, -10, top_y + height + 10);
  cairo_close_path(cr);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
}

// Tier tops sit at 1.0, 0.78 and 0.56 of the height and bottoms at 0.44, 0.27 and 0.1, with
// half-widths of 0.3, 0.5 and 0.7 of w. Each lower, wider tier is drawn after and over the one
// above.
void DrawPine(cairo_t* cr, double x, double base_y, double height) {
  const double w = height * 0.45;
  // Trunk.
  cairo_rectangle(cr, x - w * 0.06, base_y - height * 0.12, w * 0.12, height * 0.12);
  cairo_set_source_rgb(cr, 0.30, 0.20, 0.14);
  cairo_fill(cr);
  // Three tiers, each with a snowy rim.
  for (int tier = 0; tier < 3; ++tier) {
    const double top = base_y - height * (1.0 - tier * 0.22);
    const double bottom = base_y - height * (0.1 + (2 - tier) * 0.17);
    const double half = w * (0.3 + tier * 0.2);
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x + half, bottom);
    cairo_line_to(cr, x - half, bottom);
    cairo_close_path(cr);
    cairo_pattern_t* shade = cairo_pattern_create_linear(x - half, 0, x + half, 0);
    cairo_pattern_add_color_stop_rgb(shade, 0, palette::kPine.r, palette::kPine.g, palette::kPine.b);
    cairo_pattern_add_color_stop_rgb(shade, 1, palette::kPineDark.r, palette::kPineDark.g, palette::kPineDark.b);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    cairo_move_to(cr, x - half, bottom);
    // Two curves between the tier's bottom corners form a crescent of snow along its rim.
    cairo_curve_to(cr, x - half * 0.5, bottom - height * 0.05, x + half * 0.3, bottom - height * 0.02, x + half, bottom);
    cairo_curve_to(cr, x + half * 0.3, bottom - height * 0.06, x - half * 0.5, bottom - height * 0.09, x - half, bottom);
    SetColour(cr, palette::kSnow, 0.95);
    cairo_fill(cr);
  }
}

// Each tree gets a random x in [0, width], a height of 0.7-1.2 times height, and a base lowered by
// up to 15% of height. Later trees paint over earlier ones.
void DrawPineRow(cairo_t* cr, double width, double base_y, double height, uint32_t seed, int count) {
  NOISE_SOURCE random(seed);
  for (int i = 0; i < count; ++i) {
    const double x = random.Range(0.0f, 1.0f) * width;
    const double h = height * random.Range(0.7f, 1.2f);
    DrawPine(cr, x, base_y + random.Range(0.0f, 1.0f) * height * 0.15, h);
  }
}

// save and restore keep the translation, rotation and line settings from leaking to the caller.
// There are six arms 60 degrees apart, each with twig pairs at 45% and 70% of its length. At 45%
// the twig is 0.55 x 0.6 = 0.33 of the radius. The line width is at least 1.
void DrawSnowflake(cairo_t* cr, double x, double y, double radius, double alpha) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, std::max(1.0, radius * 0.14));
  SetColour(cr, palette::kSnow, alpha);
  for (int arm = 0; arm < 6; ++arm) {
    cairo_save(cr);
    cairo_rotate(cr, arm * kPi / 3.0);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 0, -radius);
    for (double along : {0.45, 0.7}) {
      const double twig = radius * (1.0 - along) * 0.6;
      cairo_move_to(cr, 0, -radius * along);
      cairo_line_to(cr, -twig, -radius * along - twig);
      cairo_move_to(cr, 0, -radius * along);
      cairo_line_to(cr, twig, -radius * along - twig);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

// Plain dots of radius 1-3.2 at a random spot and alpha.
void DrawFallingSnow(cairo_t* cr, double width, double height, uint32_t seed, int count) {
  NOISE_SOURCE random(seed);
  for (int i = 0; i < count; ++i) {
    const double x = random.Range(0.0f, 1.0f) * width;
    const double y = random.Range(0.0f, 1.0f) * height;
    const double r = random.Range(1.0f, 3.2f);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    SetColour(cr, palette::kSnow, random.Range(0.5f, 0.95f));
    cairo_fill(cr);
  }
}

// Later text calls on this context use this face and size.
void SelectFace(cairo_t* cr, FACE face, double size) {
  cairo_set_font_face(cr, CairoFace(face));
  cairo_set_font_size(cr, size);
}

// The text is centred on x by half its advance. The shadow is offset 5% and 6% of the size.
// stroke_preserve keeps the path so the fill reuses it, covering the inner half of the outline.
// The fill fades from white 0.8 x size above the baseline to fill at the baseline.
void DrawTitleText(cairo_t* cr, const std::string& text, double x, double y, double size, RGB fill, FACE face) {
  SelectFace(cr, face, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  const double left = x - extents.x_advance * 0.5;
  // Soft shadow, dark outline, then the fill with a light top.
  cairo_move_to(cr, left + size * 0.05, y + size * 0.06);
  cairo_text_path(cr, text.c_str());
  cairo_set_source_rgba(cr, 0, 0, 0.1, 0.35);
  cairo_fill(cr);
  cairo_move_to(cr, left, y);
  cairo_text_path(cr, text.c_str());
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, size * 0.09);
  SetColour(cr, palette::kNight);
  cairo_stroke_preserve(cr);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y - size * 0.8, 0, y);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 1, 1);
  cairo_pattern_add_color_stop_rgb(gradient, 1, fill.r, fill.g, fill.b);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
}

// Centred on x the same way, drawn in one flat colour without outline or shadow.
void DrawPlainText(cairo_t* cr, const std::string& text, double x, double y, double size, RGB fill, FACE face) {
  SelectFace(cr, face, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_move_to(cr, x - extents.x_advance * 0.5, y);
  SetColour(cr, fill);
  cairo_show_text(cr, text.c_str());
}

// new_sub_path stops a line joining from the current point. The four quarter arcs run clockwise
// from the top-right corner.
void RoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -kPi / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kPi / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, kPi / 2, kPi);
  cairo_arc(cr, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}
