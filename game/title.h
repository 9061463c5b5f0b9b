#pragma once
// The title record: everything in which the two games built from this tree
// differ. Each program selects its record at start-up; the shared game code
// reads the values through CurrentTitle() and has no build-time switch.
#include <cstdint>

struct TITLE_RECORD {
  const char* name;         // the program's name
  int32_t sport;            // 0 skiing, 1 snowboarding: the profile's table index
  int32_t token_dash_defaults[3];  // default token-dash row-0 scores per course
};

extern const TITLE_RECORD KaltaroTitle;

const TITLE_RECORD& CurrentTitle();
// Selects the record every later call of CurrentTitle() returns.
void SelectTitle(const TITLE_RECORD& title);
