#pragma once
// Stand-in for the Win32 message box, on SDL's message box: one text, one
// caption and an OK button, shown until the user closes it.
//
// On SDL's drivers that show nothing (SDL_VIDEODRIVER=offscreen or dummy, as
// tests run) and where no display answers, nothing is shown and the call
// returns at once: a box nobody can see would wait for ever.
#include <cstdint>

#include "platform/win32/windows_types.h"

constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_ICONERROR = 0x00000010u;
constexpr int32_t IDOK = 1;

// IDOK once the user closed the box; 0 when none was shown.
int32_t MessageBox(HWND window, const char* text, const char* caption, UINT type);

namespace platform {

// Tests see the boxes here in place of the screen; null restores SDL's.
using MessageBoxOverride = int32_t (*)(const char* text, const char* caption);
void SetMessageBoxOverrideForTests(MessageBoxOverride handler);

}  // namespace platform
