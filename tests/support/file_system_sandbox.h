#pragma once
// Runs a test inside a fresh temporary folder with the global file system
// reset: no open files, no callback, and "." as the only search path. Every
// test that reads or writes engine files builds one of these first.
#include "tests/support/temp_folder.h"

class FILE_SYSTEM_SANDBOX {
 public:
  explicit FILE_SYSTEM_SANDBOX(bool add_current_folder = true);
  ~FILE_SYSTEM_SANDBOX();
  FILE_SYSTEM_SANDBOX(const FILE_SYSTEM_SANDBOX&) = delete;
  FILE_SYSTEM_SANDBOX& operator=(const FILE_SYSTEM_SANDBOX&) = delete;

  TEMP_FOLDER folder;

 private:
  static void Reset();
};
