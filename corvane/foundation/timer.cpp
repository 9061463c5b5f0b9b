/*
 * Measures elapsed seconds from the performance counter, and every reading is reduced by the
 * shared paused offset. GetTime counts from start and GetDelta from lap_start, while Reset moves
 * both to now.
 */
#include "corvane/foundation/timer.h"

#include <atomic>

#include "corvane/foundation/error.h"
#include "platform/win32/clock.h"

namespace {

std::atomic<int64_t> g_paused_offset{0};

}  // namespace

int64_t TimerPausedOffset() { return g_paused_offset.load(); }
void AddTimerPausedOffset(int64_t counts) { g_paused_offset.fetch_add(counts); }

TIMER::TIMER() {
  // A zero frequency would make every division below meaningless.
  if (!QueryPerformanceFrequency(&frequency) || frequency <= 0) Error("No high performance timer available");
  start = lap_start = Now();
}

int64_t TIMER::Now() const {
  int64_t counter = 0;
  QueryPerformanceCounter(&counter);
  return counter - g_paused_offset.load();
}

void TIMER::Reset() {
  start = lap_start = Now();
  last_delta = 0.0f;
}

double TIMER::GetTime() { return static_cast<double>(Now() - start) / static_cast<double>(frequency); }

float TIMER::GetDelta(bool advance) {
  const int64_t now = Now();
  const double delta = static_cast<double>(now - lap_start) / static_cast<double>(frequency);
  // Two equal readings give 1e-8 instead of 0.
  last_delta = delta == 0.0 ? 1e-8f : static_cast<float>(delta);
  if (advance) lap_start = now;
  return last_delta;
}
