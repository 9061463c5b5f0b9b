/*
 * Parses and checks a 32-bit Layer III frame header and derives the frame size, channels, granules
 * and side-information size from its fields. It also checks whether two headers belong to one
 * stream and keeps a running CRC-16.
 */
#include "corvane/audio/mp3_header.h"

namespace {

const int kBitRates[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
const int kFrequencies[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

}  // namespace

// Feeds the lowest `bits` bits of value in, highest first. When the top CRC bit differs from the
// input bit, the shifted CRC is xored with the polynomial.
void MP3_CRC16::Add(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    const bool carry = ((crc_ >> 15) & 1) != ((value >> i) & 1);
    crc_ = static_cast<uint16_t>(crc_ << 1);
    if (carry) crc_ ^= 0x8005;
  }
}

bool MP3_HEADER::Parse(uint32_t headerWord) {
  // The top 11 bits must all be set, or there is no header here.
  if ((headerWord >> 21) != 0x7FF) return false;
  const int versionBits = (headerWord >> 19) & 3;
  if (versionBits == 1) return false;
  version = versionBits == 3 ? MP3_VERSION_1 : versionBits == 2 ? MP3_VERSION_2 : MP3_VERSION_2_5;
  // Layer is 4 minus the two layer bits, so only the bit pattern 01 passes.
  layer = 4 - ((headerWord >> 17) & 3);
  if (layer != 3) return false;
  protection = ((headerWord >> 16) & 1) == 0;
  bitRateIndex = (headerWord >> 12) & 15;
  frequencyIndex = (headerWord >> 10) & 3;
  // Indexes 0 and 15 hold 0 in the bit-rate table, and frequency index 3 would run past a
  // three-entry row.
  if (bitRateIndex == 0 || bitRateIndex == 15 || frequencyIndex == 3) return false;
  padding = (headerWord >> 9) & 1;
  privateBit = (headerWord >> 8) & 1;
  mode = (headerWord >> 6) & 3;
  modeExtension = (headerWord >> 4) & 3;
  copyright = (headerWord >> 3) & 1;
  original = (headerWord >> 2) & 1;
  emphasis = headerWord & 3;

  const bool lsf = version != MP3_VERSION_1;
  samplingFrequency = kFrequencies[version][frequencyIndex];
  const int bitRate = kBitRates[lsf ? 1 : 0][bitRateIndex] * 1000;
  // E.g. MPEG-1 at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417, plus 1 with padding.
  frameSize = (lsf ? 72 : 144) * bitRate / samplingFrequency + padding;
  channels = mode == MP3_MONO ? 1 : 2;
  granules = lsf ? 1 : 2;
  sideInfoSize = lsf ? (channels == 1 ? 9 : 17) : (channels == 1 ? 17 : 32);
  // Continuing the example for stereo without CRC: 418 - 4 - 0 - 32 = 382 bytes of main data.
  mainDataSlots = frameSize - 4 - (protection ? 2 : 0) - sideInfoSize;
  bandTable = version * 3 + frequencyIndex;
  word = headerWord;
  return mainDataSlots >= 0;
}

bool MP3_HEADER::SameStream(const MP3_HEADER& other) const {
  // The channel mode may change from frame to frame: the decoder keeps the
  // first frame's channel count and maps later frames onto it.
  return version == other.version && layer == other.layer && frequencyIndex == other.frequencyIndex;
}
