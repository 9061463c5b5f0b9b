#pragma once
// Switches of the sound output that sit outside the DirectSound interfaces:
// the mute the window layer drives, and the hooks tests use to run the mixer
// deterministically.
#include <cstdint>

#include "platform/dsound/dsound.h"

namespace platform::dsound {

// Silences the sound output while set, except buffers created with
// DSBCAPS_GLOBALFOCUS; playing buffers keep advancing as they would if heard. The window layer calls SetMuted(true) when the
// application loses the focus and SetMuted(false) when it regains it, so a
// streamed buffer does not loop audibly while the game waits for the focus.
void SetMuted(bool muted);
bool IsMuted();

// Test hooks. With output disabled, devices created afterwards open no SDL
// audio device and only advance when pulled with MixByPull.
void SetOutputEnabled(bool enabled);
// While forced, DirectSoundCreate8 fails with DSERR_NODRIVER.
void SetForceNoDriver(bool force);

// Mixes `frames` stereo frames (left, right interleaved, 44100 Hz) of the
// device's playing buffers into `out`, advancing them. False, with nothing
// written, for a device this stand-in did not create.
bool MixByPull(IDirectSound8* device, int16_t* out, uint32_t frames);

}  // namespace platform::dsound
