/*
 * Selects a title by handing its record and its hooks to each folder.
 */
#include "game/game_title.h"

void SelectTitle(const GAME_TITLE& title) {
  SelectTitleRecord(title);
  SelectMenuHooks(title);
  SelectRaceHooks(title);
  SelectWorldHooks(title);
}
