#pragma once
// What each mode ranks a finished run by, written once: the end of the race,
// the result screens, the score tables and the tools read it here.
//   race:       the time
//   token dash: the score, 25 points a token and the bonus points
//   slalom:     the time with the faults' penalty
#include <cstdint>

#include "game/career/player_profile.h"
#include "game/career/race_result.h"

constexpr int32_t kPointsPerToken = 25;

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
