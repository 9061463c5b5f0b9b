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

// A moving item, described field by field:
//   HUD_MOVE().Text("+3 SECONDS").From(320, 166).To(460, 64).Scales(1.0f, 0.5f)
//       .Delay(0.75f).Hold(0.5f).MoveTime(0.5f).FinalTime(0.1f).Owner(985).Font(font).Colour(colour)
// A field left out keeps its value here: no text, at (0, 0), scale 1, every
// time 0, owner 0, the global font, colour 0.
struct HUD_MOVE {
  const char* text = "";
  int32_t start_x = 0, start_y = 0, end_x = 0, end_y = 0;
  float start_scale = 1.0f, end_scale = 1.0f;
  // The phases, in seconds, in the order they run.
  float delay = 0.0f, hold = 0.0f, move_time = 0.0f, final_time = 0.0f;
  uint32_t owner = 0;
  FONT* font = nullptr;
  uint32_t colour = 0;

  HUD_MOVE& Text(const char* value) { text = value; return *this; }
  HUD_MOVE& From(int32_t x, int32_t y) { start_x = x; start_y = y; return *this; }
  HUD_MOVE& To(int32_t x, int32_t y) { end_x = x; end_y = y; return *this; }
  // From and to the same point: the item moves only in scale.
  HUD_MOVE& At(int32_t x, int32_t y) { return From(x, y).To(x, y); }
  HUD_MOVE& Scales(float start, float end) { start_scale = start; end_scale = end; return *this; }
  HUD_MOVE& Delay(float seconds) { delay = seconds; return *this; }
  HUD_MOVE& Hold(float seconds) { hold = seconds; return *this; }
  HUD_MOVE& MoveTime(float seconds) { move_time = seconds; return *this; }
  HUD_MOVE& FinalTime(float seconds) { final_time = seconds; return *this; }
  HUD_MOVE& Owner(uint32_t value) { owner = value; return *this; }
  HUD_MOVE& Font(FONT* value) { font = value; return *this; }
  HUD_MOVE& Colour(uint32_t value) { colour = value; return *this; }
};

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
  static HUD_MESSAGE_HANDLE AddMoving(const HUD_MOVE& move);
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
