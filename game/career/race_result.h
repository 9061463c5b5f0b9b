#pragma once
// The result of the run just raced: what the race writes at the finish and
// the result screens and the score tables read.
#include <cstdint>

struct RACE_RESULT {
  float time = 0.0f;
  int32_t faults = 0;
  int32_t tokens = 0;
  int32_t bonus_points = 0;
  int32_t unused = 0;
  int32_t status = 3;  // 3 finished, 1 disqualified
  float penalty_time = 0.0f;
};
