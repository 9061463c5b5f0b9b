#pragma once
// What each mode ranks a finished run by, written once: the end of the race,
// the result screens, the score tables and the tools read it here.
//   race:       the time
//   token dash: the score, 25 points a token and the bonus points
//   slalom:     the time with the faults' penalty
// Each mode's default tables are written here too.
#include <cstddef>
#include <cstdint>

#include "game/career/player_profile.h"
#include "game/career/race_result.h"

constexpr int32_t kPointsPerToken = 25;

// A mode outside the three reads as the race.
constexpr int32_t ValidMode(int32_t mode) { return mode >= 0 && mode < kModes ? mode : MODE_RACE; }

constexpr int32_t TokenDashScore(int32_t tokens, int32_t bonus_points) {
  return kPointsPerToken * tokens + bonus_points;
}

inline int32_t TokenDashScore(const RACE_RESULT& result) {
  return TokenDashScore(result.tokens, result.bonus_points);
}

// Whether the mode's tables rank runs by score (else by time, lower first).
constexpr bool RanksByScore(int32_t mode) { return mode == MODE_TOKEN_DASH; }

// The time a run of the mode is ranked by; only the slalom adds a penalty.
inline float RankedTime(int32_t mode, const RACE_RESULT& result) {
  return mode == MODE_SLALOM ? result.time + result.penalty_time : result.time;
}

// Whether a run, by its ranked time and score, places above a table row.
inline bool RanksAbove(int32_t mode, float time, int32_t score, const SCORE_ENTRY& row) {
  return RanksByScore(mode) ? score > row.score : time < row.time;
}

// Sets the one value the mode's tables keep of a run: its score or its time.
inline void SetRankedValue(int32_t mode, float time, int32_t score, SCORE_ENTRY& entry) {
  if (RanksByScore(mode)) {
    entry.score = score;
  } else {
    entry.time = time;
  }
}

// The tables' heading of that value ("Score" or "Time") and its text (the
// score, or the time as FormatRaceTime writes it).
inline const char* RankedValueHeading(int32_t mode) { return RanksByScore(mode) ? "Score" : "Time"; }
void FormatRankedValue(int32_t mode, const SCORE_ENTRY& row, char* out, size_t size);

// The default tables' value in row `row` (0 first) of course `course`: each
// mode's first row and its step down the table; the token dash's first rows
// are the title's (TITLE_RECORD::token_dash_defaults).
void SetDefaultRankedValue(int32_t mode, int32_t course, int32_t row, SCORE_ENTRY& entry);
