#pragma once
// The one object that ties the front end to the race: it owns the input map,
// the menu controller, the player profile, the replay buffer and the current
// race set-up and result. Each frame it updates the input map, starts a level
// that a menu requested in the previous frame and runs the menus. The menus
// reach it only as their MENU_HOST; the race gets only the menu controller.
#include <cstddef>
#include <cstdint>

#include "corvane/foundation/controller_map.h"
#include "game/career/player_profile.h"
#include "game/career/race_result.h"
#include "game/menus/menu_host.h"

class GameLogic;
class MENU_CONTROLLER;
class ReplayData;

class Game final : public MENU_HOST {
 public:
  Game();
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  CONTROLLER_MAP* GetInput() override { return &input_; }
  RACE_SETUP* GetRaceSetup() override { return &setup_; }
  RACE_RESULT* GetRaceResult() override { return &result_; }
  PLAYER_PROFILE* GetProfile() override { return &profile_; }
  MENU_CONTROLLER* GetMenus() { return menus_; }

  void Init();
  // Records the level; it starts at the next Tick, whose race frame takes no
  // time (the frame's time passed before the race). A name longer than the
  // room for it is cut.
  void RequestLevel(const char* name, int32_t course) override;
  void Tick(float dt);
  void Draw();
  // The race of the loaded level, or null in the menus.
  GameLogic* GetLogic() { return logic_; }
  ReplayData* GetReplay() { return replay_; }
  // Resumes a paused race; nothing without one.
  void Resume() override;
  void QuitEvent() override;
  void QuitLevel() override;
  // Copies the profile into the save record and writes the save file; false
  // when it could not be written (the previous save file is then unchanged).
  bool SaveCareer() override;

  bool LevelPending() const { return level_pending_ != 0; }
  // How many of the race's draw-state combinations the menus' frames have
  // asked the cards to prepare.
  size_t RaceStatesPrepared() const { return race_states_prepared_; }
  const char* PendingLevelName() const { return pending_name_; }
  int32_t PendingCourse() const { return pending_course_; }
  // The last level that was started.
  const char* LastLevelName() const { return last_level_; }

 private:
  void StartLevel(const char* name, int32_t course);
  GameLogic* CreateLogic();
  void EndOfRace();
  void FreeLogic();
  bool MenusRunDuringRace() const;

  uint8_t level_pending_ = 0;
  char pending_name_[kLevelNameSize] = {};
  int32_t pending_course_ = -1;
  // The start-up screens are over: the menus have rested on a menu the
  // player reads.
  bool start_up_over_ = false;
  // How many of the race's draw-state combinations were asked for.
  size_t race_states_prepared_ = 0;
  bool race_states_left_ = true;
  // The courses' loading pictures (at start, or given back by a race) are
  // still to be read.
  bool course_pictures_to_read_ = true;
  RACE_SETUP setup_{-1, -1, 0, 0};
  RACE_RESULT result_;
  PLAYER_PROFILE profile_;
  MENU_CONTROLLER* menus_ = nullptr;
  CONTROLLER_MAP input_;
  GameLogic* logic_ = nullptr;
  int32_t last_state_ = 0;
  uint8_t last_paused_ = 0;
  ReplayData* replay_ = nullptr;
  char last_level_[kLevelNameSize] = {};
};
