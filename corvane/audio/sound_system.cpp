/*
 * Brings DirectSound up and down and owns the audio subsystem's globals: the device, the primary
 * buffer, the capability record and the sound holder. SfxInit creates the device on the
 * application window, reads its caps and speaker setup, makes the primary buffer, then starts the
 * sound loader thread and the channel controller. SfxShutdown works roughly in reverse: it stops
 * the users of the device first, then releases the primary buffer and finally the device.
 */
#include "corvane/audio/sound_system.h"

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/dsound_check.h"
#include "corvane/audio/sample_bank.h"
#include "corvane/audio/sound_loader.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/window.h"

namespace {

constexpr int kThreeDChannels = 8;
constexpr int kHighestPriority = 2;

IDirectSound8* g_direct_sound = nullptr;
IDirectSoundBuffer* g_primary_buffer = nullptr;
DSCAPS g_sound_caps = {};
SOUND_HOLDER* g_sound_holder = nullptr;

const char* SpeakerName(DWORD config) {
  // Only the low byte names the speaker layout, since the upper bits carry geometry, so a
  // configuration with geometry still matches its layout.
  switch (config & 0xFF) {
    case DSSPEAKER_HEADPHONE: return "Headphone";
    case DSSPEAKER_MONO: return "Mono";
    case DSSPEAKER_QUAD: return "Quad";
    case DSSPEAKER_STEREO: return "Stereo";
    case DSSPEAKER_SURROUND: return "Surround";
    default: return "Unknown";
  }
}

}  // namespace

SOUND_HOLDER::SOUND_HOLDER() : bank(TRACKED_NEW("SfxInit") SAMPLE_BANK()), state(0), channels{-1, -1, -1, -1} {}
SOUND_HOLDER::~SOUND_HOLDER() { delete bank; }

IDirectSound8* SoundDevice() { return g_direct_sound; }
void SetSoundDeviceForTests(IDirectSound8* device) { g_direct_sound = device; }

void SfxInit() {
  DSoundCheck(DirectSoundCreate8(nullptr, &g_direct_sound, nullptr));
  DSoundCheck(g_direct_sound->SetCooperativeLevel(AppWindowHandle(), DSSCL_EXCLUSIVE));
  g_sound_caps = {};
  // DirectSound rejects the caps query unless dwSize is set, so the record is zeroed and sized
  // first.
  g_sound_caps.dwSize = sizeof(g_sound_caps);
  DSoundCheck(g_direct_sound->GetCaps(&g_sound_caps));
  DWORD speakers = 0;
  DSoundCheck(g_direct_sound->GetSpeakerConfig(&speakers));
  DebugPrint("Speaker configuration: %s\n", SpeakerName(speakers));

  DSBUFFERDESC primary = {};
  primary.dwSize = sizeof(primary);
  primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
  DSoundCheck(g_direct_sound->CreateSoundBuffer(&primary, &g_primary_buffer, nullptr));

  g_sound_holder = TRACKED_NEW("SfxInit") SOUND_HOLDER();
  g_sound_loader.Start(kHighestPriority);
  g_channel_controller.Init(kThreeDChannels);
}

void SfxShutdown() {
  g_channel_controller.Reset();
  // The worker is joined before its queue goes: it may be reading it.
  g_sound_loader.Stop(true);
  g_sound_loader.ClearQueue();
  delete g_sound_holder;
  g_sound_holder = nullptr;
  // The buffer goes before the device it came from, and each release is guarded so that a shutdown
  // after a partial init never touches a null pointer.
  if (g_primary_buffer) g_primary_buffer->Release();
  g_primary_buffer = nullptr;
  if (g_direct_sound) g_direct_sound->Release();
  g_direct_sound = nullptr;
}
