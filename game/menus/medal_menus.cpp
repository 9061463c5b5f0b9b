/*
 * Drives the screens after a top-three finish: the medal screen, the win screen and the credits.
 * MEDAL_MENU copies the profile's results in Init, then each Select press steps through its pages,
 * skipping those with nothing to announce, and finally pushes WINSCREEN or ends the level.
 * WINSCREEN loads its pictures and fireworks in Init and frees them in Release, which its
 * destructor also calls. CREDITS_MENU rebuilds its table on every Draw and scrolls it upward until
 * no entry remains below the top of the visible band.
 */
#include "game/menus/medal_menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/font.h"
#include "game/career/mode_rules.h"
#include "game/career/player_profile.h"
#include "game/game_action.h"
#include "game/game_resources.h"
#include "game/menus/list_menu.h"
#include "game/menus/menu_host.h"
#include "game/menus/menu_text.h"
#include "game/title.h"
#include "game/user_interface.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint8_t kCentred = FONT_ALIGN_CENTRE | FONT_ALIGN_MIDDLE;
constexpr uint8_t kBottomLeft = 1 | FONT_ALIGN_BOTTOM;
constexpr float kDegrees = 3.14159265f / 180.0f;
constexpr int32_t kFirstCharacterName = 62;
constexpr int32_t kFirstCourseName = 80;
constexpr int32_t kFirstPlaceText = 108;

void LoadPicture(SPRITE_BANK& bank, const char* file) {
  bank.Load(file);
  bank.Init();
  bank.Free();
}

// True only when every mode's best win count has reached kCourses; a single mode below it gives
// false.
bool EveryModeWon(const PLAYER_PROFILE& profile) {
  for (int32_t best : profile.best_wins) {
    if (best < kCourses) return false;
  }
  return true;
}

void PrintCentred(const VECTOR2& at, const char* text, uint32_t colour, float scale) {
  MenuPrint(GameResources.font30, at, text, UI_LAYER_MENU, kCentred, colour, scale);
}

}  // namespace

// ---- MEDAL_MENU

MEDAL_MENU::~MEDAL_MENU() { Release(); }

const char* MEDAL_MENU::MedalFile(int32_t place) {
  static const char* const kFiles[3] = {"medals\\gold.3df", "medals\\silver.3df", "medals\\bronze.3df"};
  return place >= 0 && place < 3 ? kFiles[place] : nullptr;
}

const char* MEDAL_MENU::MedalNode(int32_t place) {
  static const char* const kNodes[3] = {"GOLD", "SILVER", "BRONZ"};
  return place >= 0 && place < 3 ? kNodes[place] : nullptr;
}

void MEDAL_MENU::Init() {
  MENU_HOST& game = GetGame();
  const PLAYER_PROFILE& profile = *game.GetProfile();
  page = PAGE_MEDAL;
  time = 0.0f;
  place_ = profile.last_row;
  // loaded_ keeps the bank from loading twice if Init runs again; a place outside 0..2 loads no
  // medal, and Draw then skips the model.
  if (!loaded_ && MedalFile(place_)) {
    model_bank.Load(MedalFile(place_), false);
    model_bank.Init();
    model_bank.Free();
    medal.Bind(model_bank, MedalNode(place_), 0);
    loaded_ = true;
  }
  if (MedalFile(place_)) {
    const float* at = CurrentTitle().medal_positions[place_];
    medal_position = VECTOR4(at[0], at[1], at[2], 1.0f);
  }
  Controller().background_mode = BACKGROUND_VEIL;
  // The results are copied now, so the page skipping in Update works from the values as they were
  // when the screen opened.
  new_course = profile.new_course;
  new_character = profile.new_character;
  wins_improved = profile.wins_improved;
  all_won = EveryModeWon(profile) ? 1 : 0;
}

void MEDAL_MENU::Release() {
  if (!loaded_) return;
  // The model's instance refers to the bank's entities: it goes first.
  medal.GetInstance().Release();
  model_bank.Release();
  // Cleared so the destructor's Release after an explicit one does nothing.
  loaded_ = false;
}

void MEDAL_MENU::Update(bool active, float dt) {
  if (!active) return;
  time += dt;
  if (!Pressed(ACTION_SELECT)) return;
  // Each press moves one page and skips pages with nothing to show: with wins_improved 0,
  // new_character 2 and new_course -1, the first press passes the rank page to the character page,
  // and the second passes the course page and leaves.
  ++page;
  if (page == PAGE_RANK && !wins_improved) page = PAGE_CHARACTER;
  if (page == PAGE_CHARACTER && new_character < 0) page = PAGE_COURSE;
  if (page == PAGE_COURSE && new_course < 0) page = PAGE_COURSE + 1;
  if (page > PAGE_COURSE) {
    // The win screen follows only when every mode is won and this run improved the wins; otherwise
    // the level ends.
    if (all_won && wins_improved) {
      Controller().Push(TRACKED_NEW("MEDAL_MENU::Update") WINSCREEN, TRANSITION_CROSS_FADE);
    } else {
      GetGame().QuitLevel();
    }
    return;
  }
  // The rank sound plays only for a page that stays on screen.
  PlaySound(SOUND_RANK);
}

void MEDAL_MENU::Draw() {
  const TITLE_RECORD& title = CurrentTitle();
  MENU_HOST& game = GetGame();
  const PLAYER_PROFILE& profile = *game.GetProfile();
  const float fade = Fade();
  const uint32_t white = FadeColour(fade, kWhite);
  const int32_t mode = ValidMode(game.GetRaceSetup()->mode);
  static const int32_t kModeNames[kModes] = {75, 74, 73};
  char text[256];
  std::snprintf(text, sizeof text, "%s Results Table", MenuString(kModeNames[mode]));
  DrawMenuTitle(text, white);
  if (place_ >= 0 && place_ < 3) {
    PrintCentred(VECTOR2(320.0f, title.medal_place_y), MenuString(kFirstPlaceText + place_), white, 1.0f);
  }

  if (loaded_ && medal.IsBound()) {
    MATRIX world, scaling, translation;
    // The second angle grows by 90 degrees a second, a full turn every four seconds; the scaling
    // is uniform on all three axes.
    world.Rotation(title.medal_tilt, time * 90.0f * kDegrees, 0.0f);
    scaling.Scaling(title.medal_scale, title.medal_scale, title.medal_scale);
    translation.Translation(medal_position.x, medal_position.y, medal_position.z);
    world.Multiply(scaling);
    world.Multiply(translation);
    medal.SetMatrix(world);
    medal.Draw();
  }

  // k swings between 0 and 1 with a period of 2π/6, about 1.05 seconds, and drives the pulsing
  // colour of the page text.
  const float k = (std::sin(6.0f * time) + 1.0f) * 0.5f;
  const uint32_t colour = title.medal_pulse(k, fade);
  const char* heading = nullptr;
  char detail[256] = {};
  switch (page) {
    case PAGE_RANK:
      heading = MenuString(117);
      FillTextArgument(MenuString(118), WinTitle(profile.best_wins[mode]), detail, sizeof detail);
      break;
    case PAGE_CHARACTER:
      heading = MenuString(111);
      FillTextArgument(MenuString(114), MenuString(kFirstCharacterName + std::clamp(new_character, 0, 4)), detail,
                       sizeof detail);
      break;
    case PAGE_COURSE:
      heading = MenuString(112);
      FillTextArgument(MenuString(113), MenuString(kFirstCourseName + std::clamp(new_course, 0, 2)), detail,
                       sizeof detail);
      break;
    default:
      break;
  }
  // The medal page has no heading; only the rank, character and course pages print their two
  // lines, 32 pixels apart.
  if (heading) {
    PrintCentred(VECTOR2(320.0f, title.medal_page_y), heading, colour, title.medal_page_scale);
    PrintCentred(VECTOR2(320.0f, title.medal_page_y + 32.0f), detail, colour, title.medal_page_scale);
  }
  DrawMenuHelpBar(Controller(), "", HINT_SELECT, white);
}

// ---- WINSCREEN

WINSCREEN::~WINSCREEN() { Release(); }

void WINSCREEN::Init() {
  char file[64];
  // The clamp keeps the file number in 1..kCharacters, since the picture names count characters
  // from one.
  const int32_t character = std::clamp(GetGame().GetRaceSetup()->character, 0, kCharacters - 1);
  std::snprintf(file, sizeof file, CurrentTitle().win_character_picture, int(character + 1));
  LoadPicture(character_picture, file);
  LoadPicture(trophy_picture, "screens\\trophy.spr");
  LoadPicture(background_picture, "screens\\winscrn.spr");
  fireworks.Init();
  fireworks.Start();
  // Advances the fireworks by 0.2 seconds before the first frame is drawn.
  fireworks.Update(0.2f);
  Controller().RestartMusic();
}

void WINSCREEN::Release() {
  character_picture.Release();
  trophy_picture.Release();
  background_picture.Release();
  fireworks.Release();
}

void WINSCREEN::Update(bool active, float dt) {
  if (!active) return;
  fireworks.Update(dt);
  if (Pressed(ACTION_SELECT))
    Controller().Push(TRACKED_NEW("WINSCREEN::Update") CREDITS_MENU(CREDITS_AFTER_WIN), TRANSITION_CROSS_FADE);
}

void WINSCREEN::Draw() {
  const uint32_t opaque = kOpaqueWhite;
  // A picture is drawn only when its bank holds sprites, so one that failed to load is left out.
  if (background_picture.sprite_count > 0) {
    background_picture.Draw(0, RECT2D{0, 640, 0, 480}, UI_LAYER_PICTURE, &opaque);
  }
  if (character_picture.sprite_count > 0) {
    character_picture.DrawRotated(0, VECTOR2(400, 240), UI_LAYER_MENU_UNDER, &opaque, VECTOR2(1, 1), 0.0f);
  }
  if (trophy_picture.sprite_count > 0) {
    trophy_picture.DrawRotated(0, VECTOR2(160, 150), UI_LAYER_TROPHY, &opaque, VECTOR2(1, 1), 0.0f);
  }
  fireworks.Draw();
  const float fade = Fade();
  const uint32_t white = FadeColour(fade, kWhite);
  const float scale = CurrentTitle().win_text_scale;
  PrintCentred(VECTOR2(320, 336), MenuString(115), white, scale);
  PrintCentred(VECTOR2(320, 368), GetGame().GetProfile()->name, white, scale);
  PrintCentred(VECTOR2(320, 400), MenuString(116), white, scale);
  DrawMenuHelpBar(Controller(), "", HINT_SELECT, white);
}

// ---- CREDITS_MENU

const char* const CREDITS_MENU::kHeadings[kSections] = {
    "Executive Producer", "Original Game Design", "Production and Design", "Programming",
    "Art",                "Sound & Music",        "QA",
};

int32_t CREDITS_MENU::BuildTable(CREDIT_ENTRY* entries, int32_t room) {
  const TITLE_RECORD& title = CurrentTitle();
  int32_t count = 0;
  int32_t name_id = kFirstNameId;
  // Entries past room are dropped, so the returned count never exceeds room.
  auto add = [&](uint8_t heading, const char* text) {
    if (count < room) entries[count++] = CREDIT_ENTRY{heading, kOpaqueWhite, text};
  };
  for (int32_t section = 0; section < kSections; ++section) {
    if (section > 0) add(0, "");
    add(1, kHeadings[section]);
    // Name ids run on across sections: with two names in the first section and three in the
    // second, the first uses 152 and 153, the second 154 to 156.
    for (int32_t n = 0; n < title.credit_names[section]; ++n) add(0, MenuString(name_id++));
  }
  return count;
}

float CREDITS_MENU::BandAlpha(float y) {
  if (y <= 74.0f) return 0.0f;
  // Each edge is a linear 64-pixel ramp: y 106 gives (106 - 74) / 64 = 0.5.
  if (y < 138.0f) return (y - 74.0f) / 64.0f;
  if (y <= 359.0f) return 1.0f;
  if (y < 423.0f) return 1.0f - (y - 359.0f) / 64.0f;
  return 0.0f;
}

void CREDITS_MENU::Init() {
  Controller().background_mode = BACKGROUND_PICTURE;
  // With scroll 349 the first entry starts at y 423, exactly where BandAlpha reaches 0, so the
  // credits fade in from the bottom of the band.
  scroll = 349.0f;
  ended = 0;
}

void CREDITS_MENU::Update(bool active, float dt) {
  if (!active) return;
  scroll -= 30.0f * dt;
  bool leave = ended != 0;
  bool by_select = false;
  // Back leaves only while another menu lies underneath, as PopN never removes the bottom menu;
  // Select always leaves, and so does reaching the end.
  if (!leave) leave = Pressed(ACTION_BACK) && Controller().menu_count > 1;
  if (!leave) leave = by_select = Pressed(ACTION_SELECT);
  if (!leave) return;
  if (after_win) {
    GetGame().QuitLevel();
    return;
  }
  // Reaching the end without a press counts as going back and plays the back sound.
  PlaySound(by_select ? SOUND_SELECT : SOUND_BACK);
  Controller().Pop(TRANSITION_BACK);
}

void CREDITS_MENU::Draw() {
  const float fade = Fade();
  DrawMenuTitle("Credits", FadeColour(fade, kWhite));
  CREDIT_ENTRY entries[kMaxEntries];
  const int32_t count = BuildTable(entries, kMaxEntries);
  FONT* font = GameResources.font30;
  float y = scroll + 74.0f;
  int32_t visible = 0;
  for (int32_t i = 0; i < count; ++i) {
    const CREDIT_ENTRY& entry = entries[i];
    const float scale = entry.heading ? 1.0f : 0.7f;
    VECTOR2 size(0.0f, 0.0f);
    // Blank spacer entries take the height of a space; without a loaded font every size stays
    // zero.
    if (font && font->sprite_count > 0) size = entry.text[0] ? font->GetSize(entry.text) : font->GetCharSize(' ', 0);
    const float w = size.x * scale, h = size.y * scale;
    // An entry counts while its bottom edge is still below y 74; once none does, ended is set and
    // Update leaves on its next active frame.
    if (y + h > 74.0f) ++visible;
    if (entry.text[0]) {
      // The band alpha replaces the top byte of the entry's colour, and x centres the text across
      // the 640-pixel width.
      const uint32_t alpha = uint32_t(255.0f * BandAlpha(y));
      MenuPrint(font, VECTOR2((640.0f - w) * 0.5f, y + 1.5f * h), entry.text, UI_LAYER_MENU, kBottomLeft,
                (alpha << 24) | (entry.colour & 0xFFFFFFu), scale);
    }
    y += h;
  }
  if (visible == 0) ended = 1;
  // Back is hinted only when Update would honour it, with more than one menu on the stack.
  DrawMenuHelpBar(Controller(), "", Controller().menu_count == 1 ? HINT_SELECT : HINT_BACK | HINT_SELECT, FadeColour(fade, kWhite));
}
