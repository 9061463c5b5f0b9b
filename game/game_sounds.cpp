/*
 * Loads the 32 effect sounds into one sample bank in GAME_SOUND's order, so that each sound's bank
 * index equals its enum value, and plays them as 2D channels or 3D sources through the global
 * channel controller. Both play calls give up when the save record's effects volume is zero or
 * below, when the bank is empty or when no channel is free.
 */
#include "game/game_sounds.h"

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sample_bank.h"
#include "corvane/audio/sound3d.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "game/career/game_save.h"

GAME_SOUNDS GameSounds;

const char* const GAME_SOUNDS::kFiles[GAME_SOUND_COUNT] = {
    "Audio\\Char\\idle.sdp",       "Audio\\Char\\push_SB.sdp",      "Audio\\Char\\push_ski.sdp",
    "Audio\\Char\\stop.sdp",       "Audio\\Char\\air.sdp",          "Audio\\Char\\jump.sdp",
    "Audio\\Char\\edge.sdp",       "Audio\\Char\\celb.sdp",         "Audio\\Char\\hit.sdp",
    "Audio\\Char\\hit2.sdp",       "Audio\\Char\\hit3.sdp",         "Audio\\Char\\hitpole.sdp",
    "Audio\\Char\\boost.sdp",      "Audio\\Surface\\ramp.sdp",      "Audio\\Gates\\start.sdp",
    "Audio\\Gates\\finish.sdp",    "Audio\\Gates\\gatemiss.sdp",    "Audio\\Gates\\gatemade.sdp",
    "Audio\\Pickups\\pick_up.sdp", "Audio\\Pickups\\token.sdp",     "Audio\\Pickups\\token5.sdp",
    "Audio\\Inter\\cheer.sdp",     "Audio\\Inter\\boo.sdp",         "Audio\\Inter\\bells.sdp",
    "Audio\\Ambient\\wind.sdp",    "Audio\\Ambient\\flare.sdp",     "Audio\\Ambient\\horn.sdp",
    "Audio\\Ambient\\yodel.sdp",   "Audio\\Ambient\\wolf.sdp",      "Audio\\Ambient\\bell.sdp",
    "Audio\\Ambient\\engine.sdp",  "Audio\\Ambient\\snow.sdp",
};

namespace {

constexpr float kMaximumDistance = 100.0f;

bool EffectsOff(const SAMPLE_BANK* bank) { return SaveImage.effects_volume <= 0.0f || bank->Count() == 0; }

bool NoFreeChannel() {
  if (g_channel_controller.CountFree() != 0) return false;
  DebugPrint("Game::Play: No free channels in channel controler\n");
  return true;
}

}  // namespace

GAME_SOUNDS::GAME_SOUNDS() : bank(new (__FILE__, "GAME_SOUNDS", __LINE__) SAMPLE_BANK) {}

void GAME_SOUNDS::Load() {
  // A bank that already holds every sound is left as it is, so a second Load reads nothing.
  if (bank->Count() >= GAME_SOUND_COUNT) return;
  for (int32_t id = 0; id < GAME_SOUND_COUNT; ++id) {
    bank->Load(kFiles[id], false);
    // Each file should add exactly one sample, so after sound id the count is id + 1; a mismatch
    // means the numbers no longer match the enum, and it is only reported.
    if (bank->Count() != id + 1) DebugPrint("Game::LoadSoundsSample : expected id %d got %d\n", id, bank->Count());
  }
  bank->CreateBuffers();
}

void GAME_SOUNDS::Release() { bank->Release(); }

int32_t GAME_SOUNDS::Play(int32_t id, bool loop, float volume) {
  if (EffectsOff(bank) || NoFreeChannel()) return -1;
  const int32_t channel = bank->Play(id, loop, 0);
  // The effects volume scales the caller's volume: with effects at 0.5 and volume 0.8, the channel
  // plays at 0.4.
  g_channel_controller.SetVolume(channel, SaveImage.effects_volume * volume);
  return channel;
}

SOUND3D* GAME_SOUNDS::Play3D(int32_t id, bool loop) {
  if (EffectsOff(bank) || NoFreeChannel()) return nullptr;
  SOUND3D* source = g_channel_controller.AddSound3D(bank, id, loop);
  source->SetVolume(SaveImage.effects_volume);
  source->maximum_distance = kMaximumDistance;
  return source;
}
