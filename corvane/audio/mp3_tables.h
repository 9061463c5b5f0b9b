#pragma once
// Constant tables of the Layer III decoder: the standard's Huffman code tables,
// scale-factor bands and window coefficients, and the values derived from them
// (built once, on first use).
#include <cmath>
#include <cstdint>

#include "corvane/audio/mp3_vector.h"

// One level of a Huffman lookup: either a decoded value (subBits = 0) or a link
// to the next level, which is indexed by the following subBits bits.
struct MP3_HUFFMAN_ENTRY {
  uint16_t valueOrOffset;  // leaf: x << 4 | y (or v w x y for quadruples); link: entry index
  uint8_t length;          // leaf: bits this level consumes; 0 marks a code that does not exist
  uint8_t subBits;         // link: index width of the next level
};

struct MP3_HUFFMAN_TABLE {
  const MP3_HUFFMAN_ENTRY* entries;  // null for table 0 (all values zero)
  uint8_t rootBits;
  uint8_t linbits;
};

// Scale-factor band boundaries (in spectral lines) for one sampling frequency.
struct MP3_BAND_TABLE {
  uint16_t longBands[23];
  uint16_t shortBands[14];
};

struct MP3_TABLES {
  static constexpr int kQuarterPowerBase = 336;   // quarterPowers[q + base] = 2^(q / 4)
  static constexpr int kQuarterPowerCount = 384;  // q from -336 to 47
  float quarterPowers[kQuarterPowerCount];
  MP3_HUFFMAN_TABLE pairTables[32];
  MP3_HUFFMAN_TABLE quadTables[2];
  // sign(i) |i|^(4/3) for the quantised values -8206..8206, at signedPower43[i + kLargestValue].
  static constexpr int kLargestValue = 8206;
  float signedPower43[2 * kLargestValue + 1];
  float window[4][36];              // IMDCT windows for block types 0..3 (type 2 uses the first 12)
  // The long IMDCT through a DCT-IV of 18 points, split into two 9-point
  // cosine sums: imdctNine[r][m] = cos(pi r (2m+1) / 18), imdctOddScale[m] =
  // 1 / (2 cos(pi (2m+1) / 36)) (m < 9; rows padded with zeros).
  alignas(16) float imdctNine[9][12];
  alignas(16) float imdctOddScale[12];
  // The long windows as the hybrid filter bank applies them to the sums'
  // differences and totals: [type][0] for outputs 0..17, [type][1] for
  // 18..35, with the DCT-IV's output scale 1 / (2 cos(pi (2m+1) / 72)) and the
  // outputs' signs folded in; rows padded with zeros.
  alignas(16) float longWindows[4][2][20];
  // The same three tables with each value in all four lanes, for four
  // subbands at once: imdctNineLanes[r][m] (m < 5), imdctOddScaleLanes[m],
  // longWindowLanes[type][half][t].
  MP3_VEC4 imdctNineLanes[9][5];
  MP3_VEC4 imdctOddScaleLanes[9];
  MP3_VEC4 longWindowLanes[4][2][18];
  alignas(16) float imdctShort[6][8];  // [k][j] (rows padded with zeros): cos(pi/24 (2i+7)(2k+1)) for the independent outputs i
  float aliasCs[8], aliasCa[8];
  float dctConstants[31];           // 1 / (2 cos(k pi / N)), k odd, N = 64, 32, 16, 8, 4
  float synthesisWindow[512];       // D[i]
  // 32768 D with the synthesis's signs folded in, for the DCT outputs as the
  // filter keeps them: [i][0][j] = D[64i + j], [i][1][j] = -D[64i + 32 + j],
  // [i][2][q] = -D[64i + 16 + q], [i][3][q] = -D[64i + 48 + q].
  alignas(16) float synthesisFolded[8][4][16];
  float intensityRatio[7][2];       // MPEG-1 intensity positions 0..6: left and right factors
};

const MP3_TABLES& Mp3Tables();

// 2^(quarterSteps / 4), the requantisation's gain, from the table where the
// value can come from a stream (a global gain of 0 to 255 less scale factors).
inline float Mp3QuarterPower(const MP3_TABLES& tables, int quarterSteps) {
  const int index = quarterSteps + MP3_TABLES::kQuarterPowerBase;
  if (index >= 0 && index < MP3_TABLES::kQuarterPowerCount) return tables.quarterPowers[index];
  return static_cast<float>(std::exp2(quarterSteps * 0.25));
}

// Sampling-frequency index 0..8: MPEG-1 (44100, 48000, 32000), MPEG-2 (22050,
// 24000, 16000), MPEG 2.5 (11025, 12000, 8000).
extern const MP3_BAND_TABLE kMp3Bands[9];
extern const uint8_t kMp3Pretab[22];
extern const uint8_t kMp3ScaleFactorLengths[2][16];
// MPEG-2 scale-factor counts per group: [table][long / short / mixed][group].
extern const uint8_t kMp3LsfBandCounts[6][3][4];
