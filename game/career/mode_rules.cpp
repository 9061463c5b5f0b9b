#include "game/career/mode_rules.h"

#include <cstdio>

#include "game/title.h"

namespace {

// The default tables by GAME_MODE: the first row's time on each course and
// the time added each row down (times lengthen down a table); the token
// dash's scores shrink instead.
constexpr float kDefaultFirstTime[kModes][kCourses] = {{60.0f, 140.0f, 135.0f}, {}, {60.0f, 160.0f, 170.0f}};
constexpr float kDefaultTimeStep[kModes] = {5.0f, 0.0f, 10.0f};
constexpr int32_t kDefaultScoreStep = 75;

}  // namespace

void FormatRankedValue(int32_t mode, const SCORE_ENTRY& row, char* out, size_t size) {
  if (RanksByScore(mode)) {
    std::snprintf(out, size, "%d", int(row.score));
  } else {
    FormatRaceTime(row.time, out, int32_t(size));
  }
}

void SetDefaultRankedValue(int32_t mode, int32_t course, int32_t row, SCORE_ENTRY& entry) {
  if (RanksByScore(mode)) {
    entry.score = CurrentTitle().token_dash_defaults[course] - kDefaultScoreStep * row;
  } else {
    entry.time = kDefaultFirstTime[mode][course] + kDefaultTimeStep[mode] * float(row);
  }
}
