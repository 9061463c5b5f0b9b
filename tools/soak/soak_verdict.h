#pragma once
// The soak's verdict on one title's session: which two races it compares
// and whether the counters grew between them. A level's first load may
// raise memory for good (containers settle at their largest size), so the
// reference is the race after which every level the session runs has
// loaded once; it is compared with the session's last race. Both figures
// are read back in the menus, with the level gone, so any two races after
// the first loads are alike. A session with no race after the reference
// (fewer races than levels, plus one) gives no verdict.
#include <vector>

#include "tools/soak/soak_counters.h"
#include "tools/soak/soak_driver.h"

// Tracked and heap bytes may move by this much between two races without
// counting as growth.
constexpr int64_t kSoakByteSlack = 64 * 1024;

// Whether any counter of `later` is above the same counter of `earlier`
// (the byte counters by more than the slack).
bool SoakCountersGrew(const SOAK_COUNTERS& earlier, const SOAK_COUNTERS& later);

struct SOAK_VERDICT {
  bool compared = false;  // false: too few races for a verdict
  int32_t levels = 0;     // the session's levels (mode and course pairs)
  SOAK_RACE reference;    // the race after which every level had loaded once
  SOAK_RACE last;
  bool grew = false;
};

// The verdict over a session's races in the order they ran.
SOAK_VERDICT JudgeSoakSession(const std::vector<SOAK_RACE>& races);
