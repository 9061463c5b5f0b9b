#pragma once
// The race's sound effects: one sample bank of 32 sounds in a fixed order, so
// that a sound is named everywhere by its number, played at the effects
// volume of the save record as 2D sounds or positional 3D sources.
#include <cstdint>

class SAMPLE_BANK;
class SOUND3D;

enum GAME_SOUND : int32_t {
  SOUND_IDLE = 0, SOUND_PUSH_SNOWBOARD, SOUND_PUSH_SKI, SOUND_STOP, SOUND_AIR, SOUND_JUMP, SOUND_EDGE,
  SOUND_CELEBRATE, SOUND_HIT, SOUND_HIT2, SOUND_HIT3, SOUND_HIT_POLE, SOUND_BOOST, SOUND_RAMP,
  SOUND_START, SOUND_FINISH, SOUND_GATE_MISSED, SOUND_GATE_MADE, SOUND_PICK_UP, SOUND_TOKEN, SOUND_TOKEN5,
  SOUND_CHEER, SOUND_BOO, SOUND_BELLS, SOUND_WIND, SOUND_FLARE, SOUND_HORN, SOUND_YODEL, SOUND_WOLF,
  SOUND_BELL, SOUND_ENGINE, SOUND_SNOW_MACHINE, GAME_SOUND_COUNT
};

class GAME_SOUNDS {
 public:
  GAME_SOUNDS();
  // The bank object is kept for the whole process: it is never freed.
  ~GAME_SOUNDS() {}

  // Loads the 32 sounds unless the bank already holds them.
  void Load();
  // Gives the sounds' buffers back; the program's shut-down calls it before
  // the sound device goes, and the next start-up loads them again.
  void Release();
  // A 2D sound at the effects volume times `volume`: its channel, or -1
  // when effects are off, nothing is loaded or no channel is free.
  int32_t Play(int32_t id, bool loop, float volume);
  // A 3D source at the effects volume, heard up to 100 units: null in the
  // same cases as Play. The caller places and removes it.
  SOUND3D* Play3D(int32_t id, bool loop);

  SAMPLE_BANK* bank;

  static const char* const kFiles[GAME_SOUND_COUNT];
};

extern GAME_SOUNDS GameSounds;
