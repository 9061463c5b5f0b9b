#include "corvane/foundation/error.h"

#include <atomic>
#include <cstdio>

#include "platform/win32/threads.h"

namespace {

std::atomic<ErrorCloseAllFilesHook> g_close_all_files{nullptr};

// One buffer per thread: an error raised on a worker thread never overwrites
// the text the main thread is about to catch. The thrown pointer stays valid
// until the throwing thread ends; thread code copies it before handing it on.
thread_local char t_message[kErrorMessageSize];

}  // namespace

void SetErrorCloseAllFilesHook(ErrorCloseAllFilesHook hook) { g_close_all_files.store(hook); }

void ErrorV(const char* format, va_list args) {
  // Open files belong to the main thread; an error on another thread is
  // handed to the main thread, which closes them when it raises it again.
  if (platform::IsMainThread()) {
    if (ErrorCloseAllFilesHook close_all = g_close_all_files.load()) close_all();
  }
  std::vsnprintf(t_message, sizeof(t_message), format, args);
  throw static_cast<const char*>(t_message);
}

void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ErrorV(format, args);
}

void DebugPrint(const char*, ...) {}
