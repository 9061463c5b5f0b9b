// The settings file (".ini", named after the program): every section the
// engine reads, read and then written back over the same file; then the
// graphics start-up on it, as the programs run it, which reads each display
// adapter's section and chooses the adapter's mode from its values (on the
// recording fake device: a 1024 x 768 display, and a 640 x 480 one smaller
// than the default window).
#include <string>

#include "corvane/foundation/file_path.h"
#include "corvane/foundation/settings.h"
#include "tests/support/fake_graphics.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  return {
      BytesOf("[Video Card (Adapter 0)]\r\nActive=1\r\nFullScreen=0\r\nWidth=640\r\nHeight=480\r\n"
              "BitsPerPixel=32\r\nGamma=1.200000\r\nLockWindowFrameRate=25.000000\r\n"),
      BytesOf("; a comment\n[Graphics]\n[System]\nkey = value\n\n[Video Card (Adapter 1)]\nShadowsOn=0\n"
              "AntiAlias=1\nForceSoftwareTNL=1\n"),
      BytesOf("[Video Card (Adapter 1)]\nActive=1\nFullScreen=0\nWidth=800\nHeight=600\nBitsPerPixel=16\n"
              "[Video Card (Adapter 0)]\nActive=1\nFullScreen=1\nWidth=1024\nHeight=768\nBitsPerPixel=32\n"),
      BytesOf(""),
  };
}

namespace {

void ReadEverySection(const uint8_t* data, size_t size) {
  FuzzWriteFile(FAKE_GRAPHICS::SettingsFileName(), data, size);
  for (const char* section : {"Video Card (Adapter 0)", "Video Card (Adapter 1)"}) {
    VIDEO_SETTINGS settings(section);  // loads now, saves when it goes
  }
  GRAPHICS_SETTINGS graphics;
  graphics.ReadInt("Width", 0);
}

void StartGraphics(const uint8_t* data, size_t size) {
  FAKE_GRAPHICS graphics({d3d8::FakeAdapter(), d3d8::StandardAdapter(640, 480)});
  FuzzWriteFile(FAKE_GRAPHICS::SettingsFileName(), data, size);
  graphics.Start();
}

}  // namespace

void FuzzInput(const uint8_t* data, size_t size) {
  ReadEverySection(data, size);
  StartGraphics(data, size);
}
