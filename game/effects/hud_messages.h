#pragma once
// The race's animated texts: each waits, holds, moves from a start point to
// an end point while its scale changes, stays for a final time and goes. An
// item may carry an arrival callback, a number added to a counter of the race
// after a delay, so that the counter changes as the text reaches it. Items
// belong to owners; a new item hurries its owner's older items along.
//
// Callers keep items by handle, never by pointer: an item that has run out
// is freed, and a handle to it then names nothing.
#include <cstdint>

class FONT;

using HUD_MESSAGE_HANDLE = uint32_t;
constexpr HUD_MESSAGE_HANDLE kNoHudMessage = 0;

class HUD_MESSAGES {
 public:
  struct ITEM {
    uint32_t owner;
    char* text;
    float delay, hold, move_time, final_time;
    float x, y;
    float velocity_x, velocity_y;
    float scale, scale_velocity;
    uint32_t colour;
    FONT* font;
    uint8_t callback_pending;
    float callback_delay;
    int32_t* int_target;
    float* float_target;
    int32_t int_value;
    float float_value;
    HUD_MESSAGE_HANDLE handle;
    ITEM* next;
  };

  // A still item at (x, y), scale 2, shown for `time` seconds.
  static HUD_MESSAGE_HANDLE Add(const char* text, float time, uint32_t owner, FONT* font, uint32_t colour, float x,
                                float y);
  static HUD_MESSAGE_HANDLE AddMoving(int32_t start_x, int32_t start_y, int32_t end_x, int32_t end_y,
                                      float start_scale, float end_scale, const char* text, float delay, float hold,
                                      float move_time, float final_time, uint32_t owner, FONT* font,
                                      uint32_t colour);
  // Each does nothing for a handle whose item is gone.
  static void SetIntCallback(HUD_MESSAGE_HANDLE item, int32_t* target, int32_t value, float delay);
  static void SetFloatCallback(HUD_MESSAGE_HANDLE item, float* target, float value, float delay);
  static void SetText(HUD_MESSAGE_HANDLE item, const char* text);
  static void SetHold(HUD_MESSAGE_HANDLE item, float hold);

  static void CutShort(uint32_t owner);
  static void Update(float dt);
  static void Draw();
  // Applies every pending callback at once; the items run out as usual.
  static void Clear();
  static void FreeAll();

  // The live item of a handle, or null.
  static ITEM* Find(HUD_MESSAGE_HANDLE item);
  static ITEM* First();
};

// One text the race prints on its HUD: every HUD text goes through HudPrint,
// which hands it to the font (and, in tests, to a capture).
struct HUD_PRINT {
  FONT* font;
  float x, y;
  const char* text;
  int32_t layer;
  uint8_t flags;
  uint32_t colour;
  float scale_x, scale_y;
};
void HudPrint(const HUD_PRINT& print);
// Text of the string table by id, printed the same way.
void HudPrintStringId(FONT* font, float x, float y, int32_t id, int32_t layer, uint8_t flags, uint32_t colour,
                      float scale_x, float scale_y);
// Test seam: every HUD print is also handed to the capture (null: none).
using HUD_PRINT_CAPTURE = void (*)(const HUD_PRINT& print);
void SetHudPrintCapture(HUD_PRINT_CAPTURE capture);
