#pragma once
#include <algorithm>

// min(hi, max(v, lo)).
inline float Clamp(float v, float lo, float hi) { return std::min(hi, std::max(v, lo)); }
