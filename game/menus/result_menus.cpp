/*
 * Runs the after-race screens. RESULT_MENU reveals its lines one by one, then counts the mode's
 * figures into its score or total. SCORE_MENU reveals a course's score table row by row, after a
 * race or while browsing courses. TABLES_MENU picks the mode whose tables are browsed. The result
 * layout and count-up of each mode come from kResultScreens; the result menu's one timer runs the
 * reveal steps, a delay and the count-up, which sets it to kCountDone once done. Select then
 * pushes the score table, whose select pushes the medal menu for a top-three row or quits the
 * level.
 */
#include "game/menus/result_menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "corvane/foundation/controller_map.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/font.h"
#include "game/career/game_save.h"
#include "game/career/mode_rules.h"
#include "game/career/player_profile.h"
#include "game/career/race_result.h"
#include "game/game_action.h"
#include "game/game_resources.h"
#include "game/menus/medal_menus.h"
#include "game/menus/menu_host.h"
#include "game/menus/menu_text.h"
#include "game/title.h"
#include "game/user_interface.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kGreen = 0x00FF00;
constexpr uint8_t kTopLeft = 1;
constexpr uint8_t kCentred = FONT_ALIGN_CENTRE | FONT_ALIGN_MIDDLE;
constexpr float kColumnGap = 10.0f;   // clear pixels between a score table name and the next column
constexpr float kRevealStep = 0.5f;   // seconds between two result lines
constexpr float kCountDelay = 2.0f;   // from the last line to the count-up
constexpr int32_t kFirstCourseName = 80;

uint32_t GreyLevel(uint32_t alpha, int32_t level) {
  // The level is clamped to 0..255 and copied into red, green and blue: level 128 at alpha 255
  // gives 0xFF808080.
  const uint32_t g = uint32_t(std::clamp(level, 0, 255));
  return (alpha << 24) | (g << 16) | (g << 8) | g;
}

uint32_t Pulse(float fade, int32_t red, int32_t green_blue) {
  // Red and the shared green-blue level are clamped apart; alpha comes from the fade.
  const uint32_t r = uint32_t(std::clamp(red, 0, 255)), g = uint32_t(std::clamp(green_blue, 0, 255));
  return (FadeAlpha(fade) << 24) | (r << 16) | (g << 8) | g;
}

void PrintLine(float x, float y, const char* text, uint32_t colour) {
  MenuPrint(GameResources.font60, VECTOR2(x, y), text, UI_LAYER_MENU, kTopLeft, colour, 1.0f);
}

// The result screen's four lines: the time, then the mode's own.
using RESULT_TEXT = char[4][64];

// The count-up of a mode's figures into its score or total, `f` seconds in
// (`counting` false: not begun). Fills lines 1 to 3, ends the count-up
// (the menu's timer at kCountDone) once the figures are reached, and says
// whether the score or total moved this frame.
using COUNT_UP = bool (*)(RESULT_MENU& menu, const RACE_RESULT& result, bool counting, float f, RESULT_TEXT& text);

// A race has nothing to count.
bool CountUpRace(RESULT_MENU& menu, const RACE_RESULT&, bool, float, RESULT_TEXT&) {
  menu.timer = RESULT_MENU::kCountDone;
  return false;
}

// The bonus points and the tokens count down into the score.
bool CountUpTokenDash(RESULT_MENU& menu, const RACE_RESULT& result, bool counting, float f, RESULT_TEXT& text) {
  const int32_t bonus = std::max(result.bonus_points, 0), tokens = std::max(result.tokens, 0);
  int32_t a = 0, b = 0, score = 0;
  bool changed = false;
  if (counting) {
    // Bonus counts at 40 a second and tokens at 20, each capped at its total: 2.5 s in, with 150
    // bonus and 30 tokens, gives a = 100 and b = 30.
    a = int32_t(std::min(40.0f * f, float(bonus)));
    b = int32_t(std::min(20.0f * f, float(tokens)));
    // Ends only when both have reached their totals.
    if (a == bonus && b == tokens) menu.timer = RESULT_MENU::kCountDone;
    // The score comes from the counted parts alone, so it rises while the lines above it count
    // down.
    score = TokenDashScore(b, a);
    changed = score != menu.last_score;
    menu.last_score = score;
  }
  // Before the count-up a and b are 0, so the lines show the full figures and a score of 0.
  std::snprintf(text[1], sizeof text[1], "Tokens: %d", int(tokens - b));
  std::snprintf(text[2], sizeof text[2], "Score Bonus: %d", int(bonus - a));
  std::snprintf(text[3], sizeof text[3], "Score: %d", int(score));
  return changed;
}

// The faults' penalty counts down into the total time.
bool CountUpSlalom(RESULT_MENU& menu, const RACE_RESULT& result, bool counting, float f, RESULT_TEXT& text) {
  const int32_t fouls = std::max(result.faults, 0);
  const float penalty = ShownTime(result.penalty_time);
  float p = 0.0f;
  float total = ShownTime(result.time);
  bool changed = false;
  if (counting) {
    // Fouls count at 3 a second and penalty seconds at 10; n only decides the end, as the fouls
    // line always shows the full count.
    const int32_t n = int32_t(std::min(3.0f * f, float(fouls)));
    p = std::min(10.0f * f, penalty);
    // std::min returns the penalty itself once reached, so the exact float comparison holds.
    if (n == fouls && p == penalty) menu.timer = RESULT_MENU::kCountDone;
    total = ShownTime(result.time + p);
    changed = total != menu.last_total;
    menu.last_total = total;
  }
  // The penalty left, truncated to whole seconds and shown as minutes and seconds: 75.4 left
  // prints 01:15.
  const int32_t left = int32_t(penalty - p);
  char time_text[16];
  FormatRaceTime(total, time_text, sizeof time_text);
  std::snprintf(text[1], sizeof text[1], "Fouls: %d", int(fouls));
  std::snprintf(text[2], sizeof text[2], "Penalties: %02d:%02d", int(left / 60), int(left % 60));
  std::snprintf(text[3], sizeof text[3], "Total: %s", time_text);
  return changed;
}

// The result screen of each mode's run, by GAME_MODE: the lines its layout
// counts and those it draws (a race shows its time alone; the token dash and
// the slalom their three lines and the total), and its count-up.
struct MODE_RESULT_SCREEN {
  // Lines the layout is centred on and the reveal steps through.
  int32_t counted;
  // Lines drawn: the fourth line of a count-up mode appears after the reveal's extra step.
  int32_t shown;
  COUNT_UP count_up;
};
// Indexed by the mode after ValidMode, so each entry must sit at its GAME_MODE's value.
constexpr MODE_RESULT_SCREEN kResultScreens[kModes] = {
    {1, 1, CountUpRace}, {3, 4, CountUpTokenDash}, {3, 4, CountUpSlalom}};

}  // namespace

// k runs 0..1: k = 0 gives white, k = 1 gives red 252 with green and blue at 0.
uint32_t RedPulse(float k, float fade) { return Pulse(fade, 255 - int32_t(3.0f * k), 255 - int32_t(255.0f * k)); }

// k = 0 gives black and k = 1 white.
uint32_t BlackWhitePulse(float k, float fade) { return GreyLevel(FadeAlpha(fade), int32_t(255.0f * k)); }

// From grey 128 at k = 0 to white at k = 1.
uint32_t GreyWhitePulse(float k, float fade) { return GreyLevel(FadeAlpha(fade), 128 + int32_t(127.0f * k)); }

// ---- RESULT_MENU

void RESULT_MENU::Init() {
  Controller().background_mode = BACKGROUND_VEIL;
  revealed = 0;
  timer = 0.0f;
  last_score = 0;
  last_total = 0.0f;
  toggle = 0;
  PlaySound(SOUND_RANK);
  // Flushed so presses made before the menu opened are not read by its first Update.
  GetGame().GetInput()->Flush();
}

int32_t RESULT_MENU::LineCount() const {
  // Without an owner the race layout is used.
  return kResultScreens[ValidMode(owner ? owner->game->GetRaceSetup()->mode : MODE_RACE)].counted;
}

void RESULT_MENU::Update(bool active, float dt) {
  if (!active) return;
  const int32_t lines = LineCount();
  timer += dt;
  // One line per kRevealStep, then one extra step past the last line, which Draw waits for before
  // counting. The leftover time carries into the next step, so with one line the reveal ends after
  // 1 s.
  while (revealed < lines + 1 && timer > kRevealStep) {
    if (revealed < lines) PlaySound(SOUND_RANK);
    ++revealed;
    timer -= kRevealStep;
  }
  // Select during the reveal jumps to the last line; the extra step and the count-up still follow
  // in their own time.
  if (revealed < lines) {
    if (Pressed(ACTION_SELECT)) {
      GetGame().GetInput()->Flush();
      PlaySound(SOUND_RANK);
      revealed = lines;
    }
    return;
  }
  if (!Pressed(ACTION_SELECT)) return;
  GetGame().GetInput()->Flush();
  // A select before the count-up ends sets the timer to kCountDone; the next select moves on.
  if (timer < kCountDone) {
    PlaySound(SOUND_RANK);
    timer = kCountDone;
    return;
  }
  PlaySound(SOUND_SELECT);
  Controller().Push(TRACKED_NEW("RESULT_MENU::Update") SCORE_MENU(SCORE_AFTER_RACE), TRANSITION_FORWARD);
}

void RESULT_MENU::Draw() {
  // Flips every frame, so the count-up ticks on every other frame.
  toggle ^= 1;
  const float fade = Fade();
  const uint32_t alpha = FadeAlpha(fade);
  DrawMenuTitle("Results", FadeColour(fade, kWhite));

  const RACE_RESULT& result = *GetGame().GetRaceResult();
  const int32_t mode = ValidMode(GetGame().GetRaceSetup()->mode);
  const int32_t lines = LineCount();
  // The count-up begins kCountDelay after the extra reveal step, and f counts seconds from then.
  const bool counting = revealed >= lines + 1 && timer > kCountDelay;
  const float f = timer - kCountDelay;

  // The figures of each line as the count-up stands now.
  RESULT_TEXT text = {};
  char time_text[16];
  FormatRaceTime(result.time, time_text, sizeof time_text);
  std::snprintf(text[0], sizeof text[0], "Time: %s", time_text);
  const MODE_RESULT_SCREEN& screen = kResultScreens[mode];
  // The count-up can end itself here, by setting the timer, during Draw.
  const bool last_changed = screen.count_up(*this, result, counting, f, text);
  // Every other frame of the count-up ticks.
  if (last_changed && toggle) PlaySound(SOUND_MOVE);

  const int32_t shown_lines = screen.shown;
  // Centred on the counted lines: one line starts at (349 - 70) / 2 + 109 = 248.5 and three at
  // 178.5, each 70 below the last.
  float y = (349.0f - 70.0f * float(lines)) * 0.5f + 35.0f + 74.0f;
  for (int32_t k = 0; k < shown_lines; ++k, y += 70.0f) {
    // Lines past the reveal are not drawn.
    if (revealed < k) break;
    uint32_t colour = FadeColour(fade, kWhite);
    if (k == revealed) {
      // The newest line fades from black to white over 1/6 s of the timer: 0.1 s in gives level
      // 153.
      colour = GreyLevel(alpha, int32_t(std::min(6.0f * timer, 1.0f) * 255.0f));
    } else if (k == 3 && last_changed) {
      // The score or total line turns green on frames where it moved.
      colour = FadeColour(fade, kGreen);
    }
    PrintLine(30.0f, y, text[k], colour);
  }
  DrawMenuHelpBar(Controller(), "", HINT_SELECT, FadeColour(fade, kWhite));
}

// ---- SCORE_MENU

void SCORE_MENU::Init() {
  // The picture when browsing, the veil after a race.
  Controller().background_mode = browse_flag ? BACKGROUND_PICTURE : BACKGROUND_VEIL;
  timer = 0.0f;
  speed = 2.5f;
  const int32_t last_row = GetGame().GetProfile()->last_row;
  if (!browse_flag && last_row >= 0 && last_row <= 2) PlaySound(SOUND_TOP3);
}

// At speed 2.5, one second of timer shows 2 rows, capped at kTableRows.
int32_t SCORE_MENU::RowsShown() const { return int32_t(std::min(timer * speed, float(kTableRows))); }

void SCORE_MENU::Update(bool active, float dt) {
  if (!active) return;
  // The timer waits until the transition fade is full.
  if (Fade() >= 1.0f) timer += dt;
  if (browse_flag) {
    if (Pressed(ACTION_LEFT)) {
      // Browsing replaces this menu with the neighbouring course's; past either end the error
      // sound plays and the menu stays.
      if (course > 0) {
        PlaySound(SOUND_MOVE);
        Controller().Replace(TRACKED_NEW("SCORE_MENU::Update") SCORE_MENU(SCORE_BROWSING, course - 1), TRANSITION_BACK);
        return;
      }
      PlaySound(SOUND_ERROR);
    }
    if (Pressed(ACTION_RIGHT)) {
      if (course < kCourses - 1) {
        PlaySound(SOUND_MOVE);
        Controller().Replace(TRACKED_NEW("SCORE_MENU::Update") SCORE_MENU(SCORE_BROWSING, course + 1), TRANSITION_FORWARD);
        return;
      }
      PlaySound(SOUND_ERROR);
    }
    if (Pressed(ACTION_BACK)) {
      PlaySound(SOUND_BACK);
      Controller().Pop(TRANSITION_BACK);
      return;
    }
  }
  // Until the reveal ends, only the title's skip action works, jumping the timer to the end.
  if (timer <= RevealEnd()) {
    if (Pressed(CurrentTitle().score_skip_action)) {
      if (!browse_flag) PlaySound(SOUND_RANK);
      timer = RevealEnd();
    }
    return;
  }
  // A browsing table never leaves by select, only by back.
  if (browse_flag || !Pressed(ACTION_SELECT)) return;
  PlaySound(SOUND_SELECT);
  const int32_t last_row = GetGame().GetProfile()->last_row;
  // A row within the table marks the save pending.
  if (last_row >= 0 && last_row < kTableRows) SavePending = 1;
  if (last_row >= 0 && last_row <= 2) {
    Controller().Push(TRACKED_NEW("SCORE_MENU::Update") MEDAL_MENU, TRANSITION_FORWARD);
  } else {
    GetGame().QuitLevel();
  }
}

void SCORE_MENU::Draw() {
  const TITLE_RECORD& title = CurrentTitle();
  const float fade = Fade();
  const uint32_t white = FadeColour(fade, kWhite);
  MENU_HOST& game = GetGame();
  const RACE_SETUP& setup = *game.GetRaceSetup();
  const int32_t mode = ValidMode(setup.mode);
  // Clamped to 0..kCourses - 1 for the name and table lookups.
  const int32_t shown_course = std::clamp(browse_flag ? course : setup.course, 0, kCourses - 1);
  DrawMenuTitle(browse_flag ? MenuString(kFirstCourseName + shown_course) : "Results Table", white);

  // -1 matches no row, so browsing highlights none.
  const int32_t own_row = browse_flag ? -1 : game.GetProfile()->last_row;
  // (sin + 1) / 2 keeps k in 0..1 for the title's pulse colour.
  const float k = (std::sin(title.score_pulse_rate * timer) + 1.0f) * 0.5f;
  const uint32_t highlight = title.score_pulse(k, fade);

  FONT* font = GameResources.font30;
  const float* x = title.score_columns;
  const float header_y = 113.5f;
  MenuPrint(font, VECTOR2(x[0], header_y), "Place", UI_LAYER_MENU, kTopLeft, white, 1.0f);
  MenuPrint(font, VECTOR2(x[1], header_y), "Name", UI_LAYER_MENU, kTopLeft, white, 1.0f);
  MenuPrint(font, VECTOR2(x[2], header_y), RankedValueHeading(mode), UI_LAYER_MENU, kTopLeft, white, 1.0f);
  MenuPrint(font, VECTOR2(x[3], header_y), "Rank", UI_LAYER_MENU, kTopLeft, white, 1.0f);

  const SCORE_ENTRY* table = game.GetProfile()->GetTable(setup.sport, mode, shown_course);
  const int32_t rows = RowsShown();
  for (int32_t r = 0; r < rows; ++r) {
    const SCORE_ENTRY& row = table[r];
    uint32_t colour = r == own_row ? highlight : white;
    if (r == rows - 1) {
      // The newest row fades in over 1 / speed seconds: at timer 1.3 and speed 2.5, rows is 3 and
      // the third shows at alpha 0.25 times the fade.
      const float appear = std::clamp(timer * speed - float(rows), 0.0f, 1.0f);
      colour = (FadeAlpha(appear * fade) << 24) | (colour & 0xFFFFFFu);
    }
    const float y = 158.5f + 45.0f * float(r);
    static const char* const kPlaces[3] = {"1st", "2nd", "3rd"};
    char place[16], name[sizeof row.name + 1], value[32];
    if (r < 3) {
      std::snprintf(place, sizeof place, "%s", kPlaces[r]);
    } else {
      std::snprintf(place, sizeof place, "%dth", int(r + 1));
    }
    // "%.*s" reads at most the field's size, and the buffer has room for one more, so a name that
    // fills its field still prints terminated.
    std::snprintf(name, sizeof name, "%.*s", int(sizeof row.name), row.name);
    FormatRankedValue(mode, row, value, sizeof value);
    // A name of wide letters is narrowed to stay clear of the next column.
    const float name_scale = ScaleToFit(font, name, 1.0f, x[2] - x[1] - kColumnGap);
    MenuPrint(font, VECTOR2(x[0], y), place, UI_LAYER_MENU, kTopLeft, colour, 1.0f);
    MenuPrint(font, VECTOR2(x[1], y), name, UI_LAYER_MENU, kTopLeft, colour, name_scale);
    MenuPrint(font, VECTOR2(x[2], y), value, UI_LAYER_MENU, kTopLeft, colour, 1.0f);
    MenuPrint(font, VECTOR2(x[3], y), WinTitle(row.wins), UI_LAYER_MENU, kTopLeft, colour, 1.0f);
  }

  if (browse_flag) {
    static const int32_t kHints[kCourses] = {59, 60, 58};
    char help[256];
    // The help text's "%s" takes the hint of the shown course.
    FillTextArgument(MenuString(57), MenuString(kHints[shown_course]), help, sizeof help);
    DrawMenuHelpBar(Controller(), help, HINT_BACK, white);
  } else {
    DrawMenuHelpBar(Controller(), "", HINT_SELECT, white);
  }
}

// ---- TABLES_MENU

void TABLES_MENU::Init() { LIST_MENU::Init(); }

int32_t TABLES_MENU::ModeOfItem(int32_t index) {
  // Items run slalom, token dash, race, not in mode order; an index out of range clamps to the end
  // item.
  static const int32_t kModes[3] = {MODE_SLALOM, MODE_TOKEN_DASH, MODE_RACE};
  return kModes[std::clamp(index, 0, 2)];
}

bool TABLES_MENU::OnSelect(int32_t index) {
  // The race setup's mode picks the tables SCORE_MENU shows; browsing starts at the first course.
  GetGame().GetRaceSetup()->mode = ModeOfItem(index);
  Controller().Push(TRACKED_NEW("TABLES_MENU::OnSelect") SCORE_MENU(SCORE_BROWSING, 0), TRANSITION_FORWARD);
  return true;
}

void TABLES_MENU::Draw() {
  LIST_MENU::Draw();
  const PLAYER_PROFILE& profile = *GetGame().GetProfile();
  const char* win_title = WinTitle(profile.best_wins[ModeOfItem(selected)]);
  bool all_won = true;
  // Once every mode's best wins reach kCourses, one message replaces the strip of each item.
  for (int32_t best : profile.best_wins) all_won = all_won && best >= kCourses;
  char strip[256];
  if (all_won) {
    std::snprintf(strip, sizeof strip, "%s", MenuString(56));
  } else {
    // The selected item's text takes the win title of its mode's best wins.
    FillTextArgument(MenuString(53 + std::clamp(selected, 0, 2)), win_title, strip, sizeof strip);
  }
  // An empty strip, as from an id the table lacks, draws nothing.
  if (!strip[0]) return;
  const float fade = Fade();
  const TITLE_RECORD& title = CurrentTitle();
  USER_INTERFACE::DrawRoundRect(RECT2D{0, 640, 351, 386}, 5.0f, UI_LAYER_MENU_UNDER, uint32_t(32.0f * fade) << 24);
  MenuPrint(GameResources.font30, VECTOR2(320.0f, title.tables_strip_y), strip, UI_LAYER_MENU, kCentred,
            FadeColour(fade, kWhite), title.tables_strip_scale);
}
