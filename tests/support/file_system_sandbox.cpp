/*
 * Enters the temporary folder, then resets the global file system on entry and again on exit, so
 * no open file, search path or callback carries over between tests.
 */
#include "tests/support/file_system_sandbox.h"

#include "corvane/foundation/file_system.h"

FILE_SYSTEM_SANDBOX::FILE_SYSTEM_SANDBOX(bool add_current_folder) {
  folder.Enter();
  Reset();
  if (add_current_folder) FileSystem().AddPath(".");
}

FILE_SYSTEM_SANDBOX::~FILE_SYSTEM_SANDBOX() { Reset(); }

void FILE_SYSTEM_SANDBOX::Reset() {
  FILE_SYSTEM& file_system = FileSystem();
  InstallFileSystemErrorHook();
  file_system.CloseAll();
  file_system.ClearPaths();
  file_system.SetErrorCallback(nullptr);
}
