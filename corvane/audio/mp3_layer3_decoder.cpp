/*
 * Decodes one MPEG audio Layer III frame at a time into 16-bit PCM samples. DecodeFrame checks the
 * optional CRC, parses the side information and positions the bit reservoir (reserve_). It then
 * runs a first pass over every granule and channel, reading scale factors and the Huffman-coded
 * spectrum into values_. A second pass works one granule at a time: it requantizes into xr_,
 * applies joint stereo, adapts the channel count, reorders short blocks, antialiases, and runs the
 * hybrid IMDCT, whose overlap_ carries over to the next granule, before handing subbands_ to the
 * synthesis filters. bound_ holds, per channel, how many leading lines may be nonzero; each stage
 * updates it so later stages can skip silent subbands.
 */
#include "corvane/audio/mp3_layer3_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "corvane/audio/mp3_bitstream.h"
#include "corvane/audio/mp3_synthesis_filter.h"
#include "corvane/audio/mp3_tables.h"
#include "corvane/audio/mp3_vector.h"
#include "corvane/audio/obuffer.h"

namespace {

// Spectral lines per granule and channel: 32 subbands of 18 lines each.
constexpr int kLines = 576;

// The value of the next code word, or -1 for bits that are no code word of the table.
inline int DecodeSymbol(MP3_BIT_CURSOR& bits, const MP3_HUFFMAN_TABLE& table) {
  // The table is multi-level: each level is indexed by the next `width` bits, and an entry either
  // ends a code word or points to a subtable.
  const MP3_HUFFMAN_ENTRY* level = table.entries;
  int width = table.rootBits;
  for (;;) {
    const MP3_HUFFMAN_ENTRY& entry = level[bits.Peek(width)];
    // Length 0 marks a bit pattern that starts no code word of the table.
    if (entry.length == 0) return -1;
    // A leaf consumes only its own code length, which may be shorter than the bits peeked for the
    // index.
    if (entry.subBits == 0) {
      bits.Skip(entry.length);
      return entry.valueOrOffset;
    }
    // An inner entry consumes the whole index and continues in the subtable at valueOrOffset,
    // which is indexed by subBits bits.
    bits.Skip(width);
    level = table.entries + entry.valueOrOffset;
    width = entry.subBits;
  }
}

// Decodes the next code word; `word` holds the bits from the reading position
// (PeekWord) and is left holding the bits after the code word. A code word
// that the table's first level resolves is taken from `word` without reading
// again. -1 for bits that are no code word of the table.
inline int DecodeSymbolFromWord(MP3_BIT_CURSOR& bits, uint64_t& word, const MP3_HUFFMAN_TABLE& table) {
  // The next unread bit is the word's most significant bit, so the top rootBits bits form the
  // first-level index.
  const MP3_HUFFMAN_ENTRY& entry = table.entries[word >> (64 - table.rootBits)];
  if (entry.length != 0 && entry.subBits == 0) {
    bits.Skip(entry.length);
    // Shifting by the code length keeps `word` in step with the cursor, so the caller can read
    // sign bits from its top bits.
    word <<= entry.length;
    return entry.valueOrOffset;
  }
  // A code word longer than the first level takes the slow path, which moves the cursor by an
  // amount not known here, so `word` is peeked again.
  const int symbol = DecodeSymbol(bits, table);
  word = bits.PeekWord();
  return symbol;
}

// Lines of the long bands that a mixed block holds before its short bands.
int MixedLongEnd(const MP3_BAND_TABLE& bands) { return bands.shortBands[3] * 3; }

}  // namespace

// Zeroing values_ and xr_ makes any line that is never written read as zero.
MP3_LAYER3_DECODER::MP3_LAYER3_DECODER(int outputChannels) : outputChannels_(outputChannels) {
  std::memset(values_, 0, sizeof(values_));
  std::memset(xr_, 0, sizeof(xr_));
}

// Fills side_ from the side information and returns false for a window-switching granule with
// block type 0 or for more than 288 big-value pairs. All fields are read even when the result is
// false.
bool MP3_LAYER3_DECODER::ReadSideInfo(const uint8_t* data, int size) {
  MP3_BIT_READER bits(data, static_cast<uint32_t>(size));
  // For the lower sampling frequencies, main_data_begin is 8 bits, private bits take one per
  // channel, scfsi is absent and scalefac_compress is 9 bits.
  const bool lsf = header_.version != MP3_VERSION_1;
  side_.mainDataBegin = static_cast<int>(bits.Get(lsf ? 8 : 9));
  const int channels = header_.channels;
  // MPEG-1 has 5 private bits for mono and 3 for two channels.
  side_.privateBits = static_cast<int>(bits.Get(lsf ? channels : (channels == 1 ? 5 : 3)));
  if (!lsf) {
    for (int ch = 0; ch < channels; ++ch) {
      // One scfsi flag for each of the four scale-factor groups that ReadScaleFactors uses.
      for (int band = 0; band < 4; ++band) side_.scfsi[ch][band] = static_cast<int>(bits.Get(1));
    }
  }
  bool valid = true;
  for (int gr = 0; gr < header_.granules; ++gr) {
    for (int ch = 0; ch < channels; ++ch) {
      MP3_GRANULE_INFO& info = side_.granules[gr][ch];
      info.part23Length = static_cast<int>(bits.Get(12));
      info.bigValues = static_cast<int>(bits.Get(9));
      info.globalGain = static_cast<int>(bits.Get(8));
      info.scalefacCompress = static_cast<int>(bits.Get(lsf ? 9 : 4));
      info.windowSwitching = bits.Get(1) != 0;
      if (info.windowSwitching) {
        info.blockType = static_cast<int>(bits.Get(2));
        info.mixedBlock = bits.Get(1) != 0;
        for (int region = 0; region < 2; ++region) info.tableSelect[region] = static_cast<int>(bits.Get(5));
        // A window-switching granule codes only two regions; ReadSpectrum makes region 2 empty for
        // it.
        info.tableSelect[2] = 0;
        for (int window = 0; window < 3; ++window) info.subblockGain[window] = static_cast<int>(bits.Get(3));
        info.region0Count = info.blockType == 2 && !info.mixedBlock ? 8 : 7;
        info.region1Count = 20 - info.region0Count;
        // Block type 0 together with window switching is not a valid combination.
        if (info.blockType == 0) valid = false;
      } else {
        info.blockType = 0;
        info.mixedBlock = false;
        for (int region = 0; region < 3; ++region) info.tableSelect[region] = static_cast<int>(bits.Get(5));
        for (int window = 0; window < 3; ++window) info.subblockGain[window] = 0;
        info.region0Count = static_cast<int>(bits.Get(4));
        info.region1Count = static_cast<int>(bits.Get(3));
      }
      // The lower sampling frequencies carry no preflag here; ReadLsfScaleFactors sets it from
      // scalefac_compress.
      info.preflag = lsf ? false : bits.Get(1) != 0;
      info.scalefacScale = static_cast<int>(bits.Get(1));
      info.count1Table = static_cast<int>(bits.Get(1));
      // bigValues counts pairs, so more than 288 of them would exceed the 576 lines.
      if (info.bigValues > kLines / 2) valid = false;
    }
  }
  return valid;
}

// Reads the MPEG-1 scale factors from reserve_. slen1 and slen2 come from scalefacCompress and
// serve the low and high bands. The result is always true.
bool MP3_LAYER3_DECODER::ReadScaleFactors(int gr, int ch) {
  const MP3_GRANULE_INFO& info = side_.granules[gr][ch];
  MP3_SCALE_FACTORS& sf = scale_[gr][ch];
  const int slen1 = kMp3ScaleFactorLengths[0][info.scalefacCompress];
  const int slen2 = kMp3ScaleFactorLengths[1][info.scalefacCompress];
  sf.intensityScale = 0;
  if (info.ShortBlocks()) {
    int firstShort = 0;
    // A mixed block reads 8 long-band factors and then short bands 3 to 11 only, so
    // shortBands[0..2] are left as they were; Requantize starts the short part at band 3.
    if (info.mixedBlock) {
      for (int band = 0; band < 8; ++band) sf.longBands[band] = static_cast<uint8_t>(reserve_.Get(slen1));
      firstShort = 3;
    }
    for (int band = firstShort; band < 12; ++band) {
      // Short bands 0 to 5 use slen1, bands 6 to 11 use slen2, and each band has one factor per
      // window.
      const int length = band < 6 ? slen1 : slen2;
      for (int window = 0; window < 3; ++window) sf.shortBands[band][window] = static_cast<uint8_t>(reserve_.Get(length));
    }
    // Short band 12 has no transmitted factor, so it uses zero.
    for (int window = 0; window < 3; ++window) sf.shortBands[12][window] = 0;
    return true;
  }
  // Band boundaries of the four scfsi groups: bands 0-5, 6-10, 11-15 and 16-20.
  static const int kGroups[5] = {0, 6, 11, 16, 21};
  for (int group = 0; group < 4; ++group) {
    // Reuse applies only in the second granule. It reads no bits and copies granule 0's factor,
    // which the read loop in DecodeFrame has already stored.
    const bool reuse = gr == 1 && side_.scfsi[ch][group];
    for (int band = kGroups[group]; band < kGroups[group + 1]; ++band) {
      sf.longBands[band] = reuse ? scale_[0][ch].longBands[band]
                                 : static_cast<uint8_t>(reserve_.Get(group < 2 ? slen1 : slen2));
    }
  }
  // Long band 21 has no transmitted factor.
  sf.longBands[21] = 0;
  return true;
}

// Reads the scale factors of the lower sampling frequencies. The four slen widths and the
// band-count table come from the range that scalefac_compress falls in. Example: 123 gives slen
// {1,2,2,3} with table 0.
void MP3_LAYER3_DECODER::ReadLsfScaleFactors(int gr, int ch) {
  const MP3_GRANULE_INFO& info = side_.granules[gr][ch];
  MP3_SCALE_FACTORS& sf = scale_[gr][ch];
  // In joint stereo with intensity, the right channel codes its factors differently.
  const bool intensityChannel = ch == 1 && header_.mode == MP3_JOINT_STEREO && (header_.modeExtension & 1);
  int slen[4] = {};
  int table = 0;
  bool preflag = false;
  int compress = info.scalefacCompress;
  if (!intensityChannel) {
    if (compress < 400) {
      slen[0] = (compress >> 4) / 5;
      slen[1] = (compress >> 4) % 5;
      slen[2] = (compress & 15) >> 2;
      slen[3] = compress & 3;
      table = 0;
    } else if (compress < 500) {
      compress -= 400;
      slen[0] = (compress >> 2) / 5;
      slen[1] = (compress >> 2) % 5;
      slen[2] = compress & 3;
      table = 1;
    } else {
      compress -= 500;
      slen[0] = compress / 3;
      slen[1] = compress % 3;
      table = 2;
      preflag = true;
    }
    sf.intensityScale = 0;
  } else {
    // The low bit selects the intensity scale and the rest is split like the other ranges.
    // Example: 373 gives intensityScale 1, then 186-180=6, which gives slen {0,1,2} with table 4.
    sf.intensityScale = compress & 1;
    compress >>= 1;
    if (compress < 180) {
      slen[0] = compress / 36;
      slen[1] = (compress % 36) / 6;
      slen[2] = (compress % 36) % 6;
      table = 3;
    } else if (compress < 244) {
      compress -= 180;
      slen[0] = (compress & 63) >> 4;
      slen[1] = (compress & 15) >> 2;
      slen[2] = compress & 3;
      table = 4;
    } else {
      compress -= 244;
      slen[0] = compress / 3;
      slen[1] = compress % 3;
      table = 5;
    }
  }
  // This is written back into side_ so that Requantize applies the pretab. Only the range from 500
  // up sets it.
  side_.granules[gr][ch].preflag = preflag;
  // Selects the count column: 0 for long blocks, 1 for short blocks, 2 for mixed blocks.
  const int blockIndex = info.ShortBlocks() ? (info.mixedBlock ? 2 : 1) : 0;
  // Zero-initialised; the counts in kMp3LsfBandCounts decide how many entries are read, group by
  // group, with that group's slen.
  uint8_t values[40] = {};
  int count = 0;
  for (int group = 0; group < 4; ++group) {
    for (int n = 0; n < kMp3LsfBandCounts[table][blockIndex][group]; ++n) {
      values[count++] = static_cast<uint8_t>(reserve_.Get(slen[group]));
    }
  }
  // Clearing both arrays leaves zero in every band that the layout below does not fill.
  std::memset(sf.longBands, 0, sizeof(sf.longBands));
  std::memset(sf.shortBands, 0, sizeof(sf.shortBands));
  int next = 0;
  if (blockIndex == 0) {
    for (int band = 0; band < 21; ++band) sf.longBands[band] = values[next++];
    return;
  }
  int firstShort = 0;
  if (blockIndex == 2) {
    // A mixed block takes 6 long bands here, against 8 in ReadScaleFactors, and then the short
    // bands from band 3.
    for (int band = 0; band < 6; ++band) sf.longBands[band] = values[next++];
    firstShort = 3;
  }
  // Values arrive band by band, with the three windows of a band in turn.
  for (int band = firstShort; band < 12; ++band) {
    for (int window = 0; window < 3; ++window) sf.shortBands[band][window] = values[next++];
  }
}

// Huffman-decodes one granule and channel into values_: pairs up to bigValues*2, then quadruples
// of -1, 0 or 1 until the bit position `end`. It records the decoded length in nonzero_,
// zero-fills the rest and moves reserve_ to the cursor. The result is false on an invalid code
// word or on big values that run out of data.
bool MP3_LAYER3_DECODER::ReadSpectrum(int gr, int ch, uint32_t end) {
  const MP3_GRANULE_INFO& info = side_.granules[gr][ch];
  const MP3_BAND_TABLE& bands = kMp3Bands[header_.bandTable];
  const MP3_TABLES& tables = Mp3Tables();
  int* values = values_[gr][ch];
  const int bigEnd = info.bigValues * 2;
  int region1;
  int region2;
  if (info.windowSwitching) {
    // With window switching, region 0 ends after short band 3 (three windows) or long band 8, and
    // region 1 takes everything up to bigEnd.
    region1 = info.blockType == 2 && !info.mixedBlock ? bands.shortBands[3] * 3 : bands.longBands[8];
    region2 = kLines;
  } else {
    // Region 0 spans region0Count+1 long bands and region 1 the next region1Count+1. Example:
    // counts 7 and 5 give boundaries longBands[8] and longBands[14]. The minimum keeps the index
    // at 22 or below.
    region1 = bands.longBands[std::min(info.region0Count + 1, 22)];
    region2 = bands.longBands[std::min(info.region0Count + info.region1Count + 2, 22)];
  }
  // Clipping to bigEnd may leave a region empty; the count1 part starts at bigEnd regardless.
  region1 = std::min(region1, bigEnd);
  region2 = std::min(region2, bigEnd);

  // Decoding uses a local cursor; reserve_ catches up through Seek once decoding ends.
  MP3_BIT_CURSOR bits = reserve_.Cursor();
  int line = 0;
  for (int region = 0; region < 3; ++region) {
    const int regionEnd = region == 0 ? region1 : region == 1 ? region2 : bigEnd;
    // A copy: the stores of decoded values below cannot be taken to change it.
    const MP3_HUFFMAN_TABLE table = tables.pairTables[info.tableSelect[region]];
    const int linbits = table.linbits;
    // A table without entries codes every value as zero and reads no bits.
    if (!table.entries) {
      for (; line < regionEnd; ++line) values[line] = 0;
      continue;
    }
    for (; line < regionEnd; line += 2) {
      // Every pair in the big-values part must lie before `end`.
      if (bits.Position() >= end) return false;
      uint64_t word = bits.PeekWord();
      const int symbol = DecodeSymbolFromWord(bits, word, table);
      if (symbol < 0) return false;
      // The symbol packs x in its high nibble and y in its low nibble.
      int x = symbol >> 4;
      int y = symbol & 15;
      // 15 is an escape: linbits more bits are added to it. The order is x's extra bits, x's sign,
      // y's extra bits, y's sign. Example: x=15 with 4 linbits 0011 gives 18.
      if (linbits && (x == 15 || y == 15)) {
        if (x == 15) x += static_cast<int>(bits.Get(linbits));
        if (x && bits.Get(1)) x = -x;
        if (y == 15) y += static_cast<int>(bits.Get(linbits));
        if (y && bits.Get(1)) y = -y;
      } else {
        // The sign bits follow the code word: x's, then y's, each only for a
        // nonzero value (without branches: the signs are unpredictable).
        const int xCoded = x != 0;
        // After the decoder step, the top bit of `word` is the bit that follows the code word.
        const int xNegative = static_cast<int>(word >> 63) & xCoded;
        word <<= xCoded;
        const int yCoded = y != 0;
        const int yNegative = static_cast<int>(word >> 63) & yCoded;
        // XOR with -1 and adding 1 negates: 3 becomes -4, then -3. With a flag of 0 the value is
        // unchanged.
        x = (x ^ -xNegative) + xNegative;
        y = (y ^ -yNegative) + yNegative;
        bits.Skip(xCoded + yCoded);
      }
      values[line] = x;
      values[line + 1] = y;
    }
  }
  // Big values that end past `end` overran this granule's data.
  if (bits.Position() > end) return false;

  // count1Table selects one of the two quadruple tables.
  const MP3_HUFFMAN_TABLE quads = tables.quadTables[info.count1Table];
  while (bits.Position() < end) {
    if (line + 4 > kLines) return false;  // more data than the granule has lines
    uint64_t word = bits.PeekWord();
    const int symbol = DecodeSymbolFromWord(bits, word, quads);
    if (symbol < 0) return false;
    // The sign bits of the nonzero values follow the code word, in order.
    int quad[4];
    int signBits = 0;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      // The four low symbol bits flag the nonzero lines, highest bit first. Each value is 0, 1 or,
      // when its sign bit is set, -1.
      const int coded = (symbol >> (3 - i)) & 1;
      const int negative = static_cast<int>(word >> 63) & coded;
      quad[i] = coded - 2 * negative;
      word <<= coded;
      signBits += coded;
    }
    bits.Skip(signBits);
    // The quad is discarded and `line` stays put. DecodeFrame then seeks to `end`, which undoes
    // the overrun.
    if (bits.Position() > end) break;  // the last code word ran past the data: it is not part of it
    for (int i = 0; i < 4; ++i) values[line + i] = quad[i];
    line += 4;
  }
  reserve_.Seek(bits.Position());
  // Lines from `line` up are zero, and Requantize uses this as its limit.
  nonzero_[gr][ch] = line;
  for (int i = line; i < kLines; ++i) values[i] = 0;
  return true;
}

// Requantizes into xr_: each line becomes signedPower43 of its integer times a factor from
// Mp3QuarterPower. The exponent is gain less shift times the scale factor (plus pretab) for long
// bands, and additionally less 8 per subblock-gain step for short windows. bound_ becomes the
// decoded length.
void MP3_LAYER3_DECODER::Requantize(int gr, int ch) {
  const MP3_GRANULE_INFO& info = side_.granules[gr][ch];
  const MP3_SCALE_FACTORS& sf = scale_[gr][ch];
  const MP3_BAND_TABLE& bands = kMp3Bands[header_.bandTable];
  const MP3_TABLES& tables = Mp3Tables();
  const int* values = values_[gr][ch];
  float* xr = xr_[ch];
  const int limit = nonzero_[gr][ch];
  // scalefac_scale doubles the weight of each scale-factor step.
  const int shift = info.scalefacScale ? 4 : 2;
  const int gain = info.globalGain - 210;
  // Every line below the limit belongs to a band and is written below.
  std::memset(xr + limit, 0, sizeof(float) * (kLines - limit));

  // Ranges are clipped to `limit`, because lines above it were zeroed already.
  auto scaleLines = [&](int start, int end, int quarterSteps) {
    end = std::min(end, limit);
    if (start >= end) return;
    const float factor = Mp3QuarterPower(tables, quarterSteps);
    // The table is centred on kLargestValue, so negative values index directly.
    const float* power = tables.signedPower43 + MP3_TABLES::kLargestValue;
    for (int i = start; i < end; ++i) xr[i] = power[values[i]] * factor;
  };

  int shortStart = 0;
  if (!info.ShortBlocks() || info.mixedBlock) {
    // A mixed block stops its long part at MixedLongEnd; a long-only granule covers all 576 lines.
    const int longEnd = info.ShortBlocks() ? MixedLongEnd(bands) : kLines;
    for (int band = 0; band < 22 && bands.longBands[band] < longEnd; ++band) {
      // The pretab adds a fixed amount per band when preflag is set.
      const int pre = info.preflag ? kMp3Pretab[band] : 0;
      scaleLines(bands.longBands[band], std::min<int>(bands.longBands[band + 1], longEnd),
                 gain - shift * (sf.longBands[band] + pre));
    }
    if (!info.ShortBlocks()) {
      bound_[ch] = limit;
      return;
    }
    shortStart = 3;
  }
  for (int band = shortStart; band < 13; ++band) {
    const int width = bands.shortBands[band + 1] - bands.shortBands[band];
    for (int window = 0; window < 3; ++window) {
      const int start = bands.shortBands[band] * 3 + window * width;
      scaleLines(start, start + width, gain - 8 * info.subblockGain[window] - shift * sf.shortBands[band][window]);
    }
  }
  bound_[ch] = limit;
}

// Applies intensity stereo to granule gr. Each right-channel line above the last band with a
// nonzero right value gets that band's intensity position; a line with a position is rebuilt from
// the left value. The other lines get mid/side below `bound` when midSide is set. Nonzero is
// judged on the integer values in values_[gr][1].
void MP3_LAYER3_DECODER::ApplyIntensity(int gr, bool midSide, int bound) {
  const MP3_GRANULE_INFO& info = side_.granules[gr][1];
  const MP3_SCALE_FACTORS& sf = scale_[gr][1];
  const MP3_BAND_TABLE& bands = kMp3Bands[header_.bandTable];
  const MP3_TABLES& tables = Mp3Tables();
  const int* right = values_[gr][1];
  const bool lsf = header_.version != MP3_VERSION_1;
  int8_t position[kLines];
  // -1 means the line carries no intensity position.
  std::memset(position, -1, sizeof(position));

  // Position 7 means "no intensity position" in both versions (the reference
  // decoder agrees); MPEG-1 has no positions above it.
  auto mark = [&](int start, int end, int value) {
    if (value == 7 || (!lsf && value > 7)) return;
    for (int i = start; i < end && i < kLines; ++i) position[i] = static_cast<int8_t>(value);
  };
  auto anyNonzero = [&](int start, int end) {
    for (int i = start; i < end && i < kLines; ++i) {
      if (right[i]) return true;
    }
    return false;
  };
  // Finds the last long band with a nonzero right value below endLine, then marks every band above
  // it, never below firstBand.
  auto markLong = [&](int firstBand, int endLine) {
    int last = -1;
    for (int band = 0; band < 22 && bands.longBands[band] < endLine; ++band) {
      if (anyNonzero(bands.longBands[band], std::min<int>(bands.longBands[band + 1], endLine))) last = band;
    }
    for (int band = std::max(last + 1, firstBand); band < 22 && bands.longBands[band] < endLine; ++band) {
      // Band 21 borrows band 20's factor.
      const int source = std::min(band, 20);  // the last band has no factor of its own
      mark(bands.longBands[band], std::min<int>(bands.longBands[band + 1], endLine), sf.longBands[source]);
    }
  };

  if (!info.ShortBlocks()) {
    markLong(0, kLines);
  } else {
    const int firstShort = info.mixedBlock ? 3 : 0;
    bool shortPartSilent = true;
    // Short blocks find their last nonzero band per window, so each window has its own intensity
    // start.
    for (int window = 0; window < 3; ++window) {
      int last = -1;
      for (int band = firstShort; band < 13; ++band) {
        const int width = bands.shortBands[band + 1] - bands.shortBands[band];
        const int start = bands.shortBands[band] * 3 + window * width;
        if (anyNonzero(start, start + width)) last = band;
      }
      if (last >= 0) shortPartSilent = false;
      for (int band = std::max(last + 1, firstShort); band < 13; ++band) {
        const int width = bands.shortBands[band + 1] - bands.shortBands[band];
        const int start = bands.shortBands[band] * 3 + window * width;
        // Band 12 borrows band 11's factor.
        const int source = std::min(band, 11);
        mark(start, start + width, sf.shortBands[source][window]);
      }
    }
    // The long part of a mixed block gets positions only when the right channel's short part is
    // zero in every window.
    if (info.mixedBlock && shortPartSilent) markLong(0, MixedLongEnd(bands));
  }

  float* left = xr_[0];
  float* rightOut = xr_[1];
  const float root = static_cast<float>(1.0 / std::sqrt(2.0));
  // For the lower sampling frequencies, each step of position attenuates by sqrt(0.5) or by
  // 2^-0.25, depending on intensityScale.
  const double lsfBase = sf.intensityScale ? std::sqrt(0.5) : std::pow(2.0, -0.25);
  for (int i = 0; i < kLines; ++i) {
    const int p = position[i];
    if (p >= 0) {
      float kl;
      float kr;
      if (!lsf) {
        // MPEG-1 takes both ratios from intensityRatio.
        kl = tables.intensityRatio[p][0];
        kr = tables.intensityRatio[p][1];
      } else if (p == 0) {
        kl = kr = 1.0f;
      } else if (p & 1) {
        kl = static_cast<float>(std::pow(lsfBase, (p + 1) / 2));
        kr = 1.0f;
      } else {
        kl = 1.0f;
        kr = static_cast<float>(std::pow(lsfBase, p / 2));
      }
      // Both outputs derive from the left value, replacing the right channel's own spectrum.
      const float value = left[i];
      left[i] = value * kl;
      rightOut[i] = value * kr;
    } else if (midSide && i < bound) {
      const float mid = left[i];
      const float side = rightOut[i];
      left[i] = (mid + side) * root;
      rightOut[i] = (mid - side) * root;
    }
  }
}

// Joint stereo for two-channel streams only. The bound passed on is the larger of the two
// channels' bounds.
void MP3_LAYER3_DECODER::ProcessStereo(int gr) {
  if (header_.channels != 2 || header_.mode != MP3_JOINT_STEREO) return;
  const bool midSide = (header_.modeExtension & 2) != 0;
  const bool intensity = (header_.modeExtension & 1) != 0;
  const int bound = std::max(bound_[0], bound_[1]);
  if (intensity) {
    ApplyIntensity(gr, midSide, bound);
  } else if (midSide) {
    // Lines past the bound are zero in both channels: whole vectors may run over it.
    const MP3_VEC4 root = SplatVec4(static_cast<float>(1.0 / std::sqrt(2.0)));
    // Rounds up to whole vectors: a bound of 418 processes 420 lines.
    const int end = (bound + 3) & ~3;
    for (int i = 0; i < end; i += 4) {
      const MP3_VEC4 mid = LoadVec4(xr_[0] + i);
      const MP3_VEC4 side = LoadVec4(xr_[1] + i);
      StoreVec4(xr_[0] + i, (mid + side) * root);
      StoreVec4(xr_[1] + i, (mid - side) * root);
    }
  }
  // After intensity stereo, a right line above its own decoded range can be nonzero, so both
  // bounds open to all lines.
  bound_[0] = bound_[1] = intensity ? kLines : bound;
}

void MP3_LAYER3_DECODER::Reorder(int gr, int ch) {
  const MP3_GRANULE_INFO& info = side_.granules[gr][ch];
  if (!info.ShortBlocks()) return;
  const MP3_BAND_TABLE& bands = kMp3Bands[header_.bandTable];
  float* xr = xr_[ch];
  float reordered[kLines];
  const int firstShort = info.mixedBlock ? 3 : 0;
  const int start = bands.shortBands[firstShort] * 3;
  for (int band = firstShort; band < 13; ++band) {
    const int width = bands.shortBands[band + 1] - bands.shortBands[band];
    const int base = bands.shortBands[band] * 3;
    for (int window = 0; window < 3; ++window) {
      for (int j = 0; j < width; ++j) reordered[base + 3 * j + window] = xr[base + window * width + j];
    }
  }
  // Only lines from `start` were filled in `reordered`.
  std::memcpy(xr + start, reordered + start, sizeof(float) * (kLines - start));
  // Reordering spreads values over the whole short part, so the bound opens fully.
  bound_[ch] = kLines;
}

// Antialias butterflies with the aliasCs/aliasCa tables across subband boundaries. Pure short
// blocks get none and mixed blocks only the boundary between subbands 0 and 1. Long blocks stop at
// the boundary above the last used subband: a bound of 100 gives 6 used subbands and boundaries 1
// to 6.
void MP3_LAYER3_DECODER::Antialias(int gr, int ch) {
  const MP3_GRANULE_INFO& info = side_.granules[gr][ch];
  if (info.ShortBlocks() && !info.mixedBlock) return;
  const MP3_TABLES& tables = Mp3Tables();
  float* xr = xr_[ch];
  const int usedSubbands = (bound_[ch] + 17) / 18;
  const int lastBoundary = info.ShortBlocks() ? 1 : std::min(31, usedSubbands);
  // Eight butterflies across each subband boundary: line 18 sb - 1 - i with
  // line 18 sb + i; the lines below the boundary are read and written reversed.
  const MP3_VEC4 cs0 = LoadVec4(tables.aliasCs), cs1 = LoadVec4(tables.aliasCs + 4);
  const MP3_VEC4 ca0 = LoadVec4(tables.aliasCa), ca1 = LoadVec4(tables.aliasCa + 4);
  for (int sb = 1; sb <= lastBoundary; ++sb) {
    float* below = xr + 18 * sb - 8;
    float* above = xr + 18 * sb;
    const MP3_VEC4 upper0 = ReverseVec4(LoadVec4(below + 4));
    const MP3_VEC4 upper1 = ReverseVec4(LoadVec4(below));
    const MP3_VEC4 lower0 = LoadVec4(above);
    const MP3_VEC4 lower1 = LoadVec4(above + 4);
    StoreVec4(below + 4, ReverseVec4(upper0 * cs0 - lower0 * ca0));
    StoreVec4(below, ReverseVec4(upper1 * cs1 - lower1 * ca1));
    StoreVec4(above, lower0 * cs0 + upper0 * ca0);
    StoreVec4(above + 4, lower1 * cs1 + upper1 * ca1);
  }
  // The butterflies carry values one subband up; a mixed block keeps its wider bound.
  bound_[ch] = std::max(bound_[ch], std::min(kLines, (lastBoundary + 1) * 18));
}

namespace {

// Nine-point cosine sums over four subbands at once: out[m] = sum over r of
// in[r] cos(pi r (2m+1) / 18). Outputs m and 8 - m share their products: the
// odd terms change sign between them.
inline void NinePointSums(const MP3_VEC4 (&in)[9], const MP3_VEC4 (&cosines)[9][5], MP3_VEC4 (&out)[9]) {
#pragma GCC unroll 5
  // Example: for m=0, out[0] is even+odd and out[8] is even-odd; m=4 has no partner.
  for (int m = 0; m < 5; ++m) {
    const MP3_VEC4 even = in[0] * cosines[0][m] + in[2] * cosines[2][m] + in[4] * cosines[4][m] +
                          in[6] * cosines[6][m] + in[8] * cosines[8][m];
    const MP3_VEC4 odd = in[1] * cosines[1][m] + in[3] * cosines[3][m] + in[5] * cosines[5][m] + in[7] * cosines[7][m];
    out[m] = even + odd;
    if (m < 4) out[8 - m] = even - odd;
  }
}

// Rows of four subbands' 18 time slots, from vectors holding one slot of each.
inline void StoreSubbandRows(MP3_VEC4 (&slots)[18], float (*rows)[MP3_SYNTHESIS_FILTER::kSlotStride]) {
  // Each 4x4 transpose turns four slot vectors into four subband rows; slots 16 and 17 are copied
  // lane by lane.
  for (int t = 0; t < 16; t += 4) {
    TransposeVec4(slots[t], slots[t + 1], slots[t + 2], slots[t + 3]);
    for (int s = 0; s < 4; ++s) StoreVec4(rows[s] + t, slots[t + s]);
  }
  for (int s = 0; s < 4; ++s) {
    rows[s][16] = slots[16][s];
    rows[s][17] = slots[17][s];
  }
}

// Odd subbands negate their odd time slots (the frequency inversion); in a
// group of four subbands those are the odd lanes.
const MP3_VEC4 kOddLanesNegated = {1.0f, -1.0f, 1.0f, -1.0f};

}  // namespace

// Runs the IMDCT with overlap-add into subbands_. Short or mixed granules go subband by subband;
// long ones go in eight groups of four subbands. Subbands at or above ceil(bound/18) count as
// uncoded. Example: 6 used subbands code groups 0 and 1 and skip the rest.
void MP3_LAYER3_DECODER::HybridSynthesis(int gr, int ch) {
  const MP3_GRANULE_INFO& info = side_.granules[gr][ch];
  const int usedSubbands = (bound_[ch] + 17) / 18;
  if (info.ShortBlocks()) {
    for (int sb = 0; sb < 32; ++sb) SubbandHybrid(gr, ch, sb, sb < usedSubbands);
    return;
  }
  // Start and stop windows apply only with window switching; otherwise the normal window, type 0,
  // is used.
  const int type = info.windowSwitching ? info.blockType : 0;
  for (int group = 0; group < 8; ++group) LongBlockGroup(ch, group, type, 4 * group < usedSubbands);
}

// Four subbands of long blocks side by side, one in each lane: the 36-point
// IMDCT through a DCT-IV of 18 points, split into two 9-point cosine sums of
// a[r] = u[2r] and w[r] = u[2r+1] + u[2r-1], with u[k] = x[k] + x[k-1].
void MP3_LAYER3_DECODER::LongBlockGroup(int ch, int group, int type, bool coded) {
  const MP3_TABLES& tables = Mp3Tables();
  MP3_VEC4(&overlap)[18] = overlap_[ch][group];
  MP3_VEC4 out[18];
  // With zero input the output is just the stored overlap, and the next granule's overlap is zero.
  if (!coded) {
    for (int t = 0; t < 18; ++t) {
      out[t] = (t & 1) ? overlap[t] * kOddLanesNegated : overlap[t];
      overlap[t] = MP3_VEC4{};
    }
    StoreSubbandRows(out, subbands_[ch] + 4 * group);
    return;
  }
  // A group covers 72 lines, and lane s takes subband 4*group+s.
  const float* in = xr_[ch] + 72 * group;
  MP3_VEC4 x[18];
  // After the transpose, x[k+s] holds line k+s of each of the four subbands.
  for (int k = 0; k < 16; k += 4) {
    x[k] = LoadVec4(in + k);
    x[k + 1] = LoadVec4(in + 18 + k);
    x[k + 2] = LoadVec4(in + 36 + k);
    x[k + 3] = LoadVec4(in + 54 + k);
    TransposeVec4(x[k], x[k + 1], x[k + 2], x[k + 3]);
  }
  x[16] = MP3_VEC4{in[16], in[34], in[52], in[70]};
  x[17] = MP3_VEC4{in[17], in[35], in[53], in[71]};

  MP3_VEC4 a[9];
  MP3_VEC4 w[9];
  MP3_VEC4 previousOdd = {};  // u[2r-1]
#pragma GCC unroll 9
  for (int r = 0; r < 9; ++r) {
    // a[r] = u[2r]; u[0] has no previous line.
    a[r] = r ? x[2 * r] + x[2 * r - 1] : x[0];
    const MP3_VEC4 uOdd = x[2 * r + 1] + x[2 * r];
    // w[r] = u[2r+1] + u[2r-1], with u[-1] taken as zero.
    w[r] = uOdd + previousOdd;
    previousOdd = uOdd;
  }
  MP3_VEC4 evenSums[9];
  MP3_VEC4 oddSums[9];
  NinePointSums(a, tables.imdctNineLanes, evenSums);
  NinePointSums(w, tables.imdctNineLanes, oddSums);

  // Outputs 8 - n and 9 + n take E[n] - O[n], outputs 26 - n and 27 + n take
  // E[n] + O[n]; the window rows carry the signs and the DCT-IV's scale.
  const MP3_VEC4(&windowFirst)[18] = tables.longWindowLanes[type][0];
  const MP3_VEC4(&windowSecond)[18] = tables.longWindowLanes[type][1];
#pragma GCC unroll 9
  for (int n = 0; n < 9; ++n) {
    const MP3_VEC4 odd = oddSums[n] * tables.imdctOddScaleLanes[n];
    const MP3_VEC4 difference = evenSums[n] - odd;
    const MP3_VEC4 sum = evenSums[n] + odd;
    // The first half goes out with the last granule's overlap added; the second half is kept as
    // the next overlap.
    out[8 - n] = difference * windowFirst[8 - n] + overlap[8 - n];
    out[9 + n] = difference * windowFirst[9 + n] + overlap[9 + n];
    overlap[8 - n] = sum * windowSecond[8 - n];
    overlap[9 + n] = sum * windowSecond[9 + n];
  }
#pragma GCC unroll 9
  // Frequency inversion on the odd time slots of the odd lanes.
  for (int t = 1; t < 18; t += 2) out[t] *= kOddLanesNegated;
  StoreSubbandRows(out, subbands_[ch] + 4 * group);
}

// One subband of a granule with short blocks (the long subbands of a mixed
// block included), on its own.
void MP3_LAYER3_DECODER::SubbandHybrid(int gr, int ch, int sb, bool coded) {
  const MP3_GRANULE_INFO& info = side_.granules[gr][ch];
  const MP3_TABLES& tables = Mp3Tables();
  const float* xr = xr_[ch];
  constexpr int kStride = MP3_SYNTHESIS_FILTER::kSlotStride;
  // The windowed IMDCT output: its first 18 values go out with the overlap
  // of the last granule, the last 18 are the overlap of the next. Both rows
  // are padded with zeros to whole vectors.
  alignas(16) float first[kStride] = {};
  alignas(16) float second[kStride] = {};
  if (coded) {
    const float* in = xr + 18 * sb;
    // In a mixed block, subbands 0 and 1 are long blocks with the normal window.
    const bool shortBlock = info.ShortBlocks() && !(info.mixedBlock && sb < 2);
    if (!shortBlock) {
      const int type = info.windowSwitching && !(info.mixedBlock && sb < 2) ? info.blockType : 0;
      // The 36-point IMDCT through a DCT-IV of 18 points, split into two
      // 9-point cosine sums: a[r] = u[2r] and w[r] = u[2r+1] + u[2r-1]
      // with u[k] = in[k] + in[k-1]. Both sums run over four outputs at once.
      MP3_VEC4 even0 = {}, even1 = {}, even2 = {};
      MP3_VEC4 odd0 = {}, odd1 = {}, odd2 = {};
      float previousOdd = 0.0f;  // u[2r-1]
      #pragma GCC unroll 9
      // Same decomposition as LongBlockGroup on one subband. Three vectors hold 12 outputs of each
      // table row, of which nine are used.
      for (int r = 0; r < 9; ++r) {
        const float uEven = in[2 * r] + (r ? in[2 * r - 1] : 0.0f);
        const float uOdd = in[2 * r + 1] + in[2 * r];
        const MP3_VEC4 a = SplatVec4(uEven);
        const MP3_VEC4 w = SplatVec4(uOdd + previousOdd);
        previousOdd = uOdd;
        const float* row = tables.imdctNine[r];
        const MP3_VEC4 c0 = LoadAlignedVec4(row), c1 = LoadAlignedVec4(row + 4), c2 = LoadAlignedVec4(row + 8);
        even0 += a * c0;
        even1 += a * c1;
        even2 += a * c2;
        odd0 += w * c0;
        odd1 += w * c1;
        odd2 += w * c2;
      }
      const float* oddScale = tables.imdctOddScale;
      odd0 *= LoadAlignedVec4(oddScale);
      odd1 *= LoadAlignedVec4(oddScale + 4);
      odd2 *= LoadAlignedVec4(oddScale + 8);
      alignas(16) float difference[12];
      alignas(16) float sum[12];
      StoreVec4(difference, even0 - odd0);
      StoreVec4(difference + 4, even1 - odd1);
      StoreVec4(difference + 8, even2 - odd2);
      StoreVec4(sum, even0 + odd0);
      StoreVec4(sum + 4, even1 + odd1);
      StoreVec4(sum + 8, even2 + odd2);
      // Outputs 0..17 mirror around 8.5, outputs 18..35 too; the window rows
      // carry the signs and the DCT-IV's output scale.
      #pragma GCC unroll 9
      for (int n = 0; n < 9; ++n) {
        first[8 - n] = difference[n];
        first[9 + n] = difference[n];
        second[8 - n] = sum[n];
        second[9 + n] = sum[n];
      }
      const float* windowFirst = tables.longWindows[type][0];
      const float* windowSecond = tables.longWindows[type][1];
      #pragma GCC unroll 9
      // The rows are kStride long; their zero padding stays zero after windowing.
      for (int i = 0; i < kStride; i += 4) {
        StoreVec4(first + i, LoadAlignedVec4(first + i) * LoadAlignedVec4(windowFirst + i));
        StoreVec4(second + i, LoadAlignedVec4(second + i) * LoadAlignedVec4(windowSecond + i));
      }
    } else {
      // Three 12-point IMDCTs, windowed and summed into z at offsets 6, 12 and 18. z[0..5] and
      // z[30..35] stay zero.
      float z[36] = {};
      for (int window = 0; window < 3; ++window) {
        float y[12];
        MP3_VEC4 low = {}, high = {};
        for (int k = 0; k < 6; ++k) {
          const MP3_VEC4 value = SplatVec4(in[3 * k + window]);
          low += value * LoadAlignedVec4(tables.imdctShort[k]);
          high += value * LoadAlignedVec4(tables.imdctShort[k] + 4);
        }
        alignas(16) float independent[8];
        StoreVec4(independent, low);
        StoreVec4(independent + 4, high);
        // Six computed values fill y[0..2] and y[6..8]; the symmetries below give y[3..5] as the
        // negated mirror and y[9..11] as the mirror.
        for (int j = 0; j < 6; ++j) y[j < 3 ? j : j + 3] = independent[j];
        for (int i = 0; i < 3; ++i) {
          y[5 - i] = -y[i];
          y[17 - (i + 6)] = y[i + 6];
        }
        for (int i = 0; i < 12; ++i) z[6 + 6 * window + i] += y[i] * tables.window[2][i];
      }
      for (int t = 0; t < 18; ++t) {
        first[t] = z[t];
        second[t] = z[18 + t];
      }
    }
  }
  // Overlap is stored four subbands to a vector; `lane` picks this one.
  MP3_VEC4(&overlap)[18] = overlap_[ch][sb / 4];
  const int lane = sb % 4;
  float* out = subbands_[ch][sb];
  for (int t = 0; t < 18; ++t) {
    const float value = first[t] + overlap[t][lane];
    // Frequency inversion: odd time slots of odd subbands change sign.
    out[t] = (sb & 1) && (t & 1) ? -value : value;
    overlap[t][lane] = second[t];
  }
}

// Decodes one frame into output. The result is false on invalid side info, unreachable main data
// or a broken granule.
bool MP3_LAYER3_DECODER::DecodeFrame(const MP3_HEADER& header, const uint8_t* frame, OBUFFER& output,
                                     MP3_SYNTHESIS_FILTER* filters) {
  header_ = header;
  // With protection, two CRC bytes follow the four header bytes and come before the side info.
  const int crcBytes = header.protection ? 2 : 0;
  const uint8_t* sideInfo = frame + 4 + crcBytes;
  if (header.protection) {
    MP3_CRC16 crc;
    // The CRC covers the header word's low 16 bits and then the side info. A mismatch is only
    // recorded in crcMatched_; decoding goes on.
    crc.Add(header.word & 0xFFFF, 16);
    for (int i = 0; i < header.sideInfoSize; ++i) crc.Add(sideInfo[i], 8);
    crcMatched_ = crc.Value() == (uint16_t(frame[4]) << 8 | frame[5]);
  } else {
    crcMatched_ = true;
  }
  // Both calls run before either result is checked, so StartFrame is called for every frame.
  const bool sideInfoValid = ReadSideInfo(sideInfo, header.sideInfoSize);
  const bool reachable =
      reserve_.StartFrame(sideInfo + header.sideInfoSize, header.mainDataSlots, side_.mainDataBegin);
  if (!sideInfoValid || !reachable) return false;

  const bool lsf = header.version != MP3_VERSION_1;
  for (int gr = 0; gr < header.granules; ++gr) {
    for (int ch = 0; ch < header.channels; ++ch) {
      const uint32_t start = reserve_.Position();
      // part23Length is in bits and covers the scale factors and Huffman data of one granule and
      // channel.
      const uint32_t end = start + side_.granules[gr][ch].part23Length;
      if (end > reserve_.End()) return false;
      if (lsf) {
        ReadLsfScaleFactors(gr, ch);
      } else {
        ReadScaleFactors(gr, ch);
      }
      // Scale factors that end past `end` overran their data.
      if (reserve_.Position() > end) return false;
      if (!ReadSpectrum(gr, ch, end)) return false;
      // Seeking to `end` skips stuffing bits or steps back from a discarded final quad.
      reserve_.Seek(end);
    }
  }

  // Reading finished for all granules first, so the second granule's scfsi reuse found granule 0's
  // factors.
  for (int gr = 0; gr < header.granules; ++gr) {
    for (int ch = 0; ch < header.channels; ++ch) Requantize(gr, ch);
    ProcessStereo(gr);
    // A mono stream feeding two outputs copies the left spectrum after stereo processing.
    if (header.channels < outputChannels_) DuplicateMono(gr);
    const int hybridChannels = std::max(header.channels, outputChannels_);
    // A right channel that sat out the last granule continues from the left's
    // overlap: both carried the same mono signal until now.
    if (hybridChannels == 2 && !rightOverlapCurrent_) std::memcpy(overlap_[1], overlap_[0], sizeof(overlap_[1]));
    // Recording this lets the next two-channel granule know whether its right overlap is current.
    rightOverlapCurrent_ = hybridChannels == 2;
    for (int ch = 0; ch < hybridChannels; ++ch) {
      Reorder(gr, ch);
      Antialias(gr, ch);
      HybridSynthesis(gr, ch);
    }
    // A stereo stream feeding one output averages the subband samples before synthesis.
    if (header.channels > outputChannels_) MixDownSubbands();
    if (outputChannels_ == 1) {
      filters[0].SynthesizeGranule(subbands_[0], output.Next(0));
      output.Advance(0, kLines);
    } else {
      // Each filter writes one channel; the two are interleaved into output, and both channel
      // positions advance by 576.
      int16_t left[kLines];
      int16_t right[kLines];
      filters[0].SynthesizeGranule(subbands_[0], left);
      filters[1].SynthesizeGranule(subbands_[1], right);
      InterleavePcm(left, right, output.Next(0), kLines);
      output.Advance(0, kLines);
      output.Advance(1, kLines);
    }
  }
  return true;
}

// The bound and granule info are copied too, so Reorder, Antialias and HybridSynthesis treat the
// right channel like the left.
void MP3_LAYER3_DECODER::DuplicateMono(int gr) {
  std::memcpy(xr_[1], xr_[0], sizeof(xr_[1]));
  bound_[1] = bound_[0];
  side_.granules[gr][1] = side_.granules[gr][0];
}

void MP3_LAYER3_DECODER::MixDownSubbands() {
  float* left = &subbands_[0][0][0];
  const float* right = &subbands_[1][0][0];
  // Covers every entry of each kSlotStride row, padding included.
  for (int i = 0; i < 32 * MP3_SYNTHESIS_FILTER::kSlotStride; ++i) left[i] = (left[i] + right[i]) * 0.5f;
}
