#pragma once
// Cairo drawing surfaces and the winter art kit shared by every picture:
// skies, mountains, pines, snowflakes, lettering through FreeType.
#include <cairo.h>

#include <cstdint>
#include <string>

#include "tools/datagen/sprite_bank_data.h"

struct RGB {
  double r, g, b;
};

// The palette every picture draws from.
namespace palette {
constexpr RGB kNight{0.05, 0.12, 0.30};
constexpr RGB kSky{0.30, 0.55, 0.85};
constexpr RGB kHorizon{0.78, 0.90, 0.98};
constexpr RGB kSnow{0.96, 0.98, 1.00};
constexpr RGB kSnowShade{0.70, 0.80, 0.93};
constexpr RGB kRock{0.35, 0.40, 0.52};
constexpr RGB kPine{0.10, 0.36, 0.30};
constexpr RGB kPineDark{0.05, 0.22, 0.20};
constexpr RGB kGold{1.00, 0.80, 0.20};
constexpr RGB kRed{0.86, 0.16, 0.18};
constexpr RGB kIce{0.55, 0.85, 1.00};
}  // namespace palette

// An ARGB image surface with its drawing context, cleared to transparent.
class CANVAS {
 public:
  CANVAS(int width, int height);
  ~CANVAS();
  CANVAS(const CANVAS&) = delete;
  CANVAS& operator=(const CANVAS&) = delete;

  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The picture as a power-of-two texture: straight (not premultiplied)
  // alpha, the picture in the top-left corner and its last row and column
  // repeated into the padding so filtering at its edges stays clean.
  TEXTURE_IMAGE ToTexture() const;
  // Writes the picture as a PNG (for looking at it).
  void WritePng(const std::string& path) const;

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

uint32_t NextPowerOfTwo(uint32_t value);

void SetColour(cairo_t* cr, RGB colour, double alpha = 1.0);

// Backgrounds and scenery.
void FillSky(cairo_t* cr, double width, double height, RGB top, RGB bottom);
void DrawMountains(cairo_t* cr, double width, double base_y, double peak_height, uint32_t seed, RGB body, bool snow_caps);
void DrawSnowField(cairo_t* cr, double width, double top_y, double height);
void DrawPine(cairo_t* cr, double x, double base_y, double height);
void DrawPineRow(cairo_t* cr, double width, double base_y, double height, uint32_t seed, int count);
void DrawSnowflake(cairo_t* cr, double x, double y, double radius, double alpha);
void DrawFallingSnow(cairo_t* cr, double width, double height, uint32_t seed, int count);

// Text in DejaVu through FreeType (bold or book), measured or drawn.
enum class FACE { kBold, kBook, kBoldOblique, kCondensedBold };
void SelectFace(cairo_t* cr, FACE face, double size);
// Draws text centred at (x, y baseline) with a dark outline and soft shadow.
void DrawTitleText(cairo_t* cr, const std::string& text, double x, double y, double size, RGB fill, FACE face = FACE::kBold);
void DrawPlainText(cairo_t* cr, const std::string& text, double x, double y, double size, RGB fill, FACE face = FACE::kBook);

void RoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius);

// Path of the FreeType face files.
std::string FaceFile(FACE face);
