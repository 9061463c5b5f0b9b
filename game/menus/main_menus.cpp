/*
 * Leads from the main menu to a race: each picker's OnSelect writes one field of the game's race
 * set-up and pushes the next picker, and the course picker ends the chain by requesting the level.
 * The main menu owns a QUESTION_BOX, and while its question field is not QUESTION_NONE, Update and
 * Draw go through the box instead of the list. Locks come from the player profile: characters from
 * its unlocked table, courses from its progress per sport and mode.
 */
#include "game/menus/main_menus.h"

#include <cstdio>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "game/career/game_save.h"
#include "game/career/player_profile.h"
#include "game/menus/menu_host.h"
#include "game/menus/pause_menus.h"
#include "game/menus/result_menus.h"
#include "game/menus/startup_menus.h"

// ---- MAIN_MENU

void MAIN_MENU::Init() {
  LIST_MENU::Init();
  // The new-career message is the default; a damaged save replaces it, so the menu opens already
  // asking about that save.
  box.Reset(this, kNewCareerQuestion);
  question = QUESTION_NONE;
  if (SaveDamaged) {
    box.Reset(this, kDamagedSaveQuestion);
    question = QUESTION_DAMAGED_SAVE;
  }
}

bool MAIN_MENU::IsItemEnabled(int32_t index) {
  return index != ITEM_CONTINUE || GetGame().GetProfile()->has_profile != 0;
}

bool MAIN_MENU::OnSelect(int32_t index) {
  switch (index) {
    case ITEM_CONTINUE:
      if (GetGame().GetProfile()->has_profile)
        Controller().Push(TRACKED_NEW("MAIN_MENU::OnSelect") CHARACTER_MENU, TRANSITION_FORWARD);
      break;
    case ITEM_NEW_GAME:
      // With a career already saved, starting a new one first asks for confirmation; with none,
      // the name entry opens directly.
      if (GetGame().GetProfile()->has_profile) {
        box.Reset(this, kNewCareerQuestion);
        question = QUESTION_NEW_CAREER;
      } else {
        Controller().Push(TRACKED_NEW("MAIN_MENU::OnSelect") NAME_MENU, TRANSITION_FORWARD);
      }
      break;
    case ITEM_HIGH_SCORES:
      Controller().Push(TRACKED_NEW("MAIN_MENU::OnSelect") TABLES_MENU, TRANSITION_FORWARD);
      break;
    case ITEM_OPTIONS:
      Controller().Push(TRACKED_NEW("MAIN_MENU::OnSelect") OPTIONS_MENU, TRANSITION_FORWARD);
      break;
    case ITEM_QUIT:
      Error("%s", "");
  }
  return true;
}

void MAIN_MENU::Update(bool active, float dt) {
  // While a question is open the list gets no update, so its selection cannot move under the box.
  if (question == QUESTION_NONE) {
    LIST_MENU::Update(active, dt);
    return;
  }
  if (question == QUESTION_DAMAGED_SAVE) {
    AnswerDamagedSave(box.Update(active, dt));
    return;
  }
  switch (box.Update(active, dt)) {
    case QUESTION_BOX::kYes:
      Controller().Push(TRACKED_NEW("MAIN_MENU::Update") NAME_MENU, TRANSITION_FORWARD);
      break;
    case QUESTION_BOX::kNo:
      question = QUESTION_NONE;
      SelectFirstEnabled();
      break;
    default:
      break;
  }
}

void MAIN_MENU::AnswerDamagedSave(int32_t answer) {
  if (answer == QUESTION_BOX::kNo) Error("%s", "");  // leave, the file as it was
  if (answer != QUESTION_BOX::kYes) return;
  char kept[64];
  if (!GAME_SAVE::KeepDamaged(kept, sizeof kept)) {
    // Not renamed: a new career's save would overwrite it.
    PlaySound(SOUND_ERROR);
    return;
  }
  if (kept[0]) std::fprintf(stderr, "The saved career that could not be read is kept as %s\n", kept);
  PlaySound(SOUND_SELECT);
  // Clearing the flag stops a later Init from asking the damaged-save question again.
  SaveDamaged = 0;
  question = QUESTION_NONE;
  SelectFirstEnabled();
}

void MAIN_MENU::Draw() {
  LIST_MENU::Draw();
  if (question != QUESTION_NONE) box.Draw();
}

// ---- CHARACTER_MENU

namespace {
bool CharacterLocked(MENU_HOST& game, int32_t index) {
  // Any sport other than 1 reads the first row of the unlocked table; an index outside the
  // characters counts as locked, which also keeps the table read in range.
  const int32_t sport = game.GetRaceSetup()->sport == 1 ? 1 : 0;
  return index < 0 || index >= kCharacters || !game.GetProfile()->unlocked[sport][index];
}

bool CourseLocked(MENU_HOST& game, int32_t index) {
  const RACE_SETUP& setup = *game.GetRaceSetup();
  const int32_t sport = setup.sport == 1 ? 1 : 0;
  // A mode outside 0..kModes-1 falls back to 0. A course is locked when its index exceeds the
  // progress value: progress 1 leaves courses 0 and 1 open and locks course 2.
  const int32_t mode = setup.mode >= 0 && setup.mode < kModes ? setup.mode : 0;
  return index > game.GetProfile()->progress[sport][mode];
}
}  // namespace

bool CHARACTER_MENU::OnSelect(int32_t index) {
  // Returning false keeps the select sound from playing; the error sound plays instead.
  if (CharacterLocked(GetGame(), index)) {
    PlaySound(SOUND_ERROR);
    return false;
  }
  GetGame().GetRaceSetup()->character = index;
  Controller().Push(TRACKED_NEW("CHARACTER_MENU::OnSelect") MODE_MENU, TRANSITION_FORWARD);
  return true;
}

void CHARACTER_MENU::DrawItemOverlay(int32_t index, const RECT2D& cell, float fade) {
  if (CharacterLocked(GetGame(), index)) DrawLockBadge(cell, fade);
}

// ---- MODE_MENU

bool MODE_MENU::OnSelect(int32_t index) {
  static const int32_t kModeOfItem[3] = {2, 1, 0};
  // The index is clamped to 0..2, and the items list the modes in reverse: item 0 sets mode 2,
  // item 2 sets mode 0.
  GetGame().GetRaceSetup()->mode = kModeOfItem[index < 0 ? 0 : (index > 2 ? 2 : index)];
  Controller().Push(TRACKED_NEW("MODE_MENU::OnSelect") LEVEL_MENU, TRANSITION_FORWARD);
  return true;
}

// ---- LEVEL_MENU

void LEVEL_MENU::LevelName(int32_t mode, int32_t course, char* out, int32_t size) {
  // Mode 0 gives "sp", mode 1 "to" and any other "sl": mode 1 with course 0 yields
  // "levels\level1to".
  const char* suffix = mode == 0 ? "sp" : (mode == 1 ? "to" : "sl");
  std::snprintf(out, size_t(size), "levels\\level%d%s", int(course + 1), suffix);
}

bool LEVEL_MENU::OnSelect(int32_t index) {
  if (CourseLocked(GetGame(), index)) {
    PlaySound(SOUND_ERROR);
    return false;
  }
  char name[MENU_HOST::kLevelNameSize];
  LevelName(GetGame().GetRaceSetup()->mode, index, name, sizeof name);
  GetGame().RequestLevel(name, index);
  return true;
}

void LEVEL_MENU::DrawItemOverlay(int32_t index, const RECT2D& cell, float fade) {
  if (CourseLocked(GetGame(), index)) DrawLockBadge(cell, fade);
}
