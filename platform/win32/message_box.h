#pragma once
// Stand-in for the Win32 message box, on SDL's message box: one text, one
// caption and an OK button, shown until the user closes it.
//
// On SDL's drivers that show nothing (SDL_VIDEODRIVER=offscreen or dummy, as
// tests run) and where no display answers, nothing is shown and the call
// returns at once: a box nobody can see would wait for ever.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32/windows_types.h"

constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_ICONERROR = 0x00000010u;
constexpr int32_t IDOK = 1;

// IDOK once the user closed the box; 0 when none was shown. The text is
// shown wrapped (WrapMessageBoxText): every word of it fits the box.
int32_t MessageBox(HWND window, const char* text, const char* caption, UINT type);

namespace platform {

// The longest line the box shows whole, in characters of its font.
constexpr size_t kMessageBoxColumns = 60;
// The text with its spaces turned into line breaks where a line would pass
// the given number of characters; a longer word is cut into lines (after a
// folder separator where there is one). Line breaks of its own stay.
std::string WrapMessageBoxText(const char* text, size_t columns);

// Tests see the boxes here in place of the screen; null restores SDL's.
using MessageBoxOverride = int32_t (*)(const char* text, const char* caption);
void SetMessageBoxOverrideForTests(MessageBoxOverride handler);

}  // namespace platform
