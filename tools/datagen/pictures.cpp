/*
 * Paints the pictures of a title's data set with cairo and packs each into a sprite bank keyed by
 * its data path. PictureBanks starts one asynchronous task per bank file, 26 in all. Each task
 * calls a builder that draws one or more CANVAS objects, and AddPicture turns each canvas into a
 * texture plus a centred sprite. Within a bank, sprite and texture indices follow the order of the
 * AddPicture calls. The only shared state is g_png_folder: PictureBanks sets it before any task
 * starts and the tasks only read it, to decide whether to also write a PNG copy.
 */
#include "tools/datagen/pictures.h"

#include <cmath>
#include <functional>
#include <future>
#include <utility>
#include <vector>

#include "tools/datagen/canvas.h"
#include "tools/datagen/pcm.h"
#include "tools/datagen/texts.h"

namespace {

constexpr double kPi = 3.14159265358979;
// Size of every full-screen picture: the loading screens, the logos, the menu background and the
// win screen.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Where the PNG copies go, when asked for.
std::string g_png_folder;

// Adds the canvas as one texture and one sprite of its own size; the sprite's
// origin is its centre (the game places such pictures by their centre).
void AddPicture(SPRITE_BANK_DATA& bank, const CANVAS& canvas, const std::string& png_name) {
  TEXTURE_IMAGE texture = canvas.ToTexture();
  SPRITE_RECORD sprite;
  // The texture index is the bank's texture count before the push below, so it must be read before
  // that push; the first picture in a bank gets texture 0, the next 1, and so on.
  sprite.texture = static_cast<uint32_t>(bank.textures.size());
  sprite.width = static_cast<float>(canvas.width());
  sprite.height = static_cast<float>(canvas.height());
  // Advance and line height are the picture's own width and height, so a picture placed like a
  // glyph steps by its full size.
  sprite.advance = sprite.width;
  sprite.line_height = sprite.height;
  // bu and bv are the share of the texture the canvas fills; a 100 x 150 canvas in a 128 x 256
  // texture would give bu 0.78125 and bv 0.5859375.
  sprite.bu = static_cast<float>(canvas.width()) / static_cast<float>(texture.width);
  sprite.bv = static_cast<float>(canvas.height()) / static_cast<float>(texture.height);
  sprite.origin_x = sprite.width * 0.5f;
  sprite.origin_y = sprite.height * 0.5f;
  bank.textures.push_back(std::move(texture));
  bank.sprites.push_back(sprite);
  // A PNG is written only when a folder was given; folder "out" and name "trophy" give
  // "out/trophy.png".
  if (!g_png_folder.empty()) canvas.WritePng(g_png_folder + "/" + png_name + ".png");
}

// The draw callback runs synchronously on the canvas's cairo context before the canvas is
// converted, so callers may safely capture their locals by reference.
SPRITE_BANK_DATA OnePicture(int width, int height, const std::string& png_name, const std::function<void(cairo_t*)>& draw) {
  SPRITE_BANK_DATA bank;
  CANVAS canvas(width, height);
  draw(canvas.cr());
  AddPicture(bank, canvas, png_name);
  return bank;
}

// Only kKaltaro gets "KALTARO"; any other title gets "PELLORIN".
std::string TitleName(TITLE title) { return title == TITLE::kKaltaro ? "KALTARO" : "PELLORIN"; }

// ---- people -------------------------------------------------------------

struct OUTFIT {
  RGB jacket, trousers, helmet;
};

// Portrait and MenuPictures index these by character 0 to 4, and Portrait colours the character's
// name with its jacket; LoadAnimation takes frame % 5, so its four frames use outfits 0 to 3.
const OUTFIT kOutfits[5] = {
    {{0.86, 0.16, 0.18}, {0.15, 0.18, 0.30}, {0.95, 0.95, 0.98}},
    {{0.12, 0.45, 0.85}, {0.20, 0.20, 0.24}, {0.95, 0.75, 0.10}},
    {{0.98, 0.62, 0.10}, {0.25, 0.20, 0.40}, {0.20, 0.55, 0.90}},
    {{0.15, 0.65, 0.35}, {0.12, 0.14, 0.20}, {0.90, 0.20, 0.25}},
    {{0.55, 0.25, 0.75}, {0.95, 0.95, 0.98}, {0.15, 0.15, 0.20}},
};

// Strokes one bent limb as a two-segment polyline (hip to knee to foot, or shoulder to elbow to
// hand) with round caps and joins, so the joint reads as rounded.
void Limb(cairo_t* cr, double x0, double y0, double x1, double y1, double x2, double y2, double width, RGB colour) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  SetColour(cr, colour);
  cairo_stroke(cr);
}

// A rider in a racing crouch, heading right, in a box of 100 x 130 units
// around (0, 0) at the hips; the caller scales and places it.
void DrawRider(cairo_t* cr, const OUTFIT& outfit, bool snowboard) {
  const RGB skin{0.96, 0.78, 0.64};
  const RGB dark{0.10, 0.10, 0.14};
  // The board branch fills the board with the helmet colour and outlines it, then draws both legs
  // apart on it and both arms spread for balance.
  if (snowboard) {
    // Board under both feet, sideways stance.
    RoundedRectangle(cr, -48, 52, 96, 10, 5);
    SetColour(cr, outfit.helmet);
    cairo_fill_preserve(cr);
    SetColour(cr, dark);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    Limb(cr, 0, 0, -16, 24, -24, 50, 13, outfit.trousers);
    Limb(cr, 0, 0, 18, 24, 22, 50, 13, outfit.trousers);
    Limb(cr, -6, -30, -30, -18, -46, -28, 9, outfit.jacket);
    Limb(cr, 6, -30, 30, -22, 48, -10, 9, outfit.jacket);
  } else {
    // Skis, poles tucked under the arms.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Two skis, the second drawn 6 units right and 1.8 lower; for dy 6 the tail starts at (-34,
    // 59.8). Each ski ends in a curve that bends the tip upward.
    for (double dy : {0.0, 6.0}) {
      cairo_move_to(cr, -40 + dy, 58 + dy * 0.3);
      cairo_line_to(cr, 50 + dy, 52 + dy * 0.3);
      cairo_curve_to(cr, 56 + dy, 51 + dy * 0.3, 58 + dy, 48 + dy * 0.3, 56 + dy, 45 + dy * 0.3);
      // Skis are the jacket colour at 80% brightness, e.g. jacket red 0.86 gives 0.688.
      SetColour(cr, {outfit.jacket.r * 0.8, outfit.jacket.g * 0.8, outfit.jacket.b * 0.8});
      cairo_set_line_width(cr, 5);
      cairo_stroke(cr);
    }
    // One dark pole line runs from under the arm back to (-45, 10), behind the rider.
    cairo_set_line_width(cr, 2.5);
    cairo_move_to(cr, 20, -14);
    cairo_line_to(cr, -45, 10);
    SetColour(cr, dark);
    cairo_stroke(cr);
    Limb(cr, 0, 0, 24, 18, 8, 52, 13, outfit.trousers);
    Limb(cr, -4, 2, 16, 24, 0, 56, 13, outfit.trousers);
    Limb(cr, 8, -28, 26, -8, 22, -14, 9, outfit.jacket);
  }
  // Body: leaning forward.
  cairo_save(cr);
  // The lean is 0.55 rad for skis and 0.1 rad for the board. Everything up to the restore is drawn
  // in this rotated frame, so the jacket, stripe, head, helmet and goggles tilt together.
  cairo_rotate(cr, snowboard ? 0.1 : 0.55);
  RoundedRectangle(cr, -12, -44, 26, 48, 11);
  SetColour(cr, outfit.jacket);
  cairo_fill_preserve(cr);
  SetColour(cr, dark, 0.6);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // A stripe across the jacket.
  cairo_rectangle(cr, -12, -26, 26, 5);
  SetColour(cr, palette::kSnow, 0.85);
  cairo_fill(cr);
  // Head with helmet and goggles.
  cairo_arc(cr, 2, -58, 13, 0, 2 * kPi);
  SetColour(cr, skin);
  cairo_fill(cr);
  // In cairo's y-down space, the arc from pi to 2 pi is the upper half circle; closing it gives
  // the helmet dome over the face.
  cairo_arc(cr, 2, -60, 14, kPi, 2 * kPi);
  cairo_close_path(cr);
  SetColour(cr, outfit.helmet);
  cairo_fill(cr);
  RoundedRectangle(cr, 2, -60, 15, 8, 3);
  SetColour(cr, {0.95, 0.65, 0.15});
  cairo_fill_preserve(cr);
  SetColour(cr, dark);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  // Restoring here returns to the unrotated frame, so the snow spray is laid out level behind the
  // rider.
  cairo_restore(cr);
  // Spray of snow behind.
  NOISE_SOURCE random(snowboard ? 5 : 6);
  for (int i = 0; i < 18; ++i) {
    // Each of the 18 dots takes its offset from the ranges given: up to 30 units further behind
    // and higher than (-50, 50), with radius 1.5 to 4.5 and opacity 0.6 to 1.
    cairo_arc(cr, -50 - random.Range(0, 30), 50 - random.Range(0, 30), random.Range(1.5f, 4.5f), 0, 2 * kPi);
    SetColour(cr, palette::kSnow, random.Range(0.6f, 1.0f));
    cairo_fill(cr);
  }
}

// ---- screens ------------------------------------------------------------

void WinterScene(cairo_t* cr, double w, double h, RGB sky_top, RGB sky_bottom, uint32_t seed) {
  // Layers are painted back to front, so each call covers the ones before it; at h = 480 the far
  // ridge's base is at 297.6 and the near one's at 345.6. The seed, seed + 1 and seed + 2 give
  // each layer its own shape.
  FillSky(cr, w, h, sky_top, sky_bottom);
  DrawMountains(cr, w, h * 0.62, h * 0.42, seed, {0.45, 0.52, 0.68}, true);
  DrawMountains(cr, w, h * 0.72, h * 0.25, seed + 1, {0.55, 0.62, 0.78}, true);
  DrawSnowField(cr, w, h * 0.70, h * 0.32);
  DrawPineRow(cr, w, h * 0.74, h * 0.14, seed + 2, 9);
}

SPRITE_BANK_DATA LoadingScreen(TITLE title, int course) {
  // One sky pair per course, row 0 for the plain loading screen; course must be 0 to 3.
  const RGB skies[4][2] = {{palette::kNight, palette::kHorizon},
                           {{0.20, 0.45, 0.80}, {0.80, 0.92, 1.00}},
                           {{0.10, 0.35, 0.55}, {0.60, 0.95, 1.00}},
                           {{0.25, 0.15, 0.40}, {0.98, 0.70, 0.50}}};
  // Course 0 is named "loading" and course 2 "loading2", matching the paths PictureBanks gives
  // them.
  const std::string name = course == 0 ? "loading" : "loading" + std::to_string(course);
  return OnePicture(kScreenWidth, kScreenHeight, name, [&](cairo_t* cr) {
    // Seeds step by 10 per course (course 2 uses 120), so every screen gets its own mountains and
    // pines; falling snow uses 7 + course.
    WinterScene(cr, kScreenWidth, kScreenHeight, skies[course][0], skies[course][1], 100 + course * 10);
    DrawFallingSnow(cr, kScreenWidth, kScreenHeight, 7 + course, 160);
    if (course == 0) {
      DrawTitleText(cr, TitleName(title), 320, 120, 84, palette::kIce);
    } else {
      // Course 1 reads text entry 80, the same entry MenuPictures puts under the first course
      // tile.
      DrawTitleText(cr, StringTableTexts(title)[79 + course], 320, 110, 52, palette::kIce);
    }
  });
}

// Four frames of a small rider bobbing along, each 32 x 32.
SPRITE_BANK_DATA LoadAnimation(TITLE title) {
  SPRITE_BANK_DATA bank;
  for (int frame = 0; frame < 4; ++frame) {
    CANVAS canvas(32, 32);
    cairo_t* cr = canvas.cr();
    // The vertical offset follows sin(frame * pi/2): frames 0 to 3 sit at y 17, 18.5, 17 and 15.5,
    // one full bob over the loop.
    cairo_translate(cr, 16, 17 + std::sin(frame * kPi / 2) * 1.5);
    cairo_scale(cr, -0.2, 0.2);  // heading left, the way it travels
    // The tilt follows the same sine, at most 0.08 rad either way.
    cairo_rotate(cr, 0.08 * std::sin(frame * kPi / 2));
    // The rider uses the snowboard drawing only for kPellorin.
    DrawRider(cr, kOutfits[frame % 5], title == TITLE::kPellorin);
    AddPicture(bank, canvas, "loadanim_" + std::to_string(frame));
  }
  return bank;
}

// Logo 1 is a night panel with a snowflake and two lines of text; any other number gives the
// winter scene with a large rider and the title name.
SPRITE_BANK_DATA Logo(TITLE title, int number) {
  return OnePicture(kScreenWidth, kScreenHeight, "logo" + std::to_string(number), [&](cairo_t* cr) {
    if (number == 1) {
      FillSky(cr, kScreenWidth, kScreenHeight, {0.02, 0.04, 0.10}, {0.08, 0.14, 0.30});
      DrawSnowflake(cr, 320, 190, 80, 0.95);
      DrawTitleText(cr, "VORREL", 320, 340, 64, palette::kIce);
      DrawPlainText(cr, "TECHNOLOGIES", 320, 380, 24, palette::kSnowShade);
    } else {
      WinterScene(cr, kScreenWidth, kScreenHeight, palette::kNight, palette::kHorizon, 300);
      DrawFallingSnow(cr, kScreenWidth, kScreenHeight, 301, 220);
      cairo_save(cr);
      cairo_translate(cr, 320, 300);
      // The rider is drawn 1.1 times its 100 x 130 box, hips at (320, 300); the restore keeps the
      // scale off the title text.
      cairo_scale(cr, 1.1, 1.1);
      DrawRider(cr, kOutfits[0], title == TITLE::kPellorin);
      cairo_restore(cr);
      DrawTitleText(cr, TitleName(title), 320, 150, 96, palette::kIce);
    }
  });
}

SPRITE_BANK_DATA MenuBackground() {
  return OnePicture(kScreenWidth, kScreenHeight, "menubkg", [](cairo_t* cr) {
    FillSky(cr, kScreenWidth, kScreenHeight, {0.03, 0.08, 0.22}, {0.22, 0.38, 0.62});
    DrawMountains(cr, kScreenWidth, 330, 190, 400, {0.30, 0.36, 0.52}, true);
    DrawMountains(cr, kScreenWidth, 380, 110, 401, {0.36, 0.42, 0.58}, true);
    // Dim snow at the foot, darker where the help bar sits.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 370, 0, 480);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.55, 0.64, 0.80);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.10, 0.16, 0.32);
    cairo_rectangle(cr, 0, 370, kScreenWidth, 110);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    // A fixed seed keeps the 26 faint flakes (opacity 0.15 to 0.4) in the same places on every
    // build, all above y 420.
    NOISE_SOURCE random(402);
    for (int i = 0; i < 26; ++i) {
      DrawSnowflake(cr, random.Range(0, kScreenWidth), random.Range(0, 420), random.Range(3.0f, 9.0f), random.Range(0.15f, 0.4f));
    }
    // Bands under the title and the help bar.
    cairo_rectangle(cr, 0, 52, kScreenWidth, 66);
    cairo_set_source_rgba(cr, 0, 0.02, 0.1, 0.35);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 418, kScreenWidth, 62);
    cairo_set_source_rgba(cr, 0, 0.02, 0.1, 0.45);
    cairo_fill(cr);
  });
}

SPRITE_BANK_DATA Trophy() {
  return OnePicture(200, 240, "trophy", [](cairo_t* cr) {
    // A horizontal gold gradient across the cup's width, 30 to 170, brightest 35% of the way in;
    // it is reused for the handles, the cup and the upper base.
    cairo_pattern_t* gold = cairo_pattern_create_linear(30, 0, 170, 0);
    cairo_pattern_add_color_stop_rgb(gold, 0, 0.75, 0.50, 0.08);
    cairo_pattern_add_color_stop_rgb(gold, 0.35, 1.00, 0.92, 0.55);
    cairo_pattern_add_color_stop_rgb(gold, 1, 0.70, 0.45, 0.05);
    // Handles.
    cairo_set_line_width(cr, 12);
    // The left handle is the arc from pi/2 to 3 pi/2, the left half circle round (40, 70). The
    // right handle at 251 runs negatively from pi/2 to -pi/2, through angle 0, giving the right
    // half.
    cairo_arc(cr, 40, 70, 26, kPi * 0.5, kPi * 1.5);
    cairo_set_source(cr, gold);
    cairo_stroke(cr);
    cairo_arc_negative(cr, 160, 70, 26, kPi * 0.5, -kPi * 0.5);
    cairo_stroke(cr);
    // Cup.
    cairo_move_to(cr, 36, 30);
    cairo_line_to(cr, 164, 30);
    // The bowl curves in to a stem 16 wide, from x 92 to 108 and y 148 to 180.
    cairo_curve_to(cr, 164, 110, 130, 140, 108, 148);
    cairo_line_to(cr, 108, 180);
    cairo_line_to(cr, 92, 180);
    cairo_line_to(cr, 92, 148);
    cairo_curve_to(cr, 70, 140, 36, 110, 36, 30);
    cairo_close_path(cr);
    cairo_set_source(cr, gold);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.45, 0.28, 0.02);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    // Base.
    RoundedRectangle(cr, 56, 180, 88, 22, 4);
    cairo_set_source(cr, gold);
    cairo_fill(cr);
    RoundedRectangle(cr, 44, 202, 112, 32, 5);
    cairo_set_source_rgb(cr, 0.20, 0.22, 0.35);
    cairo_fill(cr);
    // The pattern is released only after its last use, for the upper base; the snowflake emblem is
    // then drawn over the bowl.
    cairo_pattern_destroy(gold);
    DrawSnowflake(cr, 100, 78, 26, 0.9);
  });
}

SPRITE_BANK_DATA WinScreen() {
  return OnePicture(kScreenWidth, kScreenHeight, "winscrn", [](cairo_t* cr) {
    FillSky(cr, kScreenWidth, kScreenHeight, {0.01, 0.02, 0.10}, {0.16, 0.12, 0.40});
    NOISE_SOURCE random(500);
    // 120 stars, confined to the top 300 pixels of the sky.
    for (int i = 0; i < 120; ++i) {
      cairo_arc(cr, random.Range(0, kScreenWidth), random.Range(0, 300), random.Range(0.5f, 1.6f), 0, 2 * kPi);
      cairo_set_source_rgba(cr, 1, 1, 0.9, random.Range(0.4f, 1.0f));
      cairo_fill(cr);
    }
    DrawMountains(cr, kScreenWidth, 360, 170, 501, {0.25, 0.28, 0.45}, true);
    DrawSnowField(cr, kScreenWidth, 340, 140);
    // Winner's podium.
    for (int i = 0; i < 3; ++i) {
      // Steps at x 200, 280 and 360: the middle is tallest (top 330, 150 high, gold), the left
      // next (top 360) and the right lowest (top 375). Each is 78 wide, leaving a 2-pixel gap.
      const double x = 200 + i * 80, top = i == 1 ? 330 : (i == 0 ? 360 : 375);
      RoundedRectangle(cr, x, top, 78, 480 - top, 4);
      SetColour(cr, i == 1 ? palette::kGold : (i == 0 ? RGB{0.80, 0.82, 0.88} : RGB{0.80, 0.52, 0.30}));
      cairo_fill(cr);
    }
    DrawTitleText(cr, "CHAMPION", 320, 80, 64, palette::kGold);
  });
}

SPRITE_BANK_DATA Portrait(TITLE title, int character) {
  // Names run "skier_1" to "skier_5" or "snowbrd1" to "snowbrd5"; PictureBanks builds the matching
  // data paths with the same prefixes.
  const std::string name = title == TITLE::kKaltaro ? "skier_" : "snowbrd";
  return OnePicture(300, 400, name + std::to_string(character + 1), [&](cairo_t* cr) {
    RoundedRectangle(cr, 4, 4, 292, 392, 24);
    cairo_save(cr);
    // clip_preserve limits the sky, mountains and rider to the rounded card while keeping its
    // path.
    cairo_clip_preserve(cr);
    FillSky(cr, 300, 400, {0.20, 0.45, 0.80}, palette::kHorizon);
    DrawMountains(cr, 300, 300, 150, 600 + character, {0.50, 0.58, 0.74}, true);
    DrawSnowField(cr, 300, 290, 120);
    // The rider is drawn at twice its box size, hips at (150, 205), the centre of the upper card.
    cairo_translate(cr, 150, 205);
    cairo_scale(cr, 2.0, 2.0);
    DrawRider(cr, kOutfits[character], title == TITLE::kPellorin);
    cairo_restore(cr);
    cairo_set_line_width(cr, 6);
    SetColour(cr, palette::kSnow);
    cairo_stroke(cr);
    // Text entry 62 + character, the same name MenuPictures prints under the character's tile,
    // coloured with that character's jacket.
    DrawTitleText(cr, StringTableTexts(title)[62 + character], 150, 378, 34, kOutfits[character].jacket);
  });
}

// ---- menus --------------------------------------------------------------

void Frame(cairo_t* cr, double w, double h) {
  // A white rounded ring; the game tints it red or black.
  RoundedRectangle(cr, 3, 3, w - 6, h - 6, 12);
  cairo_set_line_width(cr, 6);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_stroke(cr);
}

void Tile(cairo_t* cr, double w, double h, RGB top, RGB bottom) {
  RoundedRectangle(cr, 4, 4, w - 8, h - 8, 10);
  // This clip is never restored here, so it limits everything drawn afterwards on that canvas
  // unless the caller saved the state first.
  cairo_clip(cr);
  FillSky(cr, w, h, top, bottom);
}

void SlalomIcon(cairo_t* cr) {
  DrawSnowField(cr, 160, 120, 90);
  for (int i = 0; i < 3; ++i) {
    // Three gates step down and to the right, 45 across and 25 down each; their flags alternate
    // blue, red, blue.
    const double x = 40 + i * 45, y = 70 + i * 25;
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, x, y + 50);
    cairo_line_to(cr, x, y);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.25);
    cairo_stroke(cr);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 22, y + 8);
    cairo_line_to(cr, x, y + 16);
    cairo_close_path(cr);
    SetColour(cr, i % 2 ? palette::kRed : RGB{0.15, 0.40, 0.90});
    cairo_fill(cr);
  }
}

void TokenIcon(cairo_t* cr) {
  // Five coins, each a radial gradient whose highlight is offset 6 up and left of its centre.
  const double positions[][2] = {{45, 50}, {110, 45}, {78, 92}, {40, 128}, {118, 120}};
  for (const auto& p : positions) {
    cairo_arc(cr, p[0], p[1], 20, 0, 2 * kPi);
    cairo_pattern_t* gold = cairo_pattern_create_radial(p[0] - 6, p[1] - 6, 2, p[0], p[1], 20);
    cairo_pattern_add_color_stop_rgb(gold, 0, 1, 0.97, 0.7);
    cairo_pattern_add_color_stop_rgb(gold, 1, 0.85, 0.60, 0.05);
    cairo_set_source(cr, gold);
    cairo_fill_preserve(cr);
    // Each coin's pattern is released after its fill; the rim is stroked in a solid brown.
    cairo_pattern_destroy(gold);
    cairo_set_source_rgb(cr, 0.55, 0.35, 0.02);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    DrawSnowflake(cr, p[0], p[1], 10, 0.9);
  }
}

void RaceIcon(cairo_t* cr) {
  // A stopwatch.
  cairo_arc(cr, 80, 105, 48, 0, 2 * kPi);
  SetColour(cr, palette::kSnow);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 8);
  SetColour(cr, {0.2, 0.22, 0.30});
  cairo_stroke(cr);
  // The crown takes the dark source set for the rim.
  RoundedRectangle(cr, 70, 40, 20, 14, 3);
  cairo_fill(cr);
  // Twelve ticks, one every 30 degrees, from radius 36 to 42. They are built as separate subpaths
  // and stroked in one call at width 3.
  for (int tick = 0; tick < 12; ++tick) {
    const double a = tick * kPi / 6;
    cairo_move_to(cr, 80 + std::sin(a) * 36, 105 - std::cos(a) * 36);
    cairo_line_to(cr, 80 + std::sin(a) * 42, 105 - std::cos(a) * 42);
  }
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  // The red hand points from the centre to (104, 84), up and to the right.
  cairo_move_to(cr, 80, 105);
  cairo_line_to(cr, 104, 84);
  SetColour(cr, palette::kRed);
  cairo_stroke(cr);
}

void LabelBand(cairo_t* cr, double w, double h, const std::string& label) {
  cairo_rectangle(cr, 0, h - 44, w, 44);
  cairo_set_source_rgba(cr, 0.02, 0.06, 0.18, 0.75);
  cairo_fill(cr);
  // Labels longer than 10 characters drop from size 20 to 17 to fit the 160-pixel tile.
  DrawPlainText(cr, label, w * 0.5, h - 16, label.size() > 10 ? 17 : 20, palette::kSnow, FACE::kBold);
}

SPRITE_BANK_DATA MenuPictures(TITLE title) {
  // Text entries used: 62 to 66 for character names, 73 to 75 for modes and 80 to 82 for courses.
  const std::vector<std::string> texts = StringTableTexts(title);
  SPRITE_BANK_DATA bank;
  const bool board = title == TITLE::kPellorin;
  // Each add draws at once inside the call, so the loop lambdas may capture c and m by reference.
  // Sprite indices follow the call order, and every PNG name gets the "menus_" prefix.
  auto add = [&](int w, int h, const std::string& name, const std::function<void(cairo_t*)>& draw) {
    CANVAS canvas(w, h);
    draw(canvas.cr());
    AddPicture(bank, canvas, "menus_" + name);
  };
  // 0: character frame, 1-5: characters.
  add(100, 150, "00_frame", [](cairo_t* cr) { Frame(cr, 100, 150); });
  for (int c = 0; c < 5; ++c) {
    // The cairo_save before Tile lets the restore lift Tile's clip and the rider's transform, so
    // the name is drawn unclipped in the normal frame.
    add(100, 150, "0" + std::to_string(c + 1) + "_character", [&](cairo_t* cr) {
      cairo_save(cr);
      Tile(cr, 100, 150, {0.25, 0.50, 0.85}, palette::kHorizon);
      DrawSnowField(cr, 100, 100, 50);
      cairo_translate(cr, 52, 80);
      cairo_scale(cr, 0.62, 0.62);
      DrawRider(cr, kOutfits[c], board);
      cairo_restore(cr);
      DrawPlainText(cr, texts[62 + c], 50, 140, 15, palette::kNight, FACE::kBold);
    });
  }
  // 6: mode frame, 7-9: slalom, token dash, race.
  add(160, 200, "06_frame", [](cairo_t* cr) { Frame(cr, 160, 200); });
  // The icon order matches the label entries 73, 74 and 75 read with the same m.
  const std::function<void(cairo_t*)> icons[3] = {SlalomIcon, TokenIcon, RaceIcon};
  for (int m = 0; m < 3; ++m) {
    add(160, 200, "0" + std::to_string(m + 7) + "_mode", [&](cairo_t* cr) {
      Tile(cr, 160, 200, {0.18, 0.40, 0.75}, palette::kHorizon);
      icons[m](cr);
      LabelBand(cr, 160, 200, texts[73 + m]);
    });
  }
  // 10: course frame, 11-13: courses.
  add(160, 200, "10_frame", [](cairo_t* cr) { Frame(cr, 160, 200); });
  const RGB course_skies[3][2] = {{{0.20, 0.45, 0.80}, {0.80, 0.92, 1.00}},
                                  {{0.10, 0.35, 0.55}, {0.60, 0.95, 1.00}},
                                  {{0.25, 0.15, 0.40}, {0.98, 0.70, 0.50}}};
  for (int c = 0; c < 3; ++c) {
    add(160, 200, std::to_string(c + 11) + "_course", [&](cairo_t* cr) {
      Tile(cr, 160, 200, course_skies[c][0], course_skies[c][1]);
      // Later courses get taller mountains (60, 85, 110) and fewer, shorter pines: 5, 4 and 3
      // pines, 30, 24 and 18 high.
      DrawMountains(cr, 160, 130, 60 + c * 25, 700 + c, {0.45, 0.52, 0.68}, true);
      DrawSnowField(cr, 160, 125, 80);
      DrawPineRow(cr, 160, 140, 30 - c * 6, 710 + c, 5 - c);
      LabelBand(cr, 160, 200, texts[80 + c]);
    });
  }
  return bank;
}

void KeyCap(cairo_t* cr, double w, double h, RGB colour, const std::string& label) {
  RoundedRectangle(cr, 2, 2, w - 4, h - 4, 7);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, h);
  // The top of the key is each channel raised by 0.3 and capped at 1; green {0.10, 0.55, 0.25}
  // gives {0.40, 0.85, 0.55}.
  cairo_pattern_add_color_stop_rgb(gradient, 0, std::min(1.0, colour.r + 0.3), std::min(1.0, colour.g + 0.3),
                                   std::min(1.0, colour.b + 0.3));
  cairo_pattern_add_color_stop_rgb(gradient, 1, colour.r, colour.g, colour.b);
  cairo_set_source(cr, gradient);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(gradient);
  cairo_set_line_width(cr, 2);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_stroke(cr);
  DrawPlainText(cr, label, w * 0.5, h * 0.5 + 6, 16, palette::kSnow, FACE::kBold);
}

SPRITE_BANK_DATA Buttons() {
  SPRITE_BANK_DATA bank;
  // Sprite 0 is the green "Enter" key and sprite 1 the red "Esc" key, each 56 x 30.
  CANVAS select(56, 30);
  KeyCap(select.cr(), 56, 30, {0.10, 0.55, 0.25}, "Enter");
  AddPicture(bank, select, "buttons_0_select");
  CANVAS back(56, 30);
  KeyCap(back.cr(), 56, 30, {0.70, 0.12, 0.15}, "Esc");
  AddPicture(bank, back, "buttons_1_back");
  return bank;
}

// ---- pick-ups -----------------------------------------------------------

void IconDisc(cairo_t* cr, RGB colour) {
  // A 22-radius disc centred in a 48 x 48 icon, its radial gradient lit from the upper left at
  // (18, 16).
  cairo_arc(cr, 24, 24, 22, 0, 2 * kPi);
  cairo_pattern_t* gradient = cairo_pattern_create_radial(18, 16, 2, 24, 24, 22);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 1, 1);
  cairo_pattern_add_color_stop_rgb(gradient, 1, colour.r, colour.g, colour.b);
  cairo_set_source(cr, gradient);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(gradient);
  cairo_set_line_width(cr, 2.5);
  SetColour(cr, palette::kNight);
  cairo_stroke(cr);
}

SPRITE_BANK_DATA Pickups() {
  SPRITE_BANK_DATA bank;
  auto add = [&](int w, int h, const std::string& name, const std::function<void(cairo_t*)>& draw) {
    CANVAS canvas(w, h);
    draw(canvas.cr());
    AddPicture(bank, canvas, "pickups_" + name);
  };
  // The numeric prefixes in the names follow the sprite indices: 0 boost, 1 grip, 2 magnet, 3
  // points, 4 the 128 x 16 bar.
  add(48, 48, "0_boost", [](cairo_t* cr) {
    IconDisc(cr, {0.95, 0.45, 0.05});
    cairo_move_to(cr, 28, 6);
    cairo_line_to(cr, 14, 27);
    cairo_line_to(cr, 23, 27);
    cairo_line_to(cr, 19, 42);
    cairo_line_to(cr, 34, 20);
    cairo_line_to(cr, 25, 20);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 0.95, 0.3);
    cairo_fill_preserve(cr);
    SetColour(cr, palette::kNight);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  });
  add(48, 48, "1_grip", [](cairo_t* cr) {
    IconDisc(cr, {0.15, 0.60, 0.30});
    // Three claw marks.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 4);
    // All three curves are built first and stroked in one call, in white at width 4.
    for (int i = 0; i < 3; ++i) {
      cairo_move_to(cr, 14 + i * 9, 12);
      cairo_curve_to(cr, 12 + i * 9, 22, 16 + i * 9, 30, 14 + i * 9, 37);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
  });
  add(48, 48, "2_magnet", [](cairo_t* cr) {
    IconDisc(cr, {0.20, 0.35, 0.85});
    cairo_set_line_width(cr, 8);
    // The negative arc from 0 to pi passes over the top, giving a horseshoe open at the bottom.
    // Its legs run down to y 32 and are capped with grey tips.
    cairo_arc_negative(cr, 24, 24, 10, 0, kPi);
    cairo_move_to(cr, 14, 24);
    cairo_line_to(cr, 14, 32);
    cairo_move_to(cr, 34, 24);
    cairo_line_to(cr, 34, 32);
    SetColour(cr, palette::kRed);
    cairo_stroke(cr);
    cairo_rectangle(cr, 10, 30, 8, 6);
    cairo_rectangle(cr, 30, 30, 8, 6);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.95);
    cairo_fill(cr);
  });
  add(48, 48, "3_points_up", [](cairo_t* cr) {
    IconDisc(cr, palette::kGold);
    cairo_move_to(cr, 24, 5);
    // Ten vertices every 36 degrees, alternating inner radius 8 and outer radius 19 round (24,
    // 26), trace a five-pointed star.
    for (int i = 1; i <= 10; ++i) {
      const double a = i * kPi / 5, r = i % 2 ? 8 : 19;
      cairo_line_to(cr, 24 + std::sin(a) * r, 26 - std::cos(a) * r);
    }
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 0.85);
    cairo_fill(cr);
    DrawPlainText(cr, "+50", 24, 32, 12, palette::kNight, FACE::kBold);
  });
  add(128, 16, "4_bar", [](cairo_t* cr) {
    RoundedRectangle(cr, 1, 1, 126, 14, 6);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 128, 0);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.30, 0.80, 1.00);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 1.00, 1.00, 1.00);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
  });
  return bank;
}

// ---- particles ----------------------------------------------------------

// A soft round puff of the colour, fading to nothing at its rim.
void Puff(cairo_t* cr, double size, RGB colour, double core_alpha, uint32_t seed) {
  // Seven radial blobs at random spots in the middle 30% of the square, each 22% to 36% of the
  // size in radius.
  NOISE_SOURCE random(seed);
  for (int i = 0; i < 7; ++i) {
    const double x = size * random.Range(0.35f, 0.65f), y = size * random.Range(0.35f, 0.65f);
    const double r = size * random.Range(0.22f, 0.36f);
    cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
    // Each blob's core carries half of core_alpha, so the puff is densest where blobs overlap and
    // fades to nothing at each blob's rim.
    cairo_pattern_add_color_stop_rgba(p, 0, colour.r, colour.g, colour.b, core_alpha * 0.5);
    cairo_pattern_add_color_stop_rgba(p, 1, colour.r, colour.g, colour.b, 0);
    cairo_set_source(cr, p);
    // paint fills the whole canvas with the pattern, and the zero-alpha outer stop limits each
    // blob's visible area to its radius.
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  }
}

void Glow(cairo_t* cr, double size, RGB colour) {
  // A white core turns to the colour at 0.8 opacity a quarter of the way out and fades to zero at
  // the edge of the square.
  cairo_pattern_t* p = cairo_pattern_create_radial(size / 2, size / 2, 0, size / 2, size / 2, size / 2);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(p, 0.25, colour.r, colour.g, colour.b, 0.8);
  cairo_pattern_add_color_stop_rgba(p, 1, colour.r, colour.g, colour.b, 0);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
}

// A ribbon picture: u runs across the track, v along it.
SPRITE_BANK_DATA Ribbon(const std::string& name, const std::vector<double>& lines, double line_width, RGB colour, double alpha,
                        bool glow) {
  return OnePicture(64, 64, name, [&](cairo_t* cr) {
    for (double centre : lines) {
      // Each line's centre is a fraction of the 64-pixel width. The ski trail at 0.3 and 0.7 with
      // width 0.16 gives centres 19.2 and 44.8 and a half-width of 10.24; glow widens the
      // half-width 1.6 times, e.g. 0.14 gives 14.336.
      const double c = centre * 64;
      const double half = line_width * 64 * (glow ? 1.6 : 1.0);
      cairo_pattern_t* p = cairo_pattern_create_linear(c - half, 0, c + half, 0);
      cairo_pattern_add_color_stop_rgba(p, 0, colour.r, colour.g, colour.b, 0);
      // A glowing ribbon peaks in white at its centre line and a plain one in its own colour; both
      // fade to transparent at their edges.
      cairo_pattern_add_color_stop_rgba(p, 0.5, glow ? 1 : colour.r, glow ? 1 : colour.g, glow ? 1 : colour.b, alpha);
      cairo_pattern_add_color_stop_rgba(p, 1, colour.r, colour.g, colour.b, 0);
      cairo_rectangle(cr, c - half, 0, 2 * half, 64);
      cairo_set_source(cr, p);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
    }
  });
}

SPRITE_BANK_DATA Fireworks() {
  SPRITE_BANK_DATA bank;
  CANVAS star(32, 32);
  Glow(star.cr(), 32, {1, 1, 1});
  cairo_set_line_width(star.cr(), 1.5);
  cairo_set_source_rgba(star.cr(), 1, 1, 1, 0.9);
  for (int i = 0; i < 4; ++i) {
    const double a = i * kPi / 4;
    cairo_move_to(star.cr(), 16 - std::cos(a) * 15, 16 - std::sin(a) * 15);
    cairo_line_to(star.cr(), 16 + std::cos(a) * 15, 16 + std::sin(a) * 15);
  }
  cairo_stroke(star.cr());
  AddPicture(bank, star, "firework_0");
  CANVAS ball(32, 32);
  Glow(ball.cr(), 32, {1, 1, 1});
  AddPicture(bank, ball, "firework_1");
  CANVAS flake(32, 32);
  DrawSnowflake(flake.cr(), 16, 16, 14, 1.0);
  AddPicture(bank, flake, "firework_2");
  return bank;
}

}  // namespace

std::map<std::string, SPRITE_BANK_DATA> PictureBanks(TITLE title, const std::string& png_folder) {
  // The tasks read this global while they run, so it must be set here, before the first task is
  // launched; each call replaces the folder of the previous one.
  g_png_folder = png_folder;
  const std::string prefix = title == TITLE::kKaltaro ? "screens/skier_" : "screens/snowbrd";
  const bool board = title == TITLE::kPellorin;
  // Each picture is painted on its own thread: together they are the
  // longest part of the data set's build.
  std::vector<std::pair<std::string, std::future<SPRITE_BANK_DATA>>> painting;
  // std::launch::async puts each picture on its own thread; the returned futures are kept in
  // launch order alongside their paths.
  auto paint = [&painting](const std::string& path, std::function<SPRITE_BANK_DATA()> picture) {
    painting.emplace_back(path, std::async(std::launch::async, std::move(picture)));
  };
  // The lambdas capture title and course by value, because they run on other threads after the
  // loop variable has moved on.
  paint("screens/loading.spr", [title] { return LoadingScreen(title, 0); });
  for (int course = 1; course <= 3; ++course)
    paint("screens/loading" + std::to_string(course) + ".spr", [title, course] { return LoadingScreen(title, course); });
  paint("screens/loadanim.spr", [title] { return LoadAnimation(title); });
  paint("screens/logo1.spr", [title] { return Logo(title, 1); });
  paint("screens/logo2.spr", [title] { return Logo(title, 2); });
  paint("screens/menubkg.spr", [] { return MenuBackground(); });
  paint("screens/trophy.spr", [] { return Trophy(); });
  paint("screens/winscrn.spr", [] { return WinScreen(); });
  for (int c = 0; c < 5; ++c) paint(prefix + std::to_string(c + 1) + ".spr", [title, c] { return Portrait(title, c); });
  paint("menus/buttons.spr", [] { return Buttons(); });
  paint("menus/menus.spr", [title] { return MenuPictures(title); });
  paint("pickups/pickups.spr", [] { return Pickups(); });
  paint("part/flare1.spr", [] {
    return OnePicture(64, 64, "flare1", [](cairo_t* cr) { Puff(cr, 64, {1.0, 0.30, 0.25}, 0.9, 801); });
  });
  paint("part/flare2.spr", [] {
    return OnePicture(64, 64, "flare2", [](cairo_t* cr) { Puff(cr, 64, {0.35, 1.0, 0.45}, 0.9, 802); });
  });
  paint("part/snow.spr", [] {
    return OnePicture(64, 64, "snow", [](cairo_t* cr) { Puff(cr, 64, palette::kSnow, 1.0, 803); });
  });
  paint("part/snowpart.spr", [] {
    return OnePicture(32, 32, "snowpart", [](cairo_t* cr) {
      Puff(cr, 32, palette::kSnow, 1.0, 804);
      DrawFallingSnow(cr, 32, 32, 805, 6);
    });
  });
  paint("part/trail.spr", [board] {
    // Board trails are one wide band (0.4) down the middle; ski trails are two narrow bands (0.16)
    // at 0.3 and 0.7.
    const std::vector<double> trail_lines = board ? std::vector<double>{0.5} : std::vector<double>{0.3, 0.7};
    return Ribbon("trail", trail_lines, board ? 0.4 : 0.16, {0.55, 0.68, 0.88}, 0.7, false);
  });
  paint("part/boost.spr", [] { return Ribbon("boost", {0.3, 0.7}, 0.14, {0.25, 0.75, 1.0}, 1.0, true); });
  paint("part/boostsb.spr", [] { return Ribbon("boostsb", {0.5}, 0.3, {1.0, 0.6, 0.15}, 1.0, true); });
  paint("part/firework.spr", [] { return Fireworks(); });
  std::map<std::string, SPRITE_BANK_DATA> banks;
  // Each get waits for its task to finish and rethrows any exception thrown while painting; the
  // map then holds the banks ordered by path.
  for (auto& [path, picture] : painting) banks[path] = picture.get();
  return banks;
}
