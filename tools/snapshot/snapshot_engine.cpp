/*
 * Brings the engine up for a single picture and takes it down again. The constructor leaves
 * SDL_VIDEODRIVER set to offscreen if it was unset, makes a temporary folder and moves into it,
 * and writes the settings file there. It then makes "." the only search path and starts the
 * graphics. AddFile copies inputs into that folder. BeginFrame, then drawing, then EndFrame is the
 * order for one frame, and ReadFrame alone serves frames whose scene is begun and ended elsewhere.
 * Shutdown serves both the destructor and a failed constructor.
 */
#include "tools/snapshot/snapshot_engine.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "corvane/foundation/file_path.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/settings.h"
#include "corvane/render/current_view.h"
#include "corvane/render/engine_startup.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/video_card.h"
#include "platform/d3d8/pixel_formats.h"

namespace {

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

// The settings file the engine reads at start-up, named after the program.
void WriteSettings(uint32_t width, uint32_t height) {
  char name[kPathSize];
  // Only the program's base name is kept, so the file is written as that name plus ".ini" in the
  // current folder.
  SplitPath(ProgramFileName(), nullptr, nullptr, name, nullptr);
  std::ofstream settings(std::string(name) + ".ini");
  settings << "[Video Card (Adapter 0)]\nActive=1\nFullScreen=0\nWidth=" << width << "\nHeight=" << height << "\n";
}

void Check(HRESULT result, const char* what) {
  // Throws a std::string, which main reports as it stands.
  if (FAILED(result)) throw std::string("snapshot: ") + what + " failed";
}

}  // namespace

SNAPSHOT_ENGINE::SNAPSHOT_ENGINE(uint32_t width, uint32_t height) : width_(width), height_(height) {
  // The last argument 0 keeps any SDL_VIDEODRIVER the caller already set.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  previous_folder_ = std::filesystem::current_path().string();
  std::string pattern = (std::filesystem::temp_directory_path() / "snapshot.XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place in the string's own buffer.
  if (!mkdtemp(pattern.data())) throw std::string("snapshot: cannot make a working folder");
  folder_ = pattern;
  try {
    // Changing folder first puts the settings file and the engine's "." search path in the working
    // folder.
    std::filesystem::current_path(folder_);
    WriteSettings(width, height);
    InterfaceWidth = float(width);
    InterfaceHeight = float(height);
    // This is set before GraphicsInit, so a failure in start-up or in the card lookup still makes
    // Shutdown call GraphicsShutdown.
    started_ = true;
    FileSystem().ClearPaths();
    FileSystem().AddPath(".");
    GraphicsInit();
    card_ = FirstVideoCard();
    if (!card_ || !card_->device) throw std::string("snapshot: no video card");
  } catch (...) {
    // The destructor does not run for a constructor that throws, so cleanup happens here before
    // rethrowing.
    Shutdown();
    throw;
  }
}

SNAPSHOT_ENGINE::~SNAPSHOT_ENGINE() { Shutdown(); }

void SNAPSHOT_ENGINE::Shutdown() {
  if (started_) {
    // Resetting the shared view state leaves no pointer to the card that is being shut down.
    CurrentViewState = CURRENT_VIEW_STATE();
    GraphicsShutdown();
    FileSystem().ClearPaths();
    started_ = false;
  }
  // The error_code overloads keep Shutdown from throwing, since the destructor calls it too.
  std::error_code ignored;
  std::filesystem::current_path(previous_folder_, ignored);
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  // Clearing the folder name makes a second call to Shutdown skip the removal.
  folder_.clear();
}

std::string SNAPSHOT_ENGINE::AddFile(const std::string& path) {
  // The current folder is now the working folder, so relative inputs resolve against the starting
  // folder instead.
  const std::filesystem::path source = std::filesystem::absolute(std::filesystem::path(previous_folder_) / path);
  const std::string name = source.filename().string();
  std::error_code error;
  // "data/font.spr" is stored as FONT.SPR, and the original-case "font.spr" is returned.
  std::filesystem::copy_file(source, std::filesystem::path(folder_) / UpperCase(name),
                             std::filesystem::copy_options::overwrite_existing, error);
  // Adding a literal to a std::string makes a std::string, so this reaches main's std::string
  // handler.
  if (error) throw "snapshot: cannot read " + path;
  return name;
}

void SNAPSHOT_ENGINE::BeginFrame(uint32_t clear_colour) {
  IDirect3DDevice8* device = card_->device;
  // The depth buffer is cleared to 1.0, the far end.
  Check(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear_colour, 1.0f, 0), "Clear");
  Check(device->BeginScene(), "BeginScene");
  CurrentViewState = CURRENT_VIEW_STATE();
  CurrentViewState.card = card_;  // interface units are pixels
  // The primitive buffer is emptied so that nothing queued before this frame is drawn into it.
  PRIM_BUFFER::Reset(card_);
}

SNAPSHOT_IMAGE SNAPSHOT_ENGINE::EndFrame() {
  IDirect3DDevice8* device = card_->device;
  // Buffered primitives are flushed before EndScene so they are in the back buffer when it is
  // read.
  PRIM_BUFFER::Flush(card_);
  Check(device->EndScene(), "EndScene");
  return ReadFrame();
}

SNAPSHOT_IMAGE SNAPSHOT_ENGINE::ReadFrame() {
  IDirect3DSurface8* back_buffer = nullptr;
  Check(card_->device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), "GetBackBuffer");
  D3DSURFACE_DESC desc{};
  back_buffer->GetDesc(&desc);
  D3DLOCKED_RECT locked{};
  // The surface is released before throwing so that its reference does not leak.
  if (FAILED(back_buffer->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    back_buffer->Release();
    throw std::string("snapshot: cannot read the back buffer");
  }
  SNAPSHOT_IMAGE image;
  image.width = desc.Width;
  image.height = desc.Height;
  image.pixels.resize(size_t(desc.Width) * desc.Height);
  // The format's bytes per pixel step along a row, while Pitch steps between rows because it can
  // be wider than width times bytes.
  const UINT bytes = d3d8::FormatBytesPerPixel(desc.Format);
  for (UINT y = 0; y < desc.Height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
    for (UINT x = 0; x < desc.Width; ++x) {
      // The back buffer has no alpha worth keeping: the picture is opaque.
      image.pixels[size_t(y) * desc.Width + x] = d3d8::ReadPixel(desc.Format, row + x * bytes) | 0xFF000000u;
    }
  }
  back_buffer->UnlockRect();
  back_buffer->Release();
  return image;
}
