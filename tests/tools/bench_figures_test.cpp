// The benchmarks' own readings of the process: the peak resident memory a
// /proc status text gives.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/bench_figures/bench_figures.h"

namespace {

TEST(BenchFiguresTest, PeakResidentMemoryIsTheVmHwmLineInKb) {
  struct CASE {
    const char* status;
    uint64_t kb;
  };
  const CASE cases[] = {
      {"Name:\tkaltaro\nVmPeak:\t  900000 kB\nVmHWM:\t  181948 kB\nVmRSS:\t  170000 kB\n", 181948},
      {"VmHWM: 7 kB", 7},                                  // the last line, without its newline
      {"VmRSS:\t  170000 kB\nVmPeak:\t  900000 kB\n", 0},  // no peak line: unknown, not another line's figure
      {"VmHWMx:\t 5 kB\nVmHWM:\t 6 kB\n", 6},              // only the line of that name
      {"VmHWM:\t 5 MB\n", 0},                              // a unit other than kB is not taken as kB
      {"VmHWM:\t\n", 0},
      {"", 0},
  };
  for (const CASE& c : cases) {
    std::istringstream status(c.status);
    EXPECT_EQ(PeakResidentKbOf(status), c.kb) << c.status;
  }
}

TEST(BenchFiguresTest, ThisProcessHasAPeakAtLeastItsResidentMemory) {
  // The peak is at least any resident figure read before it.
  const uint64_t resident = ProcessResidentBytes();
  std::ifstream status("/proc/self/status");
  const uint64_t peak_kb = PeakResidentKbOf(status);
  EXPECT_GE(peak_kb * 1024, resident);
  EXPECT_GT(peak_kb, 0u);
}

}  // namespace
