#include "game/menus/startup_menus.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "corvane/foundation/colour.h"
#include "corvane/foundation/controller.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/font.h"
#include "corvane/render/interface_space.h"
#include "game/career/game_save.h"
#include "game/career/player_profile.h"
#include "game/game_action.h"
#include "game/game_resources.h"
#include "game/menus/list_menu.h"
#include "game/menus/main_menus.h"
#include "game/menus/menu_host.h"
#include "game/menus/menu_picture.h"
#include "game/menus/menu_text.h"
#include "game/title.h"
#include "game/user_interface.h"

namespace {

const uint8_t kTypingScanCodes[NAME_MENU::kTypingKeys] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20,
    22, 47, 17, 45, 21, 44, 11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 51, 52, 57};
const char kTypedCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,._";
const char kCycle[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789,.!?* ";
constexpr int32_t kBackspace = 14;

}  // namespace

// ---- LOGO_MENU

void LOGO_MENU::Init() {
  char file[32];
  std::snprintf(file, sizeof file, "screens\\logo%d.spr", int(logo_number));
  bank.Release();
  bank.Load(file);
  bank.Init();
  bank.Free();
}

void LOGO_MENU::Release() {
  // The copy must not outlive the bank: another picture may take its place.
  Controller().background_picture.Forget();
  bank.Release();
}

void LOGO_MENU::Update(bool active, float dt) {
  if (!active) return;
  time_left -= dt;
  if (time_left < 0.0f) {
    MENU_CONTROLLER& controller = Controller();
    const int32_t number = logo_number;
    // The pop hands this menu to the controller, which deletes it only after
    // its update: nothing of it is used after this point but copies.
    controller.Pop(TRANSITION_FADE_OUT);
    if (number == LOGO_FIRST) {
      controller.Push(TRACKED_NEW("LOGO_MENU::Update") LOGO_MENU(LOGO_SECOND), TRANSITION_FADE_IN);
    }
  }
}

// The menus' picture copy holds an opaque logo at the back buffer's size (the
// start-up menus show no background of their own): the controller copies its
// rows into a frame rather than stretching and filtering the picture again.
bool LOGO_MENU::ReadyCover() {
  return bank.sprite_count > 0 && Controller().background_picture.Ready(bank, 0, UI_LAYER_PICTURE);
}

void LOGO_MENU::Draw() {
  if (bank.sprite_count <= 0) return;
  const float shade = Shade();
  const RECT2D screen{0, InterfaceWidth, 0, InterfaceHeight};
  // Over the copy at full colour, the fade's black layer.
  if (Controller().CopiesPictureOf(this)) {
    if (shade < 1.0f) USER_INTERFACE::DrawRect(screen, UI_LAYER_FADE, PackColour(0.0f, 0.0f, 0.0f, 1.0f - shade));
    return;
  }
  const uint32_t colour = PackColour(shade, shade, shade, 1.0f);
  bank.Draw(0, screen, UI_LAYER_PICTURE, &colour);
}

bool LOGO_MENU::HidesScreen() const { return PictureHidesScreen(bank); }

// ---- BOOT_MENU

void BOOT_MENU::Init() {
  loaded = 0;
  const uint32_t status = SaveImage.Load();
  Controller().SetMusicVolume(Controller().music_factor);
  std::memcpy(static_cast<void*>(GetGame().GetProfile()), &SaveImage.profile, sizeof(PLAYER_PROFILE));
  loaded = status == GAME_SAVE::kLoaded ? 1 : 0;
  // The main menu asks the player before a new career may replace it.
  SaveDamaged = status == GAME_SAVE::kDamaged ? 1 : 0;
}

void BOOT_MENU::Update(bool active, float dt) {
  (void)dt;
  if (!active) return;
  if (!loaded) SaveImage.SetFullVolume();
  MENU_CONTROLLER& controller = Controller();
  controller.SetMusicVolume(controller.music_factor);
  controller.Replace(TRACKED_NEW("BOOT_MENU::Update") START_MENU, TRANSITION_FADE_OUT);
}

// ---- START_MENU

void START_MENU::Update(bool active, float dt) {
  (void)dt;
  if (!active) return;
  GetGame().GetRaceSetup()->sport = CurrentTitle().sport;
  Controller().Replace(TRACKED_NEW("START_MENU::Update") MAIN_MENU, TRANSITION_MENU_CROSS_FADE);
}

// ---- NAME_MENU

int32_t NAME_MENU::Length() const {
  const int32_t length = CurrentTitle().name_length;
  return length < 1 ? 1 : (length > kNameRoom ? kNameRoom : length);
}

char NAME_MENU::StepCharacter(char c, bool forwards) {
  const char* at = c ? std::strchr(kCycle, c) : nullptr;
  const int32_t n = int32_t(sizeof kCycle) - 1;
  if (!at) return char(uint8_t(c) + (forwards ? 1 : -1));
  const int32_t i = int32_t(at - kCycle);
  return kCycle[(i + (forwards ? 1 : n - 1)) % n];
}

void NAME_MENU::FinishName(char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == '\0') text[i] = ' ';
  }
  text[length] = '\0';
  for (int32_t i = length - 1; i >= 1 && text[i] == ' '; --i) text[i] = '\0';
}

bool NAME_MENU::NothingTyped() const {
  if (cursor != 0) return false;
  for (int32_t i = 1; i < Length(); ++i) {
    if (name[i] != '\0' && name[i] != ' ') return false;
  }
  return true;
}

char NAME_MENU::Proposed(int32_t position) const {
  return position == 0 ? 'A' : (name[position - 1] ? name[position - 1] : 'A');
}

void NAME_MENU::Init() {
  Controller().background_mode = BACKGROUND_PICTURE;
  blink_time = 0.0f;
  cursor = 0;
  std::memset(name, 0, sizeof name);
}

void NAME_MENU::Update(bool active, float dt) {
  if (!active) return;
  const int32_t last = Length() - 1;
  blink_time += dt;
  if (CONTROLLER::KeyTriggered(kBackspace) && cursor > 0) {
    name[cursor] = ' ';
    --cursor;
    blink_time = 0.0f;
    PlaySound(SOUND_BACK);
  }
  for (int32_t k = 0; k < kTypingKeys; ++k) {
    if (!CONTROLLER::KeyTriggered(kTypingScanCodes[k])) continue;
    name[cursor] = kTypedCharacters[k];
    if (cursor < last) {
      ++cursor;
      name[cursor] = ' ';
    }
    blink_time = 0.0f;
    PlaySound(SOUND_MOVE);
  }
  if (Pressed(ACTION_SELECT)) {
    PlaySound(SOUND_SELECT);
    Controller().Replace(TRACKED_NEW("NAME_MENU::Update") CHARACTER_MENU, TRANSITION_FORWARD);
    FinishName(name, Length());
    PLAYER_PROFILE* profile = GetGame().GetProfile();
    profile->ResetToDefaults();
    // The profile's name has room for 12 characters and its terminator.
    std::snprintf(profile->name, sizeof profile->name, "%s", name);
    profile->has_profile = 1;
    return;
  }
  // Each action is read once: reading it takes the press.
  const bool back = Pressed(ACTION_BACK);
  if (back && NothingTyped()) {
    // Back out of the name entry: the career stays as it was.
    PlaySound(SOUND_BACK);
    Controller().Pop(TRANSITION_BACK);
    return;
  }
  if (back) {
    name[cursor] = '\0';
    PlaySound(SOUND_BACK);
    if (cursor > 0) --cursor;
    blink_time = 0.0f;
  } else if (Pressed(ACTION_LEFT)) {
    PlaySound(SOUND_MOVE);
    if (cursor > 0) --cursor;
    blink_time = 0.0f;
  }
  if (Pressed(ACTION_RIGHT)) {
    if (cursor < last) ++cursor;
    PlaySound(SOUND_MOVE);
    blink_time = 0.0f;
  }
  const bool up = Pressed(ACTION_UP);
  const bool down = !up && Pressed(ACTION_DOWN);
  if (up || down) {
    PlaySound(SOUND_MOVE);
    blink_time = 0.0f;
    // An empty cell steps from the letter it shows, not from NUL.
    char& c = name[cursor];
    if (c == '\0' || c == ' ') {
      if (c == '\0') c = Proposed(cursor);
    }
    c = StepCharacter(c, down);
  }
}

void NAME_MENU::Draw() {
  DrawMenuTitle("Enter Your Name", FadeColour(Fade(), 0xFFFFFF));
  if (name[cursor] == '\0') name[cursor] = Proposed(cursor);
  FONT* font = GameResources.font30;
  float cw = 20.0f, ch = 30.0f;
  if (font && font->sprite_count > 0) {
    const VECTOR2 size = font->GetCharSize('W', 0);
    if (size.x > 0) cw = size.x;
    if (size.y > 0) ch = size.y;
  }
  const int32_t length = Length();
  const float y = (349.0f - ch) * 0.5f + ch + 74.0f;
  const float left = (640.0f - float(length) * cw) * 0.5f;
  for (int32_t i = 0; i < length; ++i) {
    char text[2] = {name[i], '\0'};
    if (text[0] == '\0' || text[0] == ' ') text[0] = '_';
    const VECTOR2 position(float(i) * cw + left, y);
    uint32_t colour = 0xFFFFFFFFu;
    if (i == cursor) {
      const float k = (std::sin(7.0f * blink_time) + 1.0f) * 0.5f;
      colour = (uint32_t(255.0f * k) << 24) | 0x00FF00u;
    }
    MenuPrint(font, position, text, UI_LAYER_MENU, 1, colour, 1.0f);
    MenuPrint(font, position, text, UI_LAYER_MENU, 1, 0x4CFFFFFFu, 1.0f);
  }
  DrawMenuHelpBar(Controller(), "", HINT_SELECT, FadeColour(Fade(), 0xFFFFFF));
}
