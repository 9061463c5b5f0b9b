#include "game/game.h"

#include <cstdio>
#include <cstring>

#include "corvane/foundation/memory_profiler.h"
#include "corvane/foundation/memory.h"
#include "game/career/controls_setup.h"
#include "game/career/mode_rules.h"
#include "corvane/foundation/error.h"
#include "game/race/game_logic.h"
#include "game/race/game_logic_race.h"
#include "game/race/game_logic_slalom.h"
#include "game/race/game_logic_token_dash.h"
#include "game/race/race_draw_states.h"
#include "game/game_resources.h"
#include "game/career/game_save.h"
#include "game/game_sounds.h"
#include "game/loading_thread.h"
#include "game/menus/main_menus.h"
#include "game/menus/menu.h"
#include "game/menus/pause_menus.h"
#include "game/menus/result_menus.h"
#include "game/menus/startup_menus.h"
#include "game/race/replay_data.h"

Game::Game() = default;

Game::~Game() {
  // A race still loaded when the program ends (a fatal error or a quit
  // during it) is given back first.
  FreeLogic();
  // The controller and the replay live until exit; the menus they hold are
  // given back here so that nothing outlives the engine's global objects.
  delete menus_;
  menus_ = nullptr;
  delete replay_;
  replay_ = nullptr;
}

void Game::Init() {
  GameResources.LoadLoadingScreen();
  GameResources.LoadAll();
  CONTROLS_SETUP(input_);
  profile_.ResetToDefaults();
  std::memcpy(static_cast<void*>(&SaveImage.profile), &profile_, sizeof profile_);
  if (!replay_) {
    replay_ = TRACKED_NEW("Game::Init") ReplayData;
    replay_->Create(1.0f / 15.0f, 600.0f);
  }
  if (!menus_) {
    menus_ = TRACKED_NEW("Game::Init") MENU_CONTROLLER;
    menus_->Init(this);
  }
  menus_->Push(TRACKED_NEW("Game::Init") BOOT_MENU, TRANSITION_MENU_CROSS_FADE);
  menus_->Push(TRACKED_NEW("Game::Init") LOGO_MENU(LOGO_FIRST), TRANSITION_FADE_IN);
  CONTROLS_SETUP(input_);
  menus_->PlayMusic(0);
  GameSounds.Load();
}

void Game::RequestLevel(const char* name, int32_t course) {
  std::snprintf(pending_name_, sizeof pending_name_, "%s", name ? name : "");
  pending_course_ = course;
  level_pending_ = 1;
}

void Game::Tick(float dt) {
  input_.Update();
  bool level_started = false;
  if (level_pending_) {
    char name[kLevelNameSize];
    std::memcpy(name, pending_name_, sizeof name);
    const int32_t course = pending_course_;
    StartLevel(name, course);
    level_pending_ = 0;
    pending_course_ = -1;
    level_started = true;
  }
  if (!logic_) {
    // Work for later waits for the start-up screens to end, whose frames
    // then cost only what they show; the player reads the menus meanwhile.
    // The race's draw states are prepared one a frame, so that the first
    // race frame builds no code; once every one was asked for, the menus'
    // frames no longer list them. The courses' loading pictures (again
    // after a race gave them back) are read one a frame, so that choosing a
    // course waits for none.
    start_up_over_ = start_up_over_ || menus_->AtRest();
    if (start_up_over_ && race_states_left_) race_states_left_ = PrepareNextRaceDrawState(&race_states_prepared_);
    if (start_up_over_ && course_pictures_to_read_)
      course_pictures_to_read_ = GameResources.LoadNextCoursePicture();
    menus_->Update(dt);
    return;
  }
  menus_->UpdateMusic(dt);
  // This frame's time passed before the level existed (in the menus, or in
  // the race before it): the new race's first frame takes none of it, so
  // that every race starts from the same state whatever ran before it.
  logic_->Tick(level_started ? 0.0f : dt);
  const uint8_t paused = logic_->IsPaused();
  if (paused != last_paused_) {
    if (paused) {
      menus_->Push(TRACKED_NEW("Game::Tick") PAUSE_MENU, TRANSITION_CROSS_FADE);
      menus_->transition_progress = 0.5f;
    } else if (menus_->menu_count > 1) {
      menus_->PopN(menus_->menu_count - 1, TRANSITION_BACK);
    }
    last_paused_ = paused;
  }
  const int32_t state = logic_->GetState();
  if (state != last_state_ && state == RACE_STATE_OVER) EndOfRace();
  last_state_ = state;
  if (MenusRunDuringRace()) menus_->Update(dt);
}

bool Game::MenusRunDuringRace() const {
  if (logic_->IsPaused()) return true;
  if (logic_->GetState() != RACE_STATE_OVER) return false;
  // After a disqualification the menus stay still for a while.
  return logic_->GetResult()->status != RACE_STATUS_DISQUALIFIED || logic_->time_since_finish > 4.0f;
}

void Game::Draw() {
  if (logic_) logic_->Draw();
  if (!logic_ || MenusRunDuringRace()) menus_->Draw(logic_ != nullptr);
}

GameLogic* Game::CreateLogic() {
  switch (setup_.mode) {
    case MODE_RACE: return new (__FILE__, "Game::StartLevel", __LINE__) GameLogicRace(menus_);
    case MODE_TOKEN_DASH: return new (__FILE__, "Game::StartLevel", __LINE__) GameLogicTokenDash(menus_);
    default: return new (__FILE__, "Game::StartLevel", __LINE__) GameLogicSlalom(menus_);
  }
}

void Game::StartLevel(const char* name, int32_t course) {
  std::snprintf(last_level_, sizeof last_level_, "%s", name);
  DebugPrint("Releasing menu sprites\n");
  menus_->GiveBackPicture();
  menus_->PopN(menus_->menu_count - 1, TRANSITION_NONE);
  menus_->Replace(TRACKED_NEW("Game::StartLevel") PAUSE_MENU, TRANSITION_MENU_CROSS_FADE);
  DebugPrint("Stopping music\n");
  menus_->StopMusic();
  DebugPrint("Swapping load gfx\n");
  char picture[32];
  GAME_RESOURCES::CoursePictureFile(course, picture);
  GameResources.SwapLoadingScreen(picture);
  GameResources.GiveBackPicturesNotShown();
  // The thread is stopped and joined when this block is left, also by a
  // fatal error thrown from the load, before the error goes on.
  LOADING_THREAD loading;
  loading.Launch();
  setup_.course = course;
  DebugPrint("Loading Level\n");
  logic_ = CreateLogic();
  logic_->SetFonts(GameResources.font16, GameResources.font30, GameResources.font60);
  DebugPrint("Loading Level - Logic Init\n");
  logic_->LoadLevel(&loading, name, setup_, &input_);
  last_state_ = logic_->GetState();
  last_paused_ = logic_->IsPaused();
  // The table is kept from race to race; each run records into an empty one.
  replay_->Clear();
  logic_->replay = replay_;
  DebugPrint("Loading Level - Done - Start Music\n");
  loading.Finish();
  GameResources.GiveBackShownPicture();
  // What the load freed between the blocks it kept goes back to the system
  // before the race draws (and uploads) anything.
  MemoryGiveBackFreePages();
  course_pictures_to_read_ = true;
  menus_->PlayMusic(1);
  DebugPrint("Loading Level - Complete\n");
}

void Game::Resume() {
  if (logic_ && logic_->IsPaused()) logic_->ResumeSounds();
}

void Game::FreeLogic() {
  if (!logic_) return;
  logic_->FreeLevel();
  delete logic_;
  logic_ = nullptr;
}

void Game::EndOfRace() {
  result_ = *logic_->GetResult();
  profile_.last_row = -1;
  if (result_.status == RACE_STATUS_FINISHED) {
    const bool by_score = RanksByScore(setup_.mode);
    profile_.EnterRun(setup_, by_score ? 0.0f : RankedTime(setup_.mode, result_), by_score ? TokenDashScore(result_) : 0);
  }
  profile_.RecordResult(setup_);
  profile_.UpdateWinCount(setup_);
  if (result_.status == RACE_STATUS_FINISHED) {
    menus_->Push(TRACKED_NEW("Game::EndOfRace") RESULT_MENU, TRANSITION_MENU_CROSS_FADE);
  } else {
    menus_->Push(TRACKED_NEW("Game::EndOfRace") SCORE_MENU(SCORE_AFTER_RACE), TRANSITION_MENU_CROSS_FADE);
  }
  menus_->transition_progress = 1.0f;
}

void Game::QuitEvent() {
  menus_->StopMusic();
  if (logic_ && logic_->IsPaused()) logic_->ResumeSounds();
  FreeLogic();
  menus_->PopN(menus_->menu_count - 1, TRANSITION_NONE);
  menus_->Replace(TRACKED_NEW("Game::QuitEvent") MAIN_MENU, TRANSITION_NONE);
  menus_->Push(TRACKED_NEW("Game::QuitEvent") MODE_MENU, TRANSITION_CROSS_FADE);
  menus_->ReleaseCurrent();
  menus_->transition_progress = 0.7f;
  menus_->PlayMusic(0);
}

void Game::QuitLevel() {
  menus_->StopMusic();
  if (logic_ && logic_->IsPaused()) logic_->ResumeSounds();
  bool save_failed = false;
  if (SavePending) {
    menus_->Push(TRACKED_NEW("Game::QuitLevel") SAVE_QUIT_MENU, TRANSITION_NONE);
    save_failed = !SaveCareer();
  }
  FreeLogic();
  menus_->PopN(menus_->menu_count - 1, TRANSITION_NONE);
  menus_->Replace(TRACKED_NEW("Game::QuitLevel") MAIN_MENU, TRANSITION_NONE);
  menus_->Push(TRACKED_NEW("Game::QuitLevel") MODE_MENU, TRANSITION_NONE);
  menus_->Push(TRACKED_NEW("Game::QuitLevel") LEVEL_MENU, TRANSITION_CROSS_FADE);
  menus_->ReleaseCurrent();
  menus_->transition_progress = 0.7f;
  menus_->PlayMusic(0);
  // A save that was not written stays pending for the next chance, and the
  // player is told and may try again at once.
  if (save_failed) {
    menus_->Push(TRACKED_NEW("Game::QuitLevel") SAVE_FAILED_MENU, TRANSITION_MENU_CROSS_FADE);
  } else {
    SavePending = 0;
  }
}

bool Game::SaveCareer() {
  std::memcpy(static_cast<void*>(&SaveImage.profile), &profile_, sizeof profile_);
  return SaveImage.Save() == 0;
}
