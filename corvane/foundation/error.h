#pragma once
// The system's one failure path: close every open file, format the message and
// throw it as a `const char*`. The program entry catches it and shuts down.
#include <cstdarg>

[[noreturn]] void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ErrorV(const char* format, va_list args);

// Discards the text: nothing is written anywhere.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The file system registers its close-all here, so this layer needs nothing above it.
using ErrorCloseAllFilesHook = void (*)();
void SetErrorCloseAllFilesHook(ErrorCloseAllFilesHook hook);

constexpr int kErrorMessageSize = 256;
