/*
 * Sets up graphics tests on the fake Direct3D. The constructor enters a temporary folder and
 * routes Direct3DCreate8 to a fake object with the given adapters, and the destructor shuts
 * graphics down and clears that route. Settings go in an ini file named after the test program,
 * with one section per video card. Start runs the engine's whole graphics start-up;
 * StartOpenGLWindow first clears the route so the OpenGL device is used.
 */
#include "tests/support/fake_graphics.h"

#include <fstream>

#include "corvane/foundation/file_path.h"
#include "corvane/foundation/settings.h"
#include "corvane/foundation/window.h"
#include "corvane/render/engine_startup.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/video_card.h"

FAKE_GRAPHICS::FAKE_GRAPHICS(std::vector<d3d8::AdapterConfig> adapters) {
  folder.Enter();
  // The lambda holds its own copy of adapters, so each Direct3DCreate8 call makes a new fake
  // object with the same adapters.
  d3d8::SetDirect3DCreate8Override([adapters](UINT) -> IDirect3D8* { return d3d8::CreateFakeDirect3D8(adapters); });
}

FAKE_GRAPHICS::~FAKE_GRAPHICS() {
  GraphicsShutdown();
  d3d8::SetDirect3DCreate8Override(nullptr);
}

std::string FAKE_GRAPHICS::SettingsFileName() {
  char name[kPathSize];
  SplitPath(ProgramFileName(), nullptr, nullptr, name, nullptr);
  return std::string(name) + ".ini";
}

void FAKE_GRAPHICS::WriteSettings(const std::string& text) const { folder.WriteText(SettingsFileName(), text); }

std::string FAKE_GRAPHICS::ReadSettings() const { return folder.ReadText(SettingsFileName()); }

std::string FAKE_GRAPHICS::CardSection(int adapter, const std::string& lines) {
  // For example, CardSection(1, "Active=1\n") gives "[Video Card (Adapter 1)]\nActive=1\n".
  return "[Video Card (Adapter " + std::to_string(adapter) + ")]\n" + lines;
}

void FAKE_GRAPHICS::UseSmallWindowIn(const std::filesystem::path& folder) {
  // This writes into the given folder, not a fixture's temporary one. Because the function is
  // static, the override it sets is not cleared by any FAKE_GRAPHICS destructor.
  std::ofstream(folder / SettingsFileName()) << CardSection(0, "Active=1\nFullScreen=0\nWidth=640\nHeight=480\n");
  d3d8::SetDirect3DCreate8Override(
      [](UINT) -> IDirect3D8* { return d3d8::CreateFakeDirect3D8({d3d8::FakeAdapter()}); });
}

void FAKE_GRAPHICS::OpenInterfaceAndWindow() {
  Direct3DInterface = Direct3DCreate8(D3D_SDK_VERSION);
  AppWindow = new APP_WINDOW;
}

VIDEO_CARD* FAKE_GRAPHICS::MakeCard(int adapter) {
  // The card goes into the global VideoCards table at its adapter's slot, and that slot's pointer
  // is returned.
  VideoCards[adapter] = new VIDEO_CARD(adapter);
  return VideoCards[adapter];
}

void FAKE_GRAPHICS::Start() { GraphicsInit(); }

VIDEO_CARD* FAKE_GRAPHICS::StartOpenGLWindow() {
  WriteSettings(CardSection(0, "Active=1\nFullScreen=0\nWidth=640\nHeight=480\n"));
  // With the override cleared, Direct3DCreate8 no longer returns the fake object.
  d3d8::SetDirect3DCreate8Override(nullptr);  // the OpenGL device
  Start();
  // This is whatever start-up left in slot 0: null when no card started.
  return VideoCards[0];
}

// The current interface size is saved before being set to 640x480, and the destructor puts it
// back.
INTERFACE_SIZE_SCOPE::INTERFACE_SIZE_SCOPE() : width_(InterfaceWidth), height_(InterfaceHeight) {
  InterfaceWidth = 640.0f;
  InterfaceHeight = 480.0f;
}

INTERFACE_SIZE_SCOPE::~INTERFACE_SIZE_SCOPE() {
  InterfaceWidth = width_;
  InterfaceHeight = height_;
}

d3d8::FakeDevice* FAKE_GRAPHICS::Fake(VIDEO_CARD* card) { return d3d8::AsFakeDevice(card->device); }
