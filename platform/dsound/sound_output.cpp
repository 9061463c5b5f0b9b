/*
 * Connects a mixer to SDL audio output. The audio callback FillFromMixer pulls each period from
 * SoundMixer::Mix on SDL's audio thread. Open first tries the current driver, then the dummy
 * driver. Test switches can force a failure or skip opening entirely. SoundOutput owns the device
 * and one initialisation of SDL's audio subsystem.
 */
#include "platform/dsound/sound_output.h"

#include <atomic>

#include "platform/dsound/dsound.h"
#include "platform/dsound/sound_control.h"
#include "platform/dsound/sound_mixer.h"

namespace platform::dsound {
namespace {

std::atomic<bool> g_output_enabled{true};
std::atomic<bool> g_force_no_driver{false};

constexpr Uint16 kPeriodFrames = 1024;

void FillFromMixer(void* mixer, Uint8* stream, int bytes) {
  // Converts bytes to stereo 16-bit frames, so 4096 bytes give 1024 frames.
  static_cast<SoundMixer*>(mixer)->Mix(reinterpret_cast<int16_t*>(stream),
                                       static_cast<uint32_t>(bytes) / (kMixChannels * sizeof(int16_t)));
}

// Opens the default output of the current audio driver in the mixer's own
// format (SDL converts when the device differs); 0 on failure.
SDL_AudioDeviceID OpenDevice(SoundMixer* mixer) {
  // Each successful open keeps one audio-subsystem initialisation. It is released on failure below
  // or by the destructor.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(kMixRate);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = kMixChannels;
  wanted.samples = kPeriodFrames;
  wanted.callback = FillFromMixer;
  wanted.userdata = mixer;
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return device;
}

SDL_AudioDeviceID OpenDummyDevice(SoundMixer* mixer) {
  // The override priority makes the hint win over any environment setting. Resetting it afterwards
  // lets later opens use the normal driver again.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  const SDL_AudioDeviceID device = OpenDevice(mixer);
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  return device;
}

}  // namespace

HRESULT SoundOutput::Open(SoundMixer* mixer, std::unique_ptr<SoundOutput>* output) {
  output->reset();
  // The forced failure is checked before the enabled switch, so it wins even when output is
  // disabled.
  if (g_force_no_driver.load()) return DSERR_NODRIVER;
  if (!g_output_enabled.load()) return DS_OK;
  SDL_AudioDeviceID device = OpenDevice(mixer);
  if (device == 0) device = OpenDummyDevice(mixer);
  if (device == 0) return DSERR_NODRIVER;
  // The device opens paused; unpausing starts the callbacks that drive the mixer.
  SDL_PauseAudioDevice(device, 0);
  output->reset(new SoundOutput(device));
  return DS_OK;
}

SoundOutput::~SoundOutput() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SetOutputEnabled(bool enabled) { g_output_enabled.store(enabled); }
void SetForceNoDriver(bool force) { g_force_no_driver.store(force); }

}  // namespace platform::dsound
