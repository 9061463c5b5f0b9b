#pragma once
// A title as its program selects it: the record every folder of the game
// reads, and the hooks through which the menus, the race and the world call
// the title's own code. Each title builds one, setting every field by name.
#include "game/menus/menu_title_hooks.h"
#include "game/race/race_title_hooks.h"
#include "game/title.h"
#include "game/world/world_title_hooks.h"

struct GAME_TITLE : TITLE_RECORD, MENU_TITLE_HOOKS, RACE_TITLE_HOOKS, WORLD_TITLE_HOOKS {};

// Selects the title's record (CurrentTitle()) and each folder's hooks.
void SelectTitle(const GAME_TITLE& title);
