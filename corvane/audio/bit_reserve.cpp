/*
 * Appends each frame's main data to the reservoir and points reading backBytes before it. When the
 * data would not fit, the newest bytes, at most 511, slide to the front first. Count is capped at
 * 3585, so the kept bytes plus the new ones always fit.
 */
#include "corvane/audio/bit_reserve.h"

#include <cstring>

namespace {

// The most a frame can reach back (MPEG-1's 9-bit main_data_begin).
constexpr uint32_t kLongestReach = 511;

}  // namespace

bool BIT_RESERVE::StartFrame(const uint8_t* mainData, int count, int backBytes) {
  if (count < 0) count = 0;
  if (count > kCapacity - int(kLongestReach)) count = kCapacity - int(kLongestReach);
  if (held_ + count > uint32_t(kCapacity)) {
    const uint32_t keep = held_ < kLongestReach ? held_ : kLongestReach;
    std::memmove(bytes_, bytes_ + held_ - keep, keep);
    held_ = keep;
  }
  const bool reachable = backBytes >= 0 && uint32_t(backBytes) <= held_;
  position_ = reachable ? (held_ - backBytes) * 8 : held_ * 8;
  std::memcpy(bytes_ + held_, mainData, count);
  held_ += count;
  // Zeroes the 64 padding bytes after the data, so cursor reads past End() see zeros.
  std::memset(bytes_ + held_, 0, 64);
  end_ = held_ * 8;
  return reachable;
}
