#pragma once
// Text printing of the menus, through one place so that a test can record
// every text a frame shows.
#include <cstdint>
#include <string>

#include "corvane/foundation/rect2d.h"
#include "corvane/foundation/vector.h"

class FONT;

// Called with each printed text (before it is drawn) while installed.
using MENU_TEXT_CAPTURE = void (*)(const char* text);
void SetMenuTextCapture(MENU_TEXT_CAPTURE capture);

void MenuPrint(FONT* font, const VECTOR2& position, const char* text, int32_t layer, uint8_t flags,
               uint32_t colour, float scale, float angle = 0.0f);
void MenuPrintWrapped(FONT* font, const RECT2D& rect, const char* text, int32_t layer, uint8_t flags,
                      uint32_t colour, float scale);
// The string-table text, "" for an id the table lacks.
const char* MenuString(int32_t id);
// A string-table text that takes one text argument: its first "%s" becomes
// the argument; every other character, any other "%" included, stays as it
// is (the table is a data file, never a format of its own).
void FillTextArgument(const char* text, const char* argument, char* out, int32_t size);
// The win title of a number of won courses (0..3).
const char* WinTitle(int32_t wins);

// Colours with the transition fade in their alpha.
uint32_t FadeAlpha(float fade);
inline uint32_t FadeColour(float fade, uint32_t rgb) { return (FadeAlpha(fade) << 24) | (rgb & 0xFFFFFFu); }
