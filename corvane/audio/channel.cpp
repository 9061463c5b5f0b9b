/*
 * Plays one sample on one channel. A sample already used by another channel is copied, so each
 * channel drives its own voice; a free sample is borrowed by marking it in use. Stop deletes the
 * copy or gives the borrowed sample back. Update applies the controller's volume changes and frees
 * the channel once its voice ends.
 */
#include "corvane/audio/channel.h"

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sample.h"
#include "corvane/audio/streamed_sample.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"

namespace {

// Update never stops a channel younger than this, even if its voice reports not playing.
constexpr float kMinimumAge = 0.25f;

// Copies a streamed sample as its own type, so the copy keeps the streamed state.
SAMPLE* CopyOf(SAMPLE* sample) {
  if (sample->kind == SAMPLE::kStreamed) {
    return TRACKED_NEW("CHANNEL::Play") STREAMED_SAMPLE(*static_cast<STREAMED_SAMPLE*>(sample));
  }
  return TRACKED_NEW("CHANNEL::Play") SAMPLE(*sample);
}

}  // namespace

void CHANNEL::Play(SAMPLE* sample, bool loop, int32_t new_priority) {
  if (playing) Error("CHANNEL::Play, Channel already playing");
  if (sample->in_use) {
    voice = CopyOf(sample);
    owns_voice = true;
  } else {
    voice = sample;
    voice->in_use = true;
    owns_voice = false;
  }
  if (loop) {
    voice->play_flags |= SAMPLE::kPlayLoop;
  } else {
    voice->play_flags &= ~SAMPLE::kPlayLoop;
  }
  priority = new_priority;
  playing = true;
  age = 0.0f;
  // Level, pan and rate are set before the voice starts, so the mixer never
  // plays a period at the previous sound's settings.
  volume = 0.0f;
  voice->SetFrequency(1.0f);
  voice->SetPan(0.0f);
  voice->SetVolume(0.0f);
  voice->Play();
}

void CHANNEL::Stop() {
  if (!playing) return;
  playing = false;
  voice->Stop();
  // An owned copy is deleted; a borrowed sample is only released, so the next Play can use it
  // without copying.
  if (owns_voice) {
    delete voice;
    owns_voice = false;
  } else {
    voice->in_use = false;
  }
  voice = nullptr;
}

void CHANNEL::Clear() {
  if (owns_voice) delete voice;
  playing = false;
  priority = 0;
  owns_voice = false;
  voice = nullptr;
  volume = 1.0f;
}

void CHANNEL::ApplyVolume() {
  // The heard level is the product of the three, e.g. 0.5 * 0.8 * 1.0 = 0.4.
  voice->SetVolume(volume * g_channel_controller.group_volume * g_channel_controller.master_volume);
}

void CHANNEL::SetVolume(float new_volume) {
  // Clamps to [0, 1]; e.g. 1.3 becomes 1.0.
  volume = new_volume < 0.0f ? 0.0f : (new_volume > 1.0f ? 1.0f : new_volume);
  if (voice) ApplyVolume();
}

void CHANNEL::SetPan(float pan) {
  if (voice) voice->SetPan(pan);
}

void CHANNEL::SetFrequency(float factor) {
  if (voice) voice->SetFrequency(factor);
}

void CHANNEL::Update() {
  if (!playing) return;
  if (g_channel_controller.volume_changed) ApplyVolume();
  voice->Update();
  age += g_channel_controller.last_delta;
  if (age >= kMinimumAge && !voice->IsPlaying()) Stop();
}
