#pragma once
// Graphics on the recording fake device, for tests of the engine above it: a
// temporary current folder for the settings file, the fake Direct3D object
// behind Direct3DCreate8, and everything shut down again at the end.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d8/fake_d3d8.h"
#include "tests/support/temp_folder.h"

class VIDEO_CARD;

class FAKE_GRAPHICS {
 public:
  explicit FAKE_GRAPHICS(std::vector<d3d8::AdapterConfig> adapters = {d3d8::FakeAdapter()});
  // Graphics shut-down (safe after a partial start) and the override removed.
  ~FAKE_GRAPHICS();
  FAKE_GRAPHICS(const FAKE_GRAPHICS&) = delete;
  FAKE_GRAPHICS& operator=(const FAKE_GRAPHICS&) = delete;

  // The settings file, named after the test program, in the current folder.
  static std::string SettingsFileName();
  void WriteSettings(const std::string& text) const;
  std::string ReadSettings() const;
  // A section "Video Card (Adapter n)" with these lines ("Key=Value\n"...).
  static std::string CardSection(int adapter, const std::string& lines);
  // What a test of the whole program on the recording device sets up: the
  // settings file in its data folder asks for one 640x480 window (clearing
  // the fake device's frame is most of its work), and Direct3DCreate8 makes
  // the fake Direct3D object until the test sets the override back to null.
  static void UseSmallWindowIn(const std::filesystem::path& folder);

  // The Direct3D interface and the window, without any card: for tests that
  // build cards themselves (stored in the card table by adapter).
  void OpenInterfaceAndWindow();
  VIDEO_CARD* MakeCard(int adapter);
  // The whole graphics start-up.
  void Start();
  // The whole graphics start-up on the OpenGL device, with one 640x480
  // window: its card, or null when none started.
  VIDEO_CARD* StartOpenGLWindow();

  static d3d8::FakeDevice* Fake(VIDEO_CARD* card);

  TEMP_FOLDER folder;
};

// The interface space at 640x480, so that interface units are the small
// window's pixels, for as long as this lives; the earlier size comes back.
class INTERFACE_SIZE_SCOPE {
 public:
  INTERFACE_SIZE_SCOPE();
  ~INTERFACE_SIZE_SCOPE();
  INTERFACE_SIZE_SCOPE(const INTERFACE_SIZE_SCOPE&) = delete;
  INTERFACE_SIZE_SCOPE& operator=(const INTERFACE_SIZE_SCOPE&) = delete;

 private:
  float width_, height_;
};
