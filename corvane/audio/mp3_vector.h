#pragma once
// Four floats processed together (GCC and Clang vector extension). The hot
// loops of the decoder keep their running sums in these so they stay in
// registers instead of going through memory on every step. Where the
// conversion to 16-bit samples has an SSE2 form it is used; other machines
// take the plain loops.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

typedef float MP3_VEC4 __attribute__((vector_size(16)));

inline MP3_VEC4 LoadVec4(const float* p) {
  MP3_VEC4 v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

inline void StoreVec4(float* p, MP3_VEC4 v) { std::memcpy(p, &v, sizeof(v)); }

// The same for addresses known to be 16-byte aligned: the loads can then be
// folded into the arithmetic that uses them.
inline MP3_VEC4 LoadAlignedVec4(const float* p) {
  return *static_cast<const MP3_VEC4*>(__builtin_assume_aligned(p, 16));
}

inline MP3_VEC4 SplatVec4(float value) { return MP3_VEC4{value, value, value, value}; }

inline MP3_VEC4 ReverseVec4(MP3_VEC4 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }

// Rows become columns: afterwards a holds the first elements of a, b, c, d, and so on.
inline void TransposeVec4(MP3_VEC4& a, MP3_VEC4& b, MP3_VEC4& c, MP3_VEC4& d) {
  const MP3_VEC4 ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const MP3_VEC4 ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const MP3_VEC4 cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const MP3_VEC4 cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

// A value already scaled to the 16-bit range as a sample: clamped to
// -32768..32767 and rounded to the nearest integer (halves away from zero).
inline int16_t Mp3ToPcm(float scaled) {
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(scaled >= 0.0f ? scaled + 0.5f : scaled - 0.5f);
}

// Eight scaled values (a, then b) as samples, as Mp3ToPcm gives them.
inline void StorePcm8(int16_t* out, MP3_VEC4 a, MP3_VEC4 b) {
#if defined(__SSE2__)
  const __m128 low = _mm_set1_ps(-32768.0f);
  const __m128 high = _mm_set1_ps(32767.0f);
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  __m128 x = _mm_min_ps(_mm_max_ps(reinterpret_cast<__m128>(a), low), high);
  __m128 y = _mm_min_ps(_mm_max_ps(reinterpret_cast<__m128>(b), low), high);
  x = _mm_add_ps(x, _mm_or_ps(_mm_and_ps(x, sign), half));
  y = _mm_add_ps(y, _mm_or_ps(_mm_and_ps(y, sign), half));
  const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(x), _mm_cvttps_epi32(y));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
#else
  for (int i = 0; i < 4; ++i) out[i] = Mp3ToPcm(a[i]);
  for (int i = 0; i < 4; ++i) out[4 + i] = Mp3ToPcm(b[i]);
#endif
}

// left[i], right[i] -> out[2i], out[2i + 1] for i < count (a multiple of 8).
inline void InterleavePcm(const int16_t* left, const int16_t* right, int16_t* out, int count) {
#if defined(__SSE2__)
  for (int i = 0; i < count; i += 8) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8), _mm_unpackhi_epi16(l, r));
  }
#else
  for (int i = 0; i < count; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
#endif
}
