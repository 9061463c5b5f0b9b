// The settings file (".ini", named after the program): every section the
// engine reads, read and then written back over the same file.
#include <string>

#include "corvane/foundation/file_path.h"
#include "corvane/foundation/settings.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  return {
      BytesOf("[Video Card (Adapter 0)]\r\nActive=1\r\nFullScreen=0\r\nWidth=640\r\nHeight=480\r\n"
              "BitsPerPixel=32\r\nGamma=1.200000\r\nLockWindowFrameRate=25.000000\r\n"),
      BytesOf("; a comment\n[Graphics]\n[System]\nkey = value\n\n[Video Card (Adapter 1)]\nShadowsOn=0\n"
              "AntiAlias=1\nForceSoftwareTNL=1\n"),
      BytesOf(""),
  };
}

void FuzzInput(const uint8_t* data, size_t size) {
  char program[kPathSize];
  SplitPath(ProgramFileName(), nullptr, nullptr, program, nullptr);
  FuzzWriteFile(std::string(program) + ".ini", data, size);
  for (const char* section : {"Video Card (Adapter 0)", "Video Card (Adapter 1)"}) {
    VIDEO_SETTINGS settings(section);  // loads now, saves when it goes
  }
  GRAPHICS_SETTINGS graphics;
  graphics.ReadInt("Width", 0);
}
