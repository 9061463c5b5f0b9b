#pragma once
// The result of the run just raced: what the race writes at the finish and
// the result screens and the score tables read.
#include <cstdint>

// How a run ended.
enum RACE_STATUS : int32_t { RACE_STATUS_DISQUALIFIED = 1, RACE_STATUS_FINISHED = 3 };

struct RACE_RESULT {
  float time = 0.0f;
  int32_t faults = 0;
  int32_t tokens = 0;
  int32_t bonus_points = 0;
  int32_t unused = 0;
  RACE_STATUS status = RACE_STATUS_FINISHED;
  float penalty_time = 0.0f;
};

// The time the screens show of a time in seconds: 0 for none (or not a
// number), at most 1e6 s.
float ShownTime(float seconds);
// "mm:ss:hh" of a time in seconds (minutes, seconds, hundredths) as the HUD
// and the result screens show it: the shown time (ShownTime), in whole
// minutes, whole seconds and hundredths, each cut toward zero.
void FormatRaceTime(float seconds, char* out, int32_t size);
