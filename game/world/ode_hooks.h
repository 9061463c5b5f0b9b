#pragma once
// The physics library's start-up and shut-down, and the hooks that route its
// fatal reports into the engine's error path and its memory into the tracked
// allocator. The library is started once at program start-up and closed once
// at exit: closing it twice aborts inside the library.
#include <cstdarg>
#include <cstddef>

// Starts the library for the calling (main) thread and installs the hooks.
// A second call does nothing.
void OdeStartup();
// Closes the library; only the first call after a start-up does anything.
void OdeShutdown();
bool OdeStarted();

// Formats "ODE Error %d: " and the library's message (each part bounded) and
// ends through Error. Installed for errors and debug reports: after either
// the library would exit or abort, so the handler must not return.
[[noreturn]] void OdeErrorHandler(int error_number, const char* format, va_list args);
// Installed for the library's informational messages, which are ignored.
void OdeNullHandler(int error_number, const char* format, va_list args);

void* OdeAlloc(size_t size);
void* OdeRealloc(void* block, size_t old_size, size_t new_size);
void OdeFree(void* block, size_t size);
