/*
 * Runs the pause and options menus on top of LIST_MENU, each with a QUESTION_BOX over its list:
 * while the box asks, Update feeds input to the box instead of the list, and Draw draws the box
 * after the list. The options menu edits SaveImage in place and keeps a byte copy from Init, which
 * OnBack restores unless a save succeeded. SAVE_QUIT_MENU stops the music and leaves the level
 * once active. SAVE_FAILED_MENU tries the career save again until it is written or declined.
 */
#include "game/menus/pause_menus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "corvane/foundation/memory.h"
#include "corvane/render/font.h"
#include "game/career/game_save.h"
#include "game/game_action.h"
#include "game/game_resources.h"
#include "game/menus/medal_menus.h"
#include "game/menus/menu_host.h"
#include "game/menus/menu_text.h"
#include "game/menus/redefine_menu.h"
#include "game/title.h"
#include "game/user_interface.h"

// ---- PAUSE_MENU

void PAUSE_MENU::Init() {
  // The question is reset on each Init, so the menu starts with its list and not the box.
  box.Reset(this, kQuitQuestion);
  question = QUESTION_NONE;
  LIST_MENU::Init();
}

bool PAUSE_MENU::OnSelect(int32_t index) {
  switch (index) {
    case ITEM_RESUME:
      // Resume goes through OnBack, which resumes the game, before the menu is popped.
      OnBack();
      Controller().Pop(TRANSITION_BACK);
      break;
    case ITEM_OPTIONS:
      Controller().Push(TRACKED_NEW("PAUSE_MENU::OnSelect") OPTIONS_MENU, TRANSITION_FORWARD);
      break;
    default:
      // Any item other than resume and options opens the quit question; every item returns true.
      question = QUESTION_QUIT;
      break;
  }
  return true;
}

void PAUSE_MENU::OnBack() { GetGame().Resume(); }

void PAUSE_MENU::Update(bool active, float dt) {
  if (question != QUESTION_QUIT) {
    LIST_MENU::Update(active, dt);
    return;
  }
  // A yes quits, a no returns to the list with Resume selected, and any other answer keeps the box
  // up.
  switch (box.Update(active, dt)) {
    case QUESTION_BOX::kYes:
      GetGame().QuitEvent();
      break;
    case QUESTION_BOX::kNo:
      question = QUESTION_NONE;
      selected = ITEM_RESUME;
      break;
    default:
      break;
  }
}

void PAUSE_MENU::Draw() {
  LIST_MENU::Draw();
  if (question == QUESTION_QUIT) box.Draw();
}

// ---- OPTIONS_MENU

float OPTIONS_MENU::StepVolume(float volume, int direction) {
  // Works in tenths: 0.7 stepped up gives (7 + 1) * 0.1 = 0.8; 0.05 stepped down gives -0.05, held
  // at 0; 1.0 stepped up is held at 1.
  float stepped = (volume * 10.0f + float(direction)) * 0.1f;
  if (!(stepped > 0.0f)) stepped = 0.0f;  // NaN included
  return std::min(stepped, 1.0f);
}

void OPTIONS_MENU::Init() {
  LIST_MENU::Init();
  // A raw byte copy of the whole save image, put back by OnBack when the menu is left without a
  // written save.
  std::memcpy(static_cast<void*>(&backup), &SaveImage, sizeof backup);
  saved = 0;
  save_failed = 0;
}

bool OPTIONS_MENU::OnSelect(int32_t index) {
  switch (index) {
    case ITEM_CONTROLS:
      Controller().Push(TRACKED_NEW("OPTIONS_MENU::OnSelect") REDEFINE_MENU, TRANSITION_FORWARD);
      break;
    case ITEM_SAVE:
      Save();
      // Returns false while the save failed and the retry box shows.
      return !save_failed;
    case ITEM_CREDITS:
      Controller().Push(TRACKED_NEW("OPTIONS_MENU::OnSelect") CREDITS_MENU, TRANSITION_FORWARD);
      break;
    default:
      break;
  }
  return true;
}

void OPTIONS_MENU::Save() {
  if (!GetGame().SaveCareer()) {
    // Not written: the old save stays, the box says so and asks to try again.
    PlaySound(SOUND_ERROR);
    box.Reset(this, SAVE_FAILED_MENU::kMessage);
    save_failed = 1;
    return;
  }
  save_failed = 0;
  // With saved set, OnBack keeps the edited SaveImage instead of restoring the backup.
  saved = 1;
  Controller().Pop(TRANSITION_BACK);
}

void OPTIONS_MENU::Update(bool active, float dt) {
  if (!save_failed) {
    LIST_MENU::Update(active, dt);
    return;
  }
  // Yes tries the save again and pops the menu if it is written; no drops the box, leaving the
  // edits in SaveImage unsaved.
  switch (box.Update(active, dt)) {
    case QUESTION_BOX::kYes:
      PlaySound(SOUND_SELECT);
      Save();
      break;
    case QUESTION_BOX::kNo:
      PlaySound(SOUND_BACK);
      save_failed = 0;
      break;
    default:
      break;
  }
}

void OPTIONS_MENU::Draw() {
  LIST_MENU::Draw();
  if (save_failed) box.Draw();
}

void OPTIONS_MENU::OnBack() {
  if (saved) return;
  // Unsaved edits are undone, and the music volume is set again from the restored image.
  std::memcpy(static_cast<void*>(&SaveImage), &backup, sizeof backup);
  Controller().SetMusicVolume(Controller().music_factor);
}

void OPTIONS_MENU::UpdateItem(int32_t index) {
  if (index == ITEM_MUSIC) {
    if (Pressed(ACTION_LEFT)) {
      SaveImage.music_volume = StepVolume(SaveImage.music_volume, -1);
    } else if (Pressed(ACTION_RIGHT)) {
      SaveImage.music_volume = StepVolume(SaveImage.music_volume, 1);
    }
    // A step of 0 only clamps to 0..1 (NaN to 0), so the volume handed on stays in range whatever
    // the image held.
    SaveImage.music_volume = StepVolume(SaveImage.music_volume, 0);
    // Applied at once, so a change is heard while the item is adjusted.
    Controller().SetMusicVolume(Controller().music_factor);
  } else if (index == ITEM_EFFECTS) {
    int direction = 0;
    if (Pressed(ACTION_LEFT)) {
      direction = -1;
    } else if (Pressed(ACTION_RIGHT)) {
      direction = 1;
    }
    // The effects volume changes, and the select sound plays, only when left or right was pressed.
    if (direction != 0) {
      SaveImage.effects_volume = StepVolume(SaveImage.effects_volume, direction);
      PlaySound(SOUND_SELECT);
    }
  }
}

void OPTIONS_MENU::DrawItem(int32_t index, int32_t text_id, const VECTOR2& position, uint32_t colour) {
  LIST_MENU::DrawItem(index, text_id, position, colour);
  if (index != ITEM_MUSIC && index != ITEM_EFFECTS) return;
  const float volume = index == ITEM_MUSIC ? SaveImage.music_volume : SaveImage.effects_volume;
  FONT* font60 = GameResources.font60;
  // Without a usable font the bar starts at the item's position plus the gap.
  const float text_width = font60 && font60->sprite_count > 0 ? font60->GetSize(MenuString(text_id)).x : 0.0f;
  float x = position.x + text_width + CurrentTitle().options_bar_gap;
  // The item's text hangs from its position: the bar sits on the text's middle.
  const float y = position.y + ListItemHeight() * 0.5f;
  // Segments are ceil(10 * volume) + 1: volume 0 draws 1, 0.35 draws ceil(3.5) + 1 = 5, and 1
  // draws 11.
  const int32_t segments = int32_t(std::ceil(10.0f * std::clamp(volume, 0.0f, 1.0f))) + 1;
  // The outline keeps the item's alpha with black colour and is 2 units larger on each side, in
  // the layer under the segment.
  const uint32_t black = colour & 0xFF000000u;
  for (int32_t i = 0; i < segments; ++i) {
    USER_INTERFACE::DrawRoundRect(RECT2D{x - 2, x + 16, y - 19.5f, y + 19.5f}, 5.0f, UI_LAYER_MENU_UNDER, black);
    USER_INTERFACE::DrawRoundRect(RECT2D{x, x + 14, y - 17.5f, y + 17.5f}, 5.0f, UI_LAYER_MENU, colour);
    x += 22.0f;
  }
}

// ---- SAVE_QUIT_MENU

void SAVE_QUIT_MENU::Update(bool active, float dt) {
  (void)dt;
  // The music stops on every update, active or not; the level is quit only while the menu is
  // active.
  Controller().StopMusic();
  if (active) GetGame().QuitLevel();
}

// ---- SAVE_FAILED_MENU

void SAVE_FAILED_MENU::Init() { box.Reset(this, kMessage); }

void SAVE_FAILED_MENU::Update(bool active, float dt) {
  switch (box.Update(active, dt)) {
    case QUESTION_BOX::kYes:
      if (!GetGame().SaveCareer()) {
        // A failed retry keeps the box up with the save still pending, so yes can be pressed
        // again.
        PlaySound(SOUND_ERROR);
        break;
      }
      PlaySound(SOUND_SELECT);
      // Cleared only after a written save; no leaves SavePending as it stands.
      SavePending = 0;
      Controller().Pop(TRANSITION_BACK);
      break;
    case QUESTION_BOX::kNo:
      PlaySound(SOUND_BACK);
      Controller().Pop(TRANSITION_BACK);
      break;
    default:
      break;
  }
}

void SAVE_FAILED_MENU::Draw() { box.Draw(); }
