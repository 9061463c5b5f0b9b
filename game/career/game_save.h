#pragma once
// Everything the game keeps between runs, as one fixed record written to the
// save file behind a checksum: a version, the two volumes, the player profile
// and the bindings of the fourteen game actions.
#include <cstddef>
#include <cstdint>

#include "corvane/foundation/controller_map.h"
#include "game/career/player_profile.h"
#include "game/game_action.h"

constexpr int kGameActions = GAME_ACTION_COUNT;

struct GAME_SAVE {
  static constexpr int32_t kVersion = 1;
  static constexpr uint32_t kLoaded = 0;
  static constexpr uint32_t kNothingLoaded = 2;
  static constexpr uint32_t kDamaged = 4;

  int32_t version;
  float music_volume;
  float effects_volume;
  PLAYER_PROFILE profile;
  int32_t keys[kGameActions];
  int32_t joystick[kGameActions];

  GAME_SAVE();
  ~GAME_SAVE() = default;

  // kLoaded when the save file was loaded into this record (then made safe:
  // a save file is outside input). Else this record is unchanged: kNothingLoaded
  // without a save file, kDamaged for one that could not be read (it cannot
  // be opened, or its size, checksum or version is wrong), which is left on
  // the disk as it is.
  uint32_t Load();
  // Renames a damaged save file beside the save (SAVE_SYSTEM::SetAside): true
  // when it was kept (its new name in kept_as) or is gone, false when it
  // could not be renamed (it is then where it was, and the game must not
  // write a save over it).
  static bool KeepDamaged(char* kept_as, size_t kept_as_size);
  // 0 when written, 2 when not.
  uint32_t Save() const;
  void SetFullVolume();
  // Brings every field of a loaded record into its range; bindings outside
  // the codes a device has become the defaults.
  void Sanitize();
};

static_assert(sizeof(GAME_SAVE) == 3328, "the save record is 3328 bytes");
static_assert(offsetof(GAME_SAVE, music_volume) == 4 && offsetof(GAME_SAVE, effects_volume) == 8 &&
                  offsetof(GAME_SAVE, profile) == 12 && offsetof(GAME_SAVE, keys) == 3216 &&
                  offsetof(GAME_SAVE, joystick) == 3272,
              "save record layout");

// The live copy of the volumes and bindings.
extern GAME_SAVE SaveImage;

// Set at start-up when the save file could not be read, until the player has
// chosen to start a new career (the damaged file is then kept beside it).
extern uint8_t SaveDamaged;

// Set by the score menu when a run entered a table; cleared by the save on
// leaving the race.
extern uint8_t SavePending;
