#include "game/career/race_result.h"

#include <algorithm>
#include <cstdio>

namespace {

// The largest time the screens show; larger values (only from a damaged
// save) would not fit the whole-number conversions.
constexpr float kLongestTime = 1.0e6f;

}  // namespace

float ShownTime(float seconds) {
  if (!(seconds > 0.0f)) return 0.0f;
  return std::min(seconds, kLongestTime);
}

void FormatRaceTime(float seconds, char* out, int32_t size) {
  if (size <= 0) return;
  const float t = ShownTime(seconds);
  const int32_t whole = int32_t(t);
  // The shown time's whole seconds are 0 to 1e6; its hundredths come from a
  // rounded product and may stray a few past 0 to 99 near that end. The
  // bounds, which no shown time reaches, tell the compiler how long the text
  // can be.
  const int minutes = std::clamp(whole / 60, 0, 99999);
  const int secs = std::clamp(whole % 60, 0, 59);
  const int hundredths = std::clamp(int32_t(t * 100.0f) - 100 * whole, -99, 999);
  std::snprintf(out, size_t(size), "%02d:%02d:%02d", minutes, secs, hundredths);
}
