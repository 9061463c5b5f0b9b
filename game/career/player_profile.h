#pragma once
// The career record of the one player: name, high-score tables of every
// sport, mode and course, open courses, won courses, unlocked characters, and
// what the last race changed. The save record stores it byte for byte, so
// every offset below is a file offset too.
#include <cstddef>
#include <cstdint>

constexpr int kSports = 2;
constexpr int kModes = 3;
constexpr int kCourses = 3;
constexpr int kTableRows = 6;
constexpr int kCharacters = 5;

enum GAME_MODE : int32_t { MODE_RACE = 0, MODE_TOKEN_DASH = 1, MODE_SLALOM = 2 };

struct RACE_SETUP {
  int32_t mode = 0;
  int32_t sport = 0;
  int32_t character = 0;
  int32_t course = 0;
};

struct SCORE_ENTRY {
  char name[16];
  float time;
  int32_t score;
  int32_t wins;

  SCORE_ENTRY() : name{}, time(0.0f), score(0), wins(0) {}
};

struct PLAYER_PROFILE {
  char name[13];
  uint8_t has_profile;
  uint8_t padding0[2];
  int32_t new_course;
  int32_t new_character;
  uint8_t wins_improved;
  uint8_t padding1[3];
  int32_t best_wins[kModes];
  SCORE_ENTRY tables[kSports][kModes][kCourses][kTableRows];
  int32_t last_row;
  int32_t progress[kSports][kModes];
  int32_t won[kSports][kModes][kCourses];
  int32_t unlocked[kSports][kCharacters];

  PLAYER_PROFILE();

  void ResetToDefaults();
  // Row 0 of a table; indices outside their ranges count as 0.
  SCORE_ENTRY* GetTable(int32_t sport, int32_t mode, int32_t course);
  void SetProgress(const RACE_SETUP& setup, int32_t n);
  // Enters a finished run into its table: the row it took, or -1 when it
  // beat none (ties go below the rows they tie with).
  int32_t EnterRun(const RACE_SETUP& setup, float time, int32_t score);
  void RecordResult(const RACE_SETUP& setup);
  void UpdateWinCount(const RACE_SETUP& setup);
  // Makes a loaded copy safe to use: terminated names with printable
  // characters, and every number inside its range.
  void Sanitize();
};

static_assert(sizeof(SCORE_ENTRY) == 28, "score rows are 28 bytes");
static_assert(offsetof(SCORE_ENTRY, time) == 16 && offsetof(SCORE_ENTRY, score) == 20 &&
                  offsetof(SCORE_ENTRY, wins) == 24,
              "score row layout");
static_assert(sizeof(PLAYER_PROFILE) == 3204, "the profile is 3204 bytes");
static_assert(offsetof(PLAYER_PROFILE, has_profile) == 13 && offsetof(PLAYER_PROFILE, new_course) == 16 &&
                  offsetof(PLAYER_PROFILE, new_character) == 20 && offsetof(PLAYER_PROFILE, wins_improved) == 24 &&
                  offsetof(PLAYER_PROFILE, best_wins) == 28 && offsetof(PLAYER_PROFILE, tables) == 40 &&
                  offsetof(PLAYER_PROFILE, last_row) == 3064 && offsetof(PLAYER_PROFILE, progress) == 3068 &&
                  offsetof(PLAYER_PROFILE, won) == 3092 && offsetof(PLAYER_PROFILE, unlocked) == 3164,
              "profile layout");

// The six names of every default table, row 0 to row 5.
extern const char* const kDefaultTableNames[kTableRows];
// Whether the game's fonts draw this character: printable ASCII except '#',
// which starts a formatting code in printed text.
bool IsNameCharacter(char c);
