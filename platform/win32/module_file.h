#pragma once
// Stand-in for GetModuleFileName: the full path of the running program file.
#include "platform/win32/windows_types.h"

// Only the program's own module (null) is known. Copies the path, cut to
// size - 1 characters, and returns the characters copied (0 on failure).
DWORD GetModuleFileName(HINSTANCE module, char* out, DWORD size);
