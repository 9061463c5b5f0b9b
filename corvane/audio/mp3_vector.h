#pragma once
// Four floats processed together (GCC and Clang vector extension). The hot
// loops of the decoder keep their running sums in these so they stay in
// registers instead of going through memory on every step.
#include <cstring>

typedef float MP3_VEC4 __attribute__((vector_size(16)));

inline MP3_VEC4 LoadVec4(const float* p) {
  MP3_VEC4 v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

inline void StoreVec4(float* p, MP3_VEC4 v) { std::memcpy(p, &v, sizeof(v)); }

inline MP3_VEC4 SplatVec4(float value) { return MP3_VEC4{value, value, value, value}; }
