#pragma once
// Every DirectSound result of the engine passes through DSoundCheck: any
// non-zero result, success codes included, ends the program with a readable text.
#include "platform/win32/windows_types.h"

void DSoundCheck(HRESULT result);

// The readable text of a DirectSound result, or null when it has none.
const char* DSoundResultText(HRESULT result);
