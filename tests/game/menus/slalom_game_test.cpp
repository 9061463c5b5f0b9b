// A slalom course started from the menus of the first title, in-process on
// the generated data with the virtual clock: once the race runs, the test
// makes the player go straight through five gates' poles. The fifth fault
// disqualifies; the game enters nothing in the tables, shows the score menu,
// and keeps the menus still for the first 4 s after the finish. The
// "DISQUALIFIED!" message is gone before the score table comes in.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "game/game.h"
#include "game/race/game_logic_slalom.h"
#include "game/effects/hud_messages.h"
#include "game/menus/main_menus.h"
#include "game/menus/menu.h"
#include "game/menus/menu_text.h"
#include "game/menus/result_menus.h"
#include "game/menus/startup_menus.h"
#include "game/program_entry.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "tests/support/fake_input.h"
#include "tests/support/menu_script.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/title_data_folder.h"

namespace fs = std::filesystem;

namespace {

// What the frame drawn since the last look printed: the message, the table's title.
bool g_disqualified_drawn = false, g_results_table_drawn = false;

void CaptureDisqualifiedMessage(const HUD_PRINT& print) {
  g_disqualified_drawn = g_disqualified_drawn || std::string(print.text ? print.text : "") == "DISQUALIFIED!";
}

void CaptureResultsTable(const char* text) {
  g_results_table_drawn = g_results_table_drawn || std::string(text) == "Results Table";
}

// A front-end run: it starts the window and sound stack, whose libraries'
// allocations the leak checker leaves out by library name
// (tests/support/sanitizer_options/opengl_leak_options.cpp).
class FRONT_END_SLALOM_TEST : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.emplace(FRONT_END_DATA_ROOT, "kaltaro", "slalom_game_");
    folder_ = data_->path();
  }
  void TearDown() override {
    SetHudPrintCapture(nullptr);
    SetMenuTextCapture(nullptr);
    data_.reset();
    SelectTitle(KaltaroTitle);
  }
  std::optional<TITLE_DATA_FOLDER> data_;
  fs::path folder_;  // the data folder, current during the test
};

TEST_F(FRONT_END_SLALOM_TEST, TheFifthFaultDisqualifiesAndTheMenusWaitFourSeconds) {
  VirtualClockScope clock;
  FakeInputBackend input;
  const int keyboard = input.AddKeyboard();
  // Main menu (new game), the name "A", character, mode (slalom), course 1.
  const struct {
    bool (*ready)(Game&);
    int key;
  } steps[] = {{TopIs<MAIN_MENU>, DIK_RETURN},      {TopIs<NAME_MENU>, DIK_A},        {TopIs<NAME_MENU>, DIK_RETURN},
               {TopIs<CHARACTER_MENU>, DIK_RETURN}, {TopIs<MODE_MENU>, DIK_RETURN}, {TopIs<LEVEL_MENU>, DIK_RETURN}};
  size_t next_step = 0;
  int key_frames = 0, held = 0;

  bool faulted = false;
  int32_t status = 0, faults = 0, last_row = 0;
  float penalty = 0.0f, frozen_until = 0.0f, moved_at = -1.0f;
  bool moved_while_frozen = false, score_menu = false;
  std::string level;
  int message_frames = 0, table_frames = 0, frames_with_both = 0;
  g_disqualified_drawn = g_results_table_drawn = false;
  SetHudPrintCapture(CaptureDisqualifiedMessage);
  SetMenuTextCapture(CaptureResultsTable);

  auto hook = [&](Game& game, int frame) {
    if (frame > 30000) Error("the slalom script stalled");
    message_frames += g_disqualified_drawn ? 1 : 0;
    table_frames += g_results_table_drawn ? 1 : 0;
    frames_with_both += g_disqualified_drawn && g_results_table_drawn ? 1 : 0;
    g_disqualified_drawn = g_results_table_drawn = false;
    auto& keys = input.device(keyboard).keys;
    if (key_frames > 0) {
      if (--key_frames == 2) keys[held] = 0;
    } else if (next_step < std::size(steps) && steps[next_step].ready(game)) {
      held = steps[next_step++].key;
      keys[held] = 0x80;
      key_frames = 4;
    }

    auto* slalom = dynamic_cast<GameLogicSlalom*>(game.GetLogic());
    if (!slalom) return;
    level = game.LastLevelName();
    if (!faulted && slalom->GetState() == RACE_STATE_RACING && slalom->result.time > 1.0f) {
      // Straight through the poles of the next five gates.
      for (int i = 0; i < 5 && slalom->next_gate < slalom->gates.Count(); ++i) {
        const GameLogicSlalom::Gate& gate = slalom->gates[slalom->next_gate];
        slalom->player_position = gate.position;
        slalom->TestGate(gate);
        ++slalom->next_gate;
      }
      faulted = true;
      return;
    }
    if (!faulted || slalom->GetState() != RACE_STATE_OVER) return;
    status = game.GetRaceResult()->status;
    faults = game.GetRaceResult()->faults;
    penalty = game.GetRaceResult()->penalty_time;
    last_row = game.GetProfile()->last_row;
    score_menu = score_menu || dynamic_cast<SCORE_MENU*>(game.GetMenus()->Top()) != nullptr;
    const float since = slalom->time_since_finish;
    // The score menu came in with a transition that the menus' first update
    // completes.
    const bool transition_done = game.GetMenus()->transition_kind == TRANSITION_NONE;
    if (since > 0.1f && since < 3.9f) {
      moved_while_frozen = moved_while_frozen || transition_done;
      frozen_until = since;
    } else if (since > 4.0f && moved_at < 0.0f && transition_done) {
      moved_at = since;
    }
    if (since > 6.0f) throw "";  // leave with an empty message, as quitting does
  };
  const int result = RunProgram(KaltaroTitle, hook);

  EXPECT_EQ(result, 0) << LastExitText();
  EXPECT_EQ(level, "levels\\level1sl");
  ASSERT_TRUE(faulted);
  EXPECT_EQ(status, RACE_STATUS_DISQUALIFIED) << "disqualified";
  EXPECT_EQ(faults, 5);
  EXPECT_EQ(penalty, 12.0f) << "the four penalties landed at the fifth fault";
  EXPECT_EQ(last_row, -1) << "a disqualified run enters no table";
  EXPECT_TRUE(score_menu);
  EXPECT_GT(frozen_until, 3.8f);
  EXPECT_FALSE(moved_while_frozen) << "the menus stay still for 4 s";
  EXPECT_GT(moved_at, 4.0f) << "and move on afterwards";
  EXPECT_LT(moved_at, 4.2f);
  EXPECT_GT(message_frames, 0) << "the message was drawn";
  EXPECT_GT(table_frames, 0) << "the table was drawn";
  EXPECT_EQ(frames_with_both, 0) << "the message covers the table coming in";
}

}  // namespace
