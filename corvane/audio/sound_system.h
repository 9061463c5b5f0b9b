#pragma once
// Sound start-up and shut-down, after the window exists and before graphics
// shut-down, and the audio subsystem's global objects.
#include "platform/dsound/dsound.h"

class SAMPLE_BANK;

// A record made at start-up and deleted at shut-down; nothing else uses it.
struct SOUND_HOLDER {
  SAMPLE_BANK* bank;
  int32_t state;
  int32_t channels[4];
  SOUND_HOLDER();
  ~SOUND_HOLDER();
};

void SfxInit();
void SfxShutdown();

// The DirectSound object every sample buffer is created through; null
// outside SfxInit .. SfxShutdown.
IDirectSound8* SoundDevice();
// Tests put a recording device in place of the real one.
void SetSoundDeviceForTests(IDirectSound8* device);
