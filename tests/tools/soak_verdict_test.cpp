#include "tools/soak/soak_verdict.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int64_t kKilobyte = 1024;

using FIGURES = std::function<void(int32_t number, SOAK_COUNTERS& after)>;

// A session of `count` races numbered from `first`, each race's counters
// as a clean run leaves them and then changed by `figures`. Every mode on
// every course in turn, as a full soak runs them (nine levels), or, with
// `one_level`, the first course's race only.
std::vector<SOAK_RACE> Session(int32_t count, const FIGURES& figures, int32_t first = 1, bool one_level = false) {
  std::vector<SOAK_RACE> races;
  for (int32_t n = first; n < first + count; ++n) {
    SOAK_RACE race;
    race.number = n;
    race.mode = one_level ? 0 : (n - 1) % 3;
    race.course = one_level ? 0 : ((n - 1) / 3) % 3;
    race.after.tracked_blocks = 645;
    race.after.tracked_bytes = 18990968;
    race.after.heap_bytes = 19268048;
    race.after.descriptors = 6;
    race.after.textures = 32;
    race.after.vertex_buffers = 2;
    figures(n, race.after);
    races.push_back(race);
  }
  return races;
}

// As a clean run: each of the first races' level loads raises the heap for
// good, the third course's first load (race 7) the most; flat from there.
void Clean(int32_t n, SOAK_COUNTERS& after) { after.heap_bytes += n < 7 ? 12 * kKilobyte * n : 200 * kKilobyte; }

FIGURES HeapLeak(int64_t per_race) {
  return [per_race](int32_t n, SOAK_COUNTERS& after) { after.heap_bytes += per_race * n; };
}

TEST(SoakVerdictTest, ComparesTheRaceAfterEveryLevelsFirstLoadWithTheLast) {
  struct Case {
    const char* what;
    std::vector<SOAK_RACE> races;
    int32_t levels;
    bool compared;
    int32_t reference, last;  // race numbers when compared
    bool grew;
  };
  const Case cases[] = {
      {"one race", Session(1, Clean), 1, false, 0, 0, false},
      {"fewer races than levels", Session(5, Clean), 5, false, 0, 0, false},
      {"each level once, none after", Session(9, Clean), 9, false, 0, 0, false},
      {"clean, one race after the first loads", Session(10, Clean), 9, true, 9, 10, false},
      {"clean, 12 races", Session(12, Clean), 9, true, 9, 12, false},
      {"clean, 19 races", Session(19, Clean), 9, true, 9, 19, false},
      {"clean, 100 races numbered from 101", Session(100, Clean, 101), 9, true, 109, 200, false},
      {"the last level's first load raises memory",
       Session(12, [](int32_t n, SOAK_COUNTERS& after) {
         if (n < 9) return;
         after.heap_bytes += 500 * kKilobyte;
         after.tracked_blocks += 3;
       }),
       9, true, 9, 12, false},
      {"heap noise within the slack",
       Session(30, [](int32_t n, SOAK_COUNTERS& after) { after.heap_bytes += n % 2 ? 0 : 60 * kKilobyte; }), 9, true,
       9, 30, false},
      {"one level only", Session(2, Clean, 1, true), 1, true, 1, 2, false},
      {"a heap leak of 30 KB a race, 12 races", Session(12, HeapLeak(30 * kKilobyte)), 9, true, 9, 12, true},
      {"a heap leak of 2 KB a race, 100 races", Session(100, HeapLeak(2 * kKilobyte)), 9, true, 9, 100, true},
      {"a tracked block a race, 10 races",
       Session(10, [](int32_t n, SOAK_COUNTERS& after) { after.tracked_blocks += n; }), 9, true, 9, 10, true},
      {"a file descriptor left open at the last race",
       Session(12, [](int32_t n, SOAK_COUNTERS& after) { after.descriptors += n == 12; }), 9, true, 9, 12, true},
      {"a texture slot more at the last race",
       Session(12, [](int32_t n, SOAK_COUNTERS& after) { after.textures += n == 12; }), 9, true, 9, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SOAK_VERDICT verdict = JudgeSoakSession(c.races);
    EXPECT_EQ(verdict.levels, c.levels);
    EXPECT_EQ(verdict.compared, c.compared);
    if (!c.compared || !verdict.compared) continue;
    EXPECT_EQ(verdict.reference.number, c.reference);
    EXPECT_EQ(verdict.last.number, c.last);
    EXPECT_EQ(verdict.grew, c.grew);
  }
}

// Each counter, grown by one step past its slack between the two races,
// fails the session; shrinking never does.
TEST(SoakVerdictTest, EveryCounterThatGrowsFails) {
  const std::vector<std::function<void(SOAK_COUNTERS&, int64_t)>> counters = {
      [](SOAK_COUNTERS& c, int64_t by) { c.tracked_blocks += by; },
      [](SOAK_COUNTERS& c, int64_t by) { c.tracked_bytes += by * (kSoakByteSlack + 1); },
      [](SOAK_COUNTERS& c, int64_t by) { c.heap_bytes += by * (kSoakByteSlack + 1); },
      [](SOAK_COUNTERS& c, int64_t by) { c.descriptors += int32_t(by); },
      [](SOAK_COUNTERS& c, int64_t by) { c.file_handles += int32_t(by); },
      [](SOAK_COUNTERS& c, int64_t by) { c.entities += int32_t(by); },
      [](SOAK_COUNTERS& c, int64_t by) { c.materials += int32_t(by); },
      [](SOAK_COUNTERS& c, int64_t by) { c.textures += int32_t(by); },
      [](SOAK_COUNTERS& c, int64_t by) { c.vertex_buffers += int32_t(by); },
  };
  for (size_t i = 0; i < counters.size(); ++i) {
    SCOPED_TRACE(i);
    SOAK_COUNTERS earlier;
    earlier.heap_bytes = earlier.tracked_bytes = 1000000;
    earlier.descriptors = 6;
    SOAK_COUNTERS grown = earlier, shrunk = earlier;
    counters[i](grown, 1);
    counters[i](shrunk, -1);
    EXPECT_TRUE(SoakCountersGrew(earlier, grown));
    EXPECT_FALSE(SoakCountersGrew(earlier, shrunk));
    EXPECT_FALSE(SoakCountersGrew(earlier, earlier));
  }
}

}  // namespace
