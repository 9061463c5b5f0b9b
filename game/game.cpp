#include "game/game.h"

#include <cstdio>
#include <cstring>

#include "corvane/foundation/memory_profiler.h"
#include "game/controls_setup.h"
#include "game/game_resources.h"
#include "game/game_save.h"
#include "game/game_sounds.h"
#include "game/loading_thread.h"
#include "game/menus/main_menus.h"
#include "game/menus/menu.h"
#include "game/menus/pause_menus.h"
#include "game/menus/startup_menus.h"
#include "game/replay_data.h"

uint8_t SavePending = 0;

Game::Game() = default;

Game::~Game() {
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
    replay_ = new ReplayData;
    replay_->Create(1.0f / 15.0f, 600.0f);
  }
  if (!menus_) {
    menus_ = new MENU_CONTROLLER;
    menus_->Init(this);
  }
  menus_->Push(new BOOT_MENU, 8);
  menus_->Push(new LOGO_MENU(1), 2);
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
  if (level_pending_) {
    char name[kLevelNameSize];
    std::memcpy(name, pending_name_, sizeof name);
    const int32_t course = pending_course_;
    level_pending_ = 0;
    pending_course_ = -1;
    StartLevel(name, course);
  }
  menus_->Update(dt);
}

void Game::Draw() { menus_->Draw(); }

void Game::StartLevel(const char* name, int32_t course) {
  std::snprintf(last_level_, sizeof last_level_, "%s", name);
  menus_->PopN(menus_->menu_count - 1, 0);
  menus_->StopMusic();
  char picture[32];
  std::snprintf(picture, sizeof picture, "screens\\loading%d.spr", int(course + 1));
  GameResources.SwapLoadingScreen(picture);
  setup_.course = course;
  {
    // The thread is stopped and joined when this block is left, also by a
    // fatal error thrown from the load.
    LOADING_THREAD loading;
    loading.Launch();
    // The race is not built yet: the load posts its end at once.
    loading.SetProgress(256);
    PumpWindowOnLoaderThread();
    loading.Finish();
  }
  EndOfRace();
}

void Game::Resume() {}

void Game::FreeLogic() {}

void Game::EndOfRace() {
  // Until races exist a requested level comes back to the main menu.
  menus_->PopN(menus_->menu_count - 1, 0);
  menus_->Replace(new MAIN_MENU, 8);
  menus_->ReleaseCurrent();
  menus_->transition_progress = 0.7f;
  menus_->PlayMusic(0);
}

void Game::QuitEvent() {
  menus_->StopMusic();
  menus_->PopN(menus_->menu_count - 1, 0);
  menus_->Replace(new MAIN_MENU, 0);
  menus_->Push(new MODE_MENU, 1);
  menus_->ReleaseCurrent();
  menus_->transition_progress = 0.7f;
  menus_->PlayMusic(0);
}

void Game::QuitLevel() {
  menus_->StopMusic();
  bool save_failed = false;
  if (SavePending) {
    menus_->Push(new SAVE_QUIT_MENU, 0);
    std::memcpy(static_cast<void*>(&SaveImage.profile), &profile_, sizeof profile_);
    save_failed = SaveImage.Save() != 0;
  }
  menus_->PopN(menus_->menu_count - 1, 0);
  menus_->Replace(new MAIN_MENU, 0);
  menus_->Push(new MODE_MENU, 0);
  menus_->Push(new LEVEL_MENU, 1);
  menus_->ReleaseCurrent();
  menus_->transition_progress = 0.7f;
  menus_->PlayMusic(0);
  // A save that was not written stays pending for the next chance.
  if (!save_failed) SavePending = 0;
}
