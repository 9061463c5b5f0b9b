#pragma once
// What the race and its modes call of the selected title's own code.
class CONTROLLER_MAP;
class GameLogic;
class GameLogicSlalom;
class GameLogicTokenDash;
class LOADING_THREAD;
class SCENE;
struct RACE_SETUP;

struct RACE_TITLE_HOOKS {
  // The level loader.
  void (*load_level)(GameLogic& logic, LOADING_THREAD* loading, const char* name, const RACE_SETUP& setup,
                     CONTROLLER_MAP* input_map);
  // Slalom and token dash: the gate placement, the token and power-up models.
  void (*place_slalom_gates)(GameLogicSlalom& logic, SCENE* scene);
  void (*create_tokens)(GameLogicTokenDash& logic);
  void (*create_powerups)(GameLogicTokenDash& logic);
};

// The hooks selected with the title; a fatal error before any are selected.
const RACE_TITLE_HOOKS& CurrentRaceHooks();
void SelectRaceHooks(const RACE_TITLE_HOOKS& hooks);
