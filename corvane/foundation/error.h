#pragma once
// The system's one failure path: close every open file, format the message and
// throw it as a `const char*`. The program entry catches it and shuts down.
#include <cstdarg>

constexpr int kErrorMessageSize = 256;

[[noreturn]] void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ErrorV(const char* format, va_list args);

// Raises a text that is already a whole message (one handed on from another
// thread) as it stands: no file scope of this thread is added to it.
[[noreturn]] void ErrorAsItStands(const char* text);

// While a file is read, every fatal error raised on this thread names it: a
// message that does not hold the file's name already ends in " (in NAME)",
// cut so that the name always fits. Scopes nest; the innermost names the
// file. The player's own quit (an empty message) is left alone.
class ERROR_FILE_SCOPE {
 public:
  explicit ERROR_FILE_SCOPE(const char* file_name);
  ~ERROR_FILE_SCOPE();
  ERROR_FILE_SCOPE(const ERROR_FILE_SCOPE&) = delete;
  ERROR_FILE_SCOPE& operator=(const ERROR_FILE_SCOPE&) = delete;

 private:
  const ERROR_FILE_SCOPE* outer_;
  char name_[kErrorMessageSize - 32];
  friend const char* ErrorFileInScope();
};
// The file the innermost scope of this thread names, or null.
const char* ErrorFileInScope();

// Discards the text: nothing is written anywhere.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The file system registers its close-all here, so this layer needs nothing above it.
using ErrorCloseAllFilesHook = void (*)();
void SetErrorCloseAllFilesHook(ErrorCloseAllFilesHook hook);

