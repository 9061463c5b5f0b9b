#include "corvane/foundation/error.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/win32/threads.h"

namespace {

std::atomic<ErrorCloseAllFilesHook> g_close_all_files{nullptr};

// One buffer per thread: an error raised on a worker thread never overwrites
// the text the main thread is about to catch. The thrown pointer stays valid
// until the throwing thread ends; thread code copies it before handing it on.
thread_local char t_message[kErrorMessageSize];
thread_local const ERROR_FILE_SCOPE* t_file_scope = nullptr;

void CloseFilesOnMainThread() {
  // Open files belong to the main thread; an error on another thread is
  // handed to the main thread, which closes them when it raises it again.
  if (platform::IsMainThread()) {
    if (ErrorCloseAllFilesHook close_all = g_close_all_files.load()) close_all();
  }
}

// Ends the message with the file's name unless it names it already; the
// message is cut first, so the name is never what the size cuts off.
void NameTheFile(char* message, size_t size, const char* file) {
  if (!file || !file[0] || !message[0] || std::strstr(message, file)) return;
  size_t length = std::strlen(message);
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r')) message[--length] = '\0';
  char suffix[kErrorMessageSize];
  const int suffix_length = std::snprintf(suffix, sizeof suffix, " (in %s)", file);
  if (suffix_length <= 0 || static_cast<size_t>(suffix_length) >= size) return;
  if (length + static_cast<size_t>(suffix_length) >= size) length = size - 1 - static_cast<size_t>(suffix_length);
  std::memcpy(message + length, suffix, static_cast<size_t>(suffix_length) + 1);
}

}  // namespace

void SetErrorCloseAllFilesHook(ErrorCloseAllFilesHook hook) { g_close_all_files.store(hook); }

ERROR_FILE_SCOPE::ERROR_FILE_SCOPE(const char* file_name) : outer_(t_file_scope) {
  std::snprintf(name_, sizeof name_, "%s", file_name ? file_name : "");
  t_file_scope = this;
}

ERROR_FILE_SCOPE::~ERROR_FILE_SCOPE() { t_file_scope = outer_; }

const char* ErrorFileInScope() { return t_file_scope ? t_file_scope->name_ : nullptr; }

void ErrorV(const char* format, va_list args) {
  CloseFilesOnMainThread();
  std::vsnprintf(t_message, sizeof(t_message), format, args);
  NameTheFile(t_message, sizeof(t_message), ErrorFileInScope());
  throw static_cast<const char*>(t_message);
}

void ErrorAsItStands(const char* text) {
  CloseFilesOnMainThread();
  std::snprintf(t_message, sizeof(t_message), "%s", text ? text : "");
  throw static_cast<const char*>(t_message);
}

void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ErrorV(format, args);
}

void DebugPrint(const char*, ...) {}
