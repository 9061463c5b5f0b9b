#pragma once
// Feeds a sound mixer's stream to SDL's audio output. Without a usable sound
// driver (no sound card, servers, CI) SDL's silent dummy driver is opened
// instead, so a game still runs; the mixer then advances in real time
// without being heard.
#include <SDL.h>

#include <memory>

#include "platform/win32/windows_types.h"

namespace platform::dsound {

class SoundMixer;

class SoundOutput {
 public:
  // Opens the output pulling from `mixer`. Gives DS_OK and a null output when
  // output is disabled for testing (the mixer is then driven by pull), and
  // DSERR_NODRIVER when no driver, not even the dummy one, can be opened or
  // when that error is forced for testing.
  static HRESULT Open(SoundMixer* mixer, std::unique_ptr<SoundOutput>* output);

  explicit SoundOutput(SDL_AudioDeviceID device) : device_(device) {}
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

 private:
  SDL_AudioDeviceID device_;
};

}  // namespace platform::dsound
