#pragma once
// Stand-ins for the few system services the engine start-up asks for: COM
// initialisation, the operating-system version and the program's module
// handle.
#include "platform/win32/windows_types.h"

// Nothing to initialise on Linux; always S_OK.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// The version word: major version in the low byte, minor in the next, build
// in the high word with the top bit clear for the NT family. Linux reports
// itself as an NT-family system of version 5.1.
DWORD GetVersion();

// Only the program's own module (null) is known; its handle is never null.
HINSTANCE GetModuleHandleA(const char* module_name);
