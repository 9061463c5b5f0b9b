/*
 * Checks PLAYER_PROFILE's score tables and career state: defaults for both titles, where a new run
 * is ranked, what finishing a race unlocks, and how out-of-range indices are clamped.
 * PROFILE_FIXTURE resets a profile named "AB" and plays a run through Finish, which calls
 * EnterRun, RecordResult and UpdateWinCount in that order, as after a race. Some tests switch the
 * global title, so the fixture puts Kaltaro back when it ends.
 */
#include "game/career/player_profile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"

namespace {

struct PROFILE_FIXTURE : ::testing::Test {
  PLAYER_PROFILE profile;
  RACE_SETUP setup;
  PROFILE_FIXTURE() {
    profile.ResetToDefaults();
    std::strcpy(profile.name, "AB");
  }
  ~PROFILE_FIXTURE() override { SelectTitle(KaltaroTitle); }
  // The table for the setup's current sport, mode and course.
  SCORE_ENTRY* Table() { return profile.GetTable(setup.sport, setup.mode, setup.course); }
  void Finish(float time, int32_t score = 0) {
    profile.EnterRun(setup, time, score);
    profile.RecordResult(setup);
    profile.UpdateWinCount(setup);
  }
};

TEST_F(PROFILE_FIXTURE, ConstructionAndDefaultsForBothTitles) {
  PLAYER_PROFILE fresh;
  EXPECT_STREQ(fresh.name, "New Player");
  EXPECT_EQ(fresh.new_course, -1);
  EXPECT_EQ(fresh.last_row, -1);
  // Before ResetToDefaults the table names are empty.
  EXPECT_STREQ(fresh.tables[1][2][2][5].name, "");

  const struct {
    const GAME_TITLE* title;
    int32_t token_base[3];
  } titles[] = {{&KaltaroTitle, {2550, 6750, 6825}}, {&PellorinTitle, {2550, 6875, 6900}}};
  for (const auto& t : titles) {
    SelectTitle(*t.title);
    PLAYER_PROFILE p;
    p.ResetToDefaults();
    for (int s = 0; s < kSports; ++s) {
      for (int c = 0; c < kCourses; ++c) {
        // Worked: for race on course 1, row 3 is 140 + 15 = 155 seconds.
        EXPECT_FLOAT_EQ(p.tables[s][MODE_RACE][c][3].time, (c == 0 ? 60 : c == 1 ? 140 : 135) + 15.0f);
        EXPECT_FLOAT_EQ(p.tables[s][MODE_SLALOM][c][2].time, (c == 0 ? 60 : c == 1 ? 160 : 170) + 20.0f);
        EXPECT_EQ(p.tables[s][MODE_TOKEN_DASH][c][1].score, t.token_base[c] - 75) << t.title->name;
        EXPECT_STREQ(p.tables[s][MODE_RACE][c][4].name, kDefaultTableNames[4]);
      }
      EXPECT_EQ(p.unlocked[s][1], 1);
      EXPECT_EQ(p.unlocked[s][2], 0);
    }
    // ResetToDefaults keeps the player's name.
    EXPECT_STREQ(p.name, "New Player") << "the name is kept";
  }
}

TEST_F(PROFILE_FIXTURE, TiesGoBelowAndTheLastRowDropsOut) {
  setup.mode = MODE_TOKEN_DASH;
  const int32_t row2 = Table()[2].score;
  const int32_t old_row4 = Table()[4].score;
  // A score equal to row 2's goes below it, into row 3.
  EXPECT_EQ(profile.EnterRun(setup, 0.0f, row2), 3);
  EXPECT_EQ(Table()[3].score, row2);
  EXPECT_STREQ(Table()[3].name, "AB");
  // Old row 4 moves down to row 5, and the old row 5 drops out.
  EXPECT_EQ(Table()[5].score, old_row4);

  EXPECT_EQ(profile.EnterRun(setup, 0.0f, 1), -1) << "outside the top six";
  EXPECT_EQ(profile.EnterRun(setup, 0.0f, 99999), 0);
  // The previous top score, 2550, is pushed down to row 1.
  EXPECT_EQ(Table()[1].score, 2550);
}

// Timed tables (race and slalom): a time equal to a row's goes below it, a
// time a little under it takes its place.
TEST_F(PROFILE_FIXTURE, AnEqualTimeGoesBelowTheRowItTies) {
  struct CASE {
    int32_t mode;
    int32_t tied_row;
    float offset;  // added to the tied row's time
    int32_t row;
  } cases[] = {
      {MODE_RACE, 2, 0.0f, 3},     {MODE_RACE, 2, -0.01f, 2}, {MODE_RACE, 0, 0.0f, 1},
      {MODE_RACE, 5, 0.0f, -1},    {MODE_SLALOM, 4, 0.0f, 5}, {MODE_SLALOM, 4, -0.01f, 4},
  };
  for (const CASE& c : cases) {
    // Reset each case so earlier entries do not shift the rows.
    profile.ResetToDefaults();
    setup.mode = c.mode;
    const float tied = Table()[c.tied_row].time;
    EXPECT_EQ(profile.EnterRun(setup, tied + c.offset, 0), c.row)
        << "mode " << c.mode << ", row " << c.tied_row << " time " << tied << " + " << c.offset;
    if (c.row >= 0) {
      EXPECT_STREQ(Table()[c.row].name, "AB");
      EXPECT_EQ(Table()[c.row].time, tied + c.offset);
    }
  }
}

TEST_F(PROFILE_FIXTURE, CareerStepsAfterARace) {
  // Fourth place opens nothing.
  Finish(72.0f);
  // Worked: 72 seconds beats row 3's default of 75 but not row 2, so the run lands in row 3.
  EXPECT_EQ(profile.last_row, 3);
  EXPECT_EQ(profile.progress[0][MODE_RACE], 0);
  EXPECT_EQ(profile.new_course, -1);

  // Third place on course 1 with progress 1 opens course 2.
  setup.course = 1;
  profile.progress[0][MODE_RACE] = 1;
  Finish(148.0f);
  EXPECT_EQ(profile.last_row, 2);
  EXPECT_EQ(profile.progress[0][MODE_RACE], 2);
  // With course-1 progress at 1, a third place raises progress to 2 and announces course 2.
  EXPECT_EQ(profile.new_course, 2);
  EXPECT_EQ(profile.new_character, -1);

  // First place on the last course: progress 3, no announcement, won, character 2 unlocked.
  setup.course = 2;
  Finish(10.0f);
  EXPECT_EQ(profile.progress[0][MODE_RACE], 3);
  EXPECT_EQ(profile.new_course, -1);
  EXPECT_EQ(profile.won[0][MODE_RACE][2], 1);
  EXPECT_EQ(profile.new_character, 2);
  EXPECT_EQ(profile.unlocked[0][2], 1);
  EXPECT_EQ(Table()[0].wins, 1);
  EXPECT_EQ(profile.best_wins[MODE_RACE], 1);
  EXPECT_EQ(profile.wins_improved, 1);

  // Winning it again unlocks nothing new and does not improve the count.
  Finish(9.0f);
  // Winning again unlocks nothing new, so no character is announced.
  EXPECT_EQ(profile.new_character, -1);
  EXPECT_EQ(Table()[0].wins, 1);
  EXPECT_EQ(profile.wins_improved, 0);

  // A run outside the table changes only the last race's announcements.
  Finish(999.0f);
  EXPECT_EQ(profile.last_row, -1);
  EXPECT_EQ(profile.new_course, -1);
  // Progress never goes down after a poor run.
  EXPECT_EQ(profile.progress[0][MODE_RACE], 3);
}

TEST_F(PROFILE_FIXTURE, IndicesOutsideTheirRangesCountAsZero) {
  // Each out-of-range index is treated as 0, so this is the first table.
  EXPECT_EQ(profile.GetTable(5, -1, 3), profile.GetTable(0, 0, 0));
  profile.SetProgress(RACE_SETUP{MODE_SLALOM, 1, 0, 0}, 9);
  // Worked: 9 is clamped to 3, the highest progress; -4 below it is clamped to 0.
  EXPECT_EQ(profile.progress[1][MODE_SLALOM], 3);
  profile.SetProgress(RACE_SETUP{MODE_SLALOM, 1, 0, 0}, -4);
  EXPECT_EQ(profile.progress[1][MODE_SLALOM], 0);
}

}  // namespace
