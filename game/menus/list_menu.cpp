/*
 * Draws and drives the menus' lists and picture pickers and the yes/no question box. LIST_MENU
 * moves its selection among enabled rows with up and down; PICK_MENU moves across pictures with
 * left and right while a random wobble shakes the chosen frame. Both go back only when the
 * controller holds more than one menu. The list layout centres the enabled rows between the title
 * band and the help bar, shrinking the spacing when they would not fit, and the title hook's
 * draw_list does the drawing.
 */
#include "game/menus/list_menu.h"

#include <algorithm>
#include <cmath>

#include "corvane/foundation/controller_map.h"
#include "corvane/foundation/random.h"
#include "corvane/render/font.h"
#include "corvane/render/interface_space.h"
#include "game/game_action.h"
#include "game/game_resources.h"
#include "game/menus/menu_host.h"
#include "game/menus/menu_text.h"
#include "game/menus/menu_title_hooks.h"
#include "game/title.h"
#include "game/user_interface.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGrey = 0x808080, kBlack = 0;
// The top of the help bar's button pictures: list rows end above it.
constexpr float kHelpBarTop = 408.0f;
// The lower edge of the band behind the menu title in the menus' picture:
// list rows start below it.
constexpr float kTitleBandBottom = 118.0f;

// One help-bar hint: the flag bit that shows it, its centre x, the button picture in the
// controller's bank and the menu string under it.
struct BUTTON_HINT {
  uint8_t bit;
  float x;
  int32_t picture;
  int32_t label;
};
// Back, delete and options share the left spot at x 45, and select, change and next share the
// right spot at x 595, so two hints of one side drawn together overlap.
const BUTTON_HINT kHints[] = {
    {HINT_BACK, 45, 1, 1},    {HINT_DELETE, 45, 1, 3},  {HINT_OPTIONS, 45, 1, 7},
    {HINT_SELECT, 595, 0, 4}, {HINT_CHANGE, 595, 0, 6}, {HINT_NEXT, 595, 0, 5},
};

// Going back needs another menu on the controller to return to.
bool IsBackAllowed(const MENU_CONTROLLER& controller) { return controller.menu_count > 1; }

// A list's or picker's hints: select, and back where back works.
uint8_t ChoiceHints(const MENU_CONTROLLER& controller) {
  return IsBackAllowed(controller) ? HINT_BACK | HINT_SELECT : HINT_SELECT;
}

}  // namespace

void DrawMenuTitle(const char* text, uint32_t colour) {
  const VECTOR2 centre(320.0f, 36.0f + CurrentTitle().title_drop);
  MenuPrint(GameResources.font60, centre, text, UI_LAYER_MENU, FONT_ALIGN_CENTRE | FONT_ALIGN_MIDDLE, colour, 1.0f);
}

void DrawMenuHelpBar(MENU_CONTROLLER& controller, const char* text, uint8_t flags, uint32_t colour) {
  // Without button pictures the whole bar, its text too, is skipped.
  if (controller.buttons.sprite_count <= 0) return;
  MenuPrintWrapped(GameResources.font30, RECT2D{120, 520, 425, 470}, text, UI_LAYER_MENU,
                   FONT_ALIGN_CENTRE | FONT_ALIGN_MIDDLE, colour, CurrentTitle().help_text_scale);
  for (const BUTTON_HINT& hint : kHints) {
    // A hint whose picture index is past the bank is left out instead of being drawn from outside
    // it.
    if (!(flags & hint.bit) || hint.picture >= controller.buttons.sprite_count) continue;
    controller.buttons.DrawRotated(hint.picture, VECTOR2(hint.x, 427.5f), UI_LAYER_MENU, &colour, VECTOR2(1, 1), 0.0f);
    MenuPrint(GameResources.font30, VECTOR2(hint.x, 462.5f), MenuString(hint.label), UI_LAYER_MENU,
              FONT_ALIGN_CENTRE | FONT_ALIGN_MIDDLE, colour, 0.6f);
  }
}

// ---- LIST_MENU

void LIST_MENU::Init() {
  Controller().background_mode = BACKGROUND_PICTURE;
  SelectFirstEnabled();
}

void LIST_MENU::SelectFirstEnabled() {
  // This walks down from row 0 to the first enabled row; with none enabled it goes back to 0,
  // which stays selected even though it is disabled.
  selected = 0;
  while (!Enabled(selected)) {
    if (++selected >= count_) {
      selected = 0;
      return;
    }
  }
}

int32_t LIST_MENU::CountEnabled() {
  int32_t n = 0;
  for (int32_t i = 0; i < count_; ++i) n += Enabled(i) ? 1 : 0;
  return n;
}

uint8_t LIST_MENU::HelpFlags() const { return ChoiceHints(Controller()); }

void LIST_MENU::Update(bool active, float dt) {
  (void)dt;
  if (!active) return;
  if (Pressed(ACTION_UP)) {
    PlaySound(SOUND_MOVE);
    const int32_t old = selected;
    // The selection steps up past disabled rows; with no enabled row above, it stays where it was
    // instead of landing on a disabled one.
    do {
      --selected;
    } while (selected >= 0 && !Enabled(selected));
    if (selected < 0) selected = old;
  } else if (Pressed(ACTION_DOWN)) {
    PlaySound(SOUND_MOVE);
    const int32_t old = selected;
    do {
      ++selected;
    } while (selected < count_ && !Enabled(selected));
    if (selected >= count_) selected = old;
  }
  // The selection is clamped again, so a count that shrank since the last frame leaves no
  // selection past the end.
  selected = std::clamp(selected, 0, count_ - 1);
  if (Pressed(ACTION_BACK) && IsBackAllowed(Controller())) {
    PlaySound(SOUND_BACK);
    // The input is flushed before the pop, so the menu returned to does not read the same back
    // press.
    GetGame().GetInput()->Flush();
    OnBack();
    Controller().Pop(TRANSITION_BACK);
    return;
  }
  if (Pressed(ACTION_SELECT)) {
    // The select sound plays only when OnSelect accepts the row, and UpdateItem runs only on
    // frames without a select press.
    if (OnSelect(selected)) PlaySound(SOUND_SELECT);
  } else {
    UpdateItem(selected);
  }
}

// Drawing goes through the selected title's hook, so each title lays out its lists its own way.
void LIST_MENU::Draw() { CurrentMenuHooks().draw_list(*this); }

void LIST_MENU::DrawItem(int32_t index, int32_t text_id, const VECTOR2& position, uint32_t colour) {
  (void)index;
  if (CurrentTitle().list_items_large) {
    MenuPrint(GameResources.font60, position, MenuString(text_id), UI_LAYER_MENU, 1, colour, 1.0f);
  } else {
    MenuPrint(GameResources.font30, position, MenuString(text_id), UI_LAYER_MENU, 1, colour, 1.5f);
  }
}

float ListItemHeight() {
  const bool large = CurrentTitle().list_items_large;
  const FONT* font = large ? GameResources.font60 : GameResources.font30;
  const float scale = large ? 1.0f : 1.5f;
  // The height comes from the font's first sprite; before the font is loaded it falls back to 60
  // or 30 pixels, and the small font is then scaled by 1.5.
  const float line = font && font->sprite_count > 0 ? font->sprites[0].line_height : (large ? 60.0f : 30.0f);
  return line * scale;
}

float ListFirstRowTop(int32_t count, float spacing) {
  // The rows are centred in a 301-pixel band from y 122, but never above the title band. Three
  // rows of 60 give (301 - 180) / 2 + 122 = 182.5; six rows give 92.5, which is raised to 118.
  return std::max((301.0f - spacing * float(count)) * 0.5f + 122.0f, kTitleBandBottom);
}

float ListRowSpacing(int32_t count, float first_y, float spacing) {
  if (count < 2) return spacing;
  const float room = kHelpBarTop - first_y - ListItemHeight();
  // Spacing shrinks so that the last row ends at the help bar. With six rows from y 118 and a
  // 60-pixel item, room is 230, so the spacing is 46 and the last row spans 348 to 408.
  return std::min(spacing, room / float(count - 1));
}

void DrawListMenu(LIST_MENU& menu) {
  const float fade = menu.GetFade();
  DrawMenuTitle(MenuString(menu.TitleId()), FadeColour(fade, kWhite));
  const int32_t rows = menu.CountEnabled();
  // Only enabled rows are counted and drawn, so disabled rows take no space.
  float y = ListFirstRowTop(rows, 60.0f);
  const float spacing = ListRowSpacing(rows, y, 60.0f);
  for (int32_t i = 0; i < menu.Count(); ++i) {
    if (!menu.Enabled(i)) continue;
    menu.DrawItem(i, menu.FirstItemId() + i, VECTOR2(30, y), FadeColour(fade, i == menu.selected ? kRed : kWhite));
    y += spacing;
  }
  DrawMenuHelpBar(menu.GetController(), MenuString(menu.FirstHelpId() + menu.selected), menu.HelpFlags(),
                  FadeColour(fade, kWhite));
}

// ---- PICK_MENU

void PICK_MENU::Init() {
  Controller().background_mode = BACKGROUND_PICTURE;
  selected = 0;
  wobble_timer = wobble_scale = wobble_rotation = wobble_x = wobble_y = 0.0f;
}

void PICK_MENU::Update(bool active, float dt) {
  if (!active) return;
  const TITLE_RECORD& title = CurrentTitle();
  wobble_timer += dt;
  // Each shake picks new random offsets. Subtracting 0.05 plus a random delay keeps the leftover
  // time: a timer of 0.06 with a delay of 0.02 becomes -0.01, so the next shake comes 0.06 seconds
  // later.
  if (wobble_timer > 0.05f) {
    wobble_scale = EngineRandom.Range(-title.wobble_scale, title.wobble_scale);
    wobble_rotation = EngineRandom.Range(-title.wobble_rotation, title.wobble_rotation);
    wobble_x = EngineRandom.Range(-title.wobble_x, title.wobble_x);
    wobble_y = EngineRandom.Range(-title.wobble_y, title.wobble_y);
    wobble_timer -= 0.05f + EngineRandom.Range(title.wobble_delay_lo, title.wobble_delay_hi);
  }
  if (Pressed(ACTION_LEFT)) {
    PlaySound(SOUND_MOVE);
    --selected;
  } else if (Pressed(ACTION_RIGHT)) {
    PlaySound(SOUND_MOVE);
    ++selected;
  }
  // Clamped with no wrap: left at the first picture stays there.
  selected = std::clamp(selected, 0, count_ - 1);
  if (Pressed(ACTION_BACK) && IsBackAllowed(Controller())) {
    GetGame().GetInput()->Flush();
    OnBack();
    PlaySound(SOUND_BACK);
    Controller().Pop(TRANSITION_BACK);
    return;
  }
  if (Pressed(ACTION_SELECT)) {
    if (OnSelect(selected)) PlaySound(SOUND_SELECT);
  } else {
    OnHighlight(selected);
  }
}

void PICK_MENU::Draw() {
  const float fade = Fade();
  DrawMenuTitle(MenuString(title_id_), FadeColour(fade, kWhite));
  SPRITE_BANK& bank = Controller().pictures;
  // Without the frame picture in the bank, only the title and the help bar are drawn.
  if (frame_picture_ < bank.sprite_count) {
    const SPRITE& frame = bank.sprites[frame_picture_];
    const float wf = frame.width, hf = frame.height;
    const float step = wf + 20.0f;
    // The 20-pixel gap after the last cell is counted too, so the row sits 10 pixels left of
    // centre. With 100-pixel frames and three items, step is 120 and x starts at 140.
    float x = (640.0f - step * float(count_)) * 0.5f;
    // The frame is centred in a 349-pixel band from y 74: a 200-pixel frame gets its top at 148.5.
    const float top = (349.0f - hf) * 0.5f + 74.0f;
    for (int32_t i = 0; i < count_; ++i) {
      const RECT2D cell{x, x + wf, top, top + hf};
      const VECTOR2 centre(x + wf * 0.5f, top + hf * 0.5f);
      const bool chosen = i == selected;
      const int32_t picture = first_picture_ + i;
      // Each picture is scaled to the frame's size: a 50 by 50 picture in a 100 by 100 frame is
      // drawn at scale 2.
      if (picture < bank.sprite_count && bank.sprites[picture].width > 0 && bank.sprites[picture].height > 0) {
        const SPRITE& item = bank.sprites[picture];
        const uint32_t colour = FadeColour(fade, chosen ? kWhite : kGrey);
        bank.DrawRotated(picture, centre, UI_LAYER_MENU, &colour, VECTOR2(wf / item.width, hf / item.height), 0.0f);
      }
      DrawItemOverlay(i, cell, fade);
      const uint32_t frame_colour = FadeColour(fade, chosen ? kRed : kBlack);
      // Only the chosen frame is red and wobbled; the others are black at scale 1, unrotated.
      if (chosen) {
        bank.DrawRotated(frame_picture_, VECTOR2(centre.x + wobble_x, centre.y + wobble_y), UI_LAYER_MENU_OVER, &frame_colour,
                         VECTOR2(1 + wobble_scale, 1 + wobble_scale), wobble_rotation);
      } else {
        bank.DrawRotated(frame_picture_, centre, UI_LAYER_MENU_OVER, &frame_colour, VECTOR2(1, 1), 0.0f);
      }
      x += step;
    }
  }
  DrawMenuHelpBar(Controller(), MenuString(first_help_id_ + selected), ChoiceHints(Controller()),
                  FadeColour(fade, kWhite));
}

void PICK_MENU::DrawLockBadge(const RECT2D& cell, float fade) {
  // The tint's alpha is 64 times the fade: at fade 1 the colour is 0x40FF0000.
  USER_INTERFACE::DrawRoundRect(cell, 5.0f, UI_LAYER_MENU_TOP, (uint32_t(64.0f * fade) << 24) | 0xFF0000u);
  const VECTOR2 centre((cell.left + cell.right) * 0.5f, (cell.top + cell.bottom) * 0.5f);
  // The word is turned by 0.7853982 radians, a quarter of a half turn, across the cell.
  MenuPrint(GameResources.font30, centre, "LOCKED", UI_LAYER_MENU_TOP, FONT_ALIGN_CENTRE | 1, 0xFFFFFFFFu, 1.0f, 0.7853982f);
}

// ---- QUESTION_BOX

int32_t QUESTION_BOX::Update(bool active, float dt) {
  (void)dt;
  // Without the owner chain to reach the input, the box stays undecided.
  if (!active || !owner || !owner->owner) return kUndecided;
  CONTROLLER_MAP* input = owner->owner->game->GetInput();
  // Left chooses 1 and right chooses 0. Back answers no whatever is chosen, and select answers by
  // the choice.
  if (input->Triggered(ACTION_LEFT)) choice = 1;
  if (input->Triggered(ACTION_RIGHT)) choice = 0;
  if (input->Triggered(ACTION_BACK)) return kNo;
  if (input->Triggered(ACTION_SELECT)) return choice == 1 ? kYes : kNo;
  return kUndecided;
}

void QUESTION_BOX::Draw() {
  // The alpha is uint32_t(229.5), which is 229, so the box colour is 0xE50000CC.
  USER_INTERFACE::DrawRoundRect(RECT2D{160, 480, 120, 360}, 10.0f, UI_LAYER_MENU_OVER, (uint32_t(0.9f * 255) << 24) | 0x0000CCu);
  const RECT2D area{260, 380, 140, 340};
  FONT* font = GameResources.font16;
  const uint32_t white = 0xFFFFFFFFu;
  MenuPrintWrapped(font, area, MenuString(message_id), UI_LAYER_MENU_TOP, FONT_ALIGN_CENTRE | 1, white, 1.0f);
  MenuPrintWrapped(font, area, MenuString(10), UI_LAYER_MENU_TOP, FONT_ALIGN_CENTRE | FONT_ALIGN_MIDDLE, white, 1.0f);
  // The answer that matches the choice is drawn at scale 1.5, the other one at 1.
  MenuPrintWrapped(font, area, MenuString(8), UI_LAYER_MENU_TOP, FONT_ALIGN_BOTTOM | 1, white, choice == 1 ? 1.5f : 1.0f);
  MenuPrintWrapped(font, area, MenuString(9), UI_LAYER_MENU_TOP, FONT_ALIGN_BOTTOM | FONT_ALIGN_RIGHT, white,
                   choice == 0 ? 1.5f : 1.0f);
}
