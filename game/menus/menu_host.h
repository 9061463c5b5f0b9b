#pragma once
// What the menus ask of the game that owns them: the input map, the race
// set-up and result, the profile, and the requests that start, resume, quit
// and save. The game object implements it; the menus never see the game
// object itself.
#include <cstdint>

class CONTROLLER_MAP;
struct PLAYER_PROFILE;
struct RACE_RESULT;
struct RACE_SETUP;

class MENU_HOST {
 public:
  static constexpr int kLevelNameSize = 35;

  virtual CONTROLLER_MAP* GetInput() = 0;
  virtual RACE_SETUP* GetRaceSetup() = 0;
  virtual RACE_RESULT* GetRaceResult() = 0;
  virtual PLAYER_PROFILE* GetProfile() = 0;

  // Records the level; it starts at the game's next frame. A name longer
  // than kLevelNameSize - 1 is cut.
  virtual void RequestLevel(const char* name, int32_t course) = 0;
  // Resumes a paused race; nothing without one.
  virtual void Resume() = 0;
  virtual void QuitEvent() = 0;
  virtual void QuitLevel() = 0;
  // Copies the profile into the save record and writes the save file; false
  // when it could not be written (the previous save file is then unchanged).
  virtual bool SaveCareer() = 0;

 protected:
  MENU_HOST() = default;
  ~MENU_HOST() = default;
};
