#include "game/career/game_save.h"

#include <cmath>

#include "corvane/foundation/key_codes.h"
#include "corvane/foundation/save_system.h"
#include "game/game_action.h"

GAME_SAVE SaveImage;
uint8_t SaveDamaged = 0;
uint8_t SavePending = 0;

namespace {

constexpr int32_t kDefaultKeys[kGameActions] = {
    0, 0, 0, 0, DIK_LEFT, DIK_RIGHT, DIK_UP, DIK_DOWN, DIK_RETURN, DIK_ESCAPE, DIK_ESCAPE, DIK_A, DIK_Z, DIK_LSHIFT};
// Half-axis codes for the actions before select, button numbers from select on.
constexpr int32_t kDefaultJoystick[kGameActions] = {0, 1, 2, 3, 0, 1, 2, 3, 2, 0, 9, 2, 3, 1};
constexpr int kFirstButtonAction = ACTION_SELECT;
// Actions before this one keep their default keys (menus, pause, steering).
constexpr int kFirstKeyboardRebindable = ACTION_ACCELERATE;
constexpr int32_t kKeyCodes = 256;
constexpr int32_t kHalfAxisCodes = 12;
constexpr int32_t kButtonCodes = 32;

float Volume(float value) {
  if (!std::isfinite(value) || value < 0.0f) return 0.0f;
  return value > 1.0f ? 1.0f : value;
}

}  // namespace

GAME_SAVE::GAME_SAVE() : version(kVersion), music_volume(0.0f), effects_volume(0.0f) {
  for (int i = 0; i < kGameActions; ++i) {
    keys[i] = kDefaultKeys[i];
    joystick[i] = kDefaultJoystick[i];
  }
}

uint32_t GAME_SAVE::Load() {
  GAME_SAVE scratch;
  const int32_t status = SaveSystem().Load(SaveSystem().save_name, &scratch, sizeof scratch, true);
  if (status != kSaveDone) {
    const bool exists = SaveSystem().GetStatus(SaveSystem().save_name, sizeof scratch, nullptr, nullptr) == kSaveExists;
    return exists ? kDamaged : kNothingLoaded;
  }
  if (scratch.version != kVersion) return kDamaged;
  scratch.Sanitize();
  *this = scratch;
  return kLoaded;
}

bool GAME_SAVE::KeepDamaged(char* kept_as, size_t kept_as_size) {
  const int32_t status = SaveSystem().SetAside(SaveSystem().save_name, kept_as, kept_as_size);
  return status == kSaveDone || status == kSaveMissing;
}

uint32_t GAME_SAVE::Save() const {
  return static_cast<uint32_t>(SaveSystem().Save(SaveSystem().save_name, this, sizeof *this, true));
}

void GAME_SAVE::SetFullVolume() {
  music_volume = 1.0f;
  effects_volume = 1.0f;
}

void GAME_SAVE::Sanitize() {
  music_volume = Volume(music_volume);
  effects_volume = Volume(effects_volume);
  profile.Sanitize();
  for (int i = 0; i < kGameActions; ++i) {
    // The redefine menu rebinds only the last actions on the keyboard, so a
    // legitimate save holds the defaults for the others; any other key there
    // (select and back on one key, or none) could lock the menus for good.
    if (i < kFirstKeyboardRebindable || keys[i] < 0 || keys[i] >= kKeyCodes) keys[i] = kDefaultKeys[i];
    const int32_t limit = i < kFirstButtonAction ? kHalfAxisCodes : kButtonCodes;
    if (joystick[i] < 0 || joystick[i] >= limit) joystick[i] = kDefaultJoystick[i];
  }
}
