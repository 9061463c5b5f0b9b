/*
 * Keeps an ordered list of samples that the game addresses by index. Samples are loaded one by
 * one, after which CreateBuffers gives each its DirectSound buffer, and play requests go through
 * the global channel controller. Release stops every channel before releasing the samples, since a
 * channel may still be playing one of their buffers.
 */
#include "corvane/audio/sample_bank.h"

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/streamed_sample.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"

void SAMPLE_BANK::Load(const char* name, bool streamed) {
  SAMPLE* sample = streamed ? TRACKED_NEW("SAMPLE_BANK::Load") STREAMED_SAMPLE()
                            : TRACKED_NEW("SAMPLE_BANK::Load") SAMPLE();
  // The sample joins the list before it loads, so the bank already holds it if loading goes wrong.
  samples.AddItem(sample);
  sample->Load(name, true);
}

void SAMPLE_BANK::CreateBuffers() {
  for (int32_t i = 0; i < samples.count; ++i) samples[i]->CreateBuffer();
}

SAMPLE* SAMPLE_BANK::Get(int32_t index) const {
  if (index < 0 || index >= samples.count) {
    Error("SAMPLE_BANK, Sample %d out of range (bank holds %d)", index, samples.count);
  }
  return samples[index];
}

int32_t SAMPLE_BANK::Play(int32_t index, bool loop, int32_t priority) {
  return g_channel_controller.Play(Get(index), loop, priority);
}

void SAMPLE_BANK::Release() {
  // An empty bank that never allocated has nothing to stop or release.
  if (samples.count == 0 && !samples.items) return;
  g_channel_controller.StopAll();
  for (int32_t i = 0; i < samples.count; ++i) samples[i]->Release();
  samples.Reset();
}
