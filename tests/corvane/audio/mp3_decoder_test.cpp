/*
 * Tests the Layer III decoder on fixture files and on copies patched bit by bit. It covers output
 * format and bytes per frame, rejection of streams with no usable header, skipping of tags and
 * junk, dropping of frames with impossible side information, CRC reporting, reservoir cuts and
 * channel-mode switches. Helpers find frame offsets with the bitstream scanner, rewrite bits in
 * place, and decode frame by frame so that each frame's output size can be read. DecodeMp3Bytes
 * gives the whole-file result these are compared against.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "corvane/audio/mp3_bitstream.h"
#include "corvane/audio/mp3_layer3_decoder.h"
#include "corvane/audio/obuffer.h"
#include "tests/corvane/audio/mp3_test_files.h"
#include "tests/support/fatal.h"

namespace {

std::vector<uint32_t> FrameOffsets(const std::vector<uint8_t>& file) {
  std::vector<uint32_t> offsets;
  // Offsets are where the scanner finds each frame, starting at the first frame it accepts; the
  // list is empty when it finds none.
  MP3_BITSTREAM stream(file.data(), static_cast<uint32_t>(file.size()));
  MP3_HEADER header;
  if (!stream.FindFirstFrame(header)) return offsets;
  do {
    offsets.push_back(stream.FrameOffset());
  } while (stream.NextFrame(header));
  return offsets;
}

// Writes `count` bits of `value` at a bit offset, most significant bit first.
void SetBits(std::vector<uint8_t>& bytes, size_t bitOffset, int count, uint32_t value) {
  for (int i = 0; i < count; ++i) {
    const size_t bit = bitOffset + i;
    // Bit 0 of each byte is its top bit, so bit offset 13 is in byte 1 with mask 0x80 >> 5 = 0x04.
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit & 7));
    if ((value >> (count - 1 - i)) & 1) {
      bytes[bit / 8] |= mask;
    } else {
      bytes[bit / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}

// Bytes of output each frame gives, in file order.
std::vector<uint32_t> OutputPerFrame(const std::vector<uint8_t>& file) {
  std::vector<uint32_t> sizes;
  MP3_DECODER decoder(file.data(), static_cast<uint32_t>(file.size()), "test.mp3");
  while (!decoder.EndOfStream()) {
    decoder.DecodeFrame();
    // Output is reset after each frame so that Bytes counts that frame alone.
    sizes.push_back(decoder.Output().Bytes());
    decoder.Output().Reset();
  }
  return sizes;
}

TEST(Mp3Decoder, FormatAndOutputPerFrame) {
  struct Case {
    const char* file;
    int channels;
    int rate;
    uint32_t bytesPerFrame;
  };
  // A Layer III frame holds 576 samples per channel in MPEG-2 and 2.5 and 1152 in MPEG-1. That
  // gives 576 × 2 bytes = 1152 for the mono files and 1152 × 2 channels × 2 bytes = 4608 for
  // joint44100.
  const Case cases[] = {
      {"mono22050.mp3", 1, 22050, 1152},
      {"joint44100.mp3", 2, 44100, 4608},
      {"mono8000.mp3", 1, 8000, 1152},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.file);
    const std::vector<uint8_t> file = ReadMp3Fixture(test.file);
    const DECODED_MP3 decoded = DecodeMp3Bytes(file);
    EXPECT_EQ(decoded.channels, test.channels);
    EXPECT_EQ(decoded.rate, test.rate);
    const std::vector<uint32_t> perFrame = OutputPerFrame(file);
    // There must be one output entry per frame the scanner finds, and the whole-file byte count
    // must be their sum.
    EXPECT_EQ(perFrame.size(), FrameOffsets(file).size());
    uint32_t total = 0;
    for (uint32_t bytes : perFrame) {
      EXPECT_EQ(bytes, test.bytesPerFrame);
      total += bytes;
    }
    EXPECT_EQ(decoded.bytes, total);
  }
}

TEST(Mp3Decoder, FilesWithoutALayer3StreamAreFatal) {
  const std::vector<uint8_t> good = ReadMp3Fixture("mono22050.mp3");
  const std::vector<uint32_t> frames = FrameOffsets(good);
  ASSERT_GT(frames.size(), 3u);
  // Every header rewritten: bits 13..14 are the layer, 16..19 the bit-rate index.
  auto everyHeader = [&](size_t bit, int count, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    for (uint32_t offset : frames) SetBits(bytes, offset * 8 + bit, count, value);
    return bytes;
  };
  std::vector<uint8_t> noise(3000);
  uint32_t seed = 12345;
  // A fixed-seed linear congruential generator; each byte is the top 8 bits of the new state, so
  // the noise is the same on every run.
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Every header is rewritten, not just one, so no frame is left that could decode; each case must
  // fail with the same message.
  const Case cases[] = {
      {"empty", {}},
      {"noise", noise},
      {"layer II", everyHeader(13, 2, 2)},
      {"layer I", everyHeader(13, 2, 3)},
      {"free format (bit rate 0)", everyHeader(16, 4, 0)},
      {"bit rate 15", everyHeader(16, 4, 15)},
      {"sampling frequency 3", everyHeader(20, 2, 3)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MP3_PCM pcm;
    EXPECT_FATAL(Mp3DecodeFile(test.bytes.data(), static_cast<uint32_t>(test.bytes.size()), "test.mp3", &pcm),
                 "SAMPLE::LoadMp3, test.mp3 is not an MP3 file");
  }
}

TEST(Mp3Decoder, SkipsAnId3v2TagEvenWithSyncWordsInside) {
  const std::vector<uint8_t> plain = ReadMp3Fixture("mono22050.mp3");
  const DECODED_MP3 expected = DecodeMp3Bytes(plain);
  for (bool footer : {false, true}) {
    SCOPED_TRACE(footer ? "with footer" : "without footer");
    // The body holds what looks like two Layer III headers a frame apart.
    std::vector<uint8_t> body(400, 0);
    const uint8_t fake[4] = {0xFF, 0xF3, 0x40, 0xC4};
    std::copy(fake, fake + 4, body.begin() + 20);
    std::copy(fake, fake + 4, body.begin() + 20 + 72);
    // A 10-byte ID3v2.4 header: flag 0x10 marks a footer, and the size is written seven bits per
    // byte, so 400 becomes 3 (400 >> 7) and 16 (400 & 127). The decoder must jump over the body,
    // and over the footer when flagged, rather than sync on the fake headers.
    std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, static_cast<uint8_t>(footer ? 0x10 : 0), 0, 0,
                                   static_cast<uint8_t>(body.size() >> 7), static_cast<uint8_t>(body.size() & 127)};
    tagged.insert(tagged.end(), body.begin(), body.end());
    // The footer mirrors the header with its letters reversed and adds 10 bytes after the body.
    if (footer) tagged.insert(tagged.end(), {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 0});
    tagged.insert(tagged.end(), plain.begin(), plain.end());
    const DECODED_MP3 decoded = DecodeMp3Bytes(tagged);
    // Getting the same samples as the untagged file means no fake frame was decoded and no real
    // one was lost.
    EXPECT_EQ(decoded.samples, expected.samples);
  }
}

TEST(Mp3Decoder, DamagedStreamsKeepTheirGoodFrames) {
  const std::vector<uint8_t> good = ReadMp3Fixture("mono22050.mp3");
  const std::vector<uint32_t> frames = FrameOffsets(good);
  const uint32_t frameBytes = 1152;
  const uint32_t fullSize = DecodeMp3Bytes(good).bytes;
  const uint32_t middle = frames[frames.size() / 2];

  // The last frame keeps only its first 10 bytes, so exactly its 1152 bytes of output are lost.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + frames.back() + 10);
  std::vector<uint8_t> junkInside = good;
  // Six bytes starting with a sync word are inserted at a frame boundary; every real frame must
  // still decode.
  junkInside.insert(junkInside.begin() + middle, {0xFF, 0xF3, 0x12, 0x00, 0x55, 0xFF});
  std::vector<uint8_t> trailer = good;
  // "TAG" plus 125 zero bytes makes a 128-byte ID3v1 tag, which must add no output.
  trailer.insert(trailer.end(), {'T', 'A', 'G'});
  trailer.resize(trailer.size() + 125, 0);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t expected;
  };
  const Case cases[] = {
      {"last frame cut short", truncated, fullSize - frameBytes},
      {"junk between frames", junkInside, fullSize},
      {"ID3v1 tag at the end", trailer, fullSize},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(DecodeMp3Bytes(test.bytes).bytes, test.expected);
  }
}

// MPEG-2 mono side information starts after the 4-byte header: main_data_begin
// (8 bits), private (1), part2_3_length (12), big_values (9), global_gain (8),
// scalefac_compress (9), window_switching (1), block_type (2), ...
TEST(Mp3Decoder, FramesWithImpossibleSideInformationGiveNoOutput) {
  const std::vector<uint8_t> good = ReadMp3Fixture("mono22050.mp3");
  const std::vector<uint32_t> frames = FrameOffsets(good);
  // Bit offset of the middle frame's side information, just after its 4-byte header.
  const size_t sideInfo = size_t(frames[frames.size() / 2] + 4) * 8;
  struct Case {
    const char* name;
    size_t bit;
    int count;
    uint32_t value;
  };
  // Offsets follow the field list above. big_values starts at 8+1+12 = 21, and 289 passes its
  // limit of 288. part2_3_length at bit 9 gets its largest value. At bit 47 the three bits 100 set
  // window switching with block type 0.
  const Case cases[] = {
      {"big_values above 288", 21, 9, 289},
      {"part2_3_length beyond the data", 9, 12, 4095},
      {"window switching with block type 0", 47, 3, 4},
  };
  const uint32_t fullSize = DecodeMp3Bytes(good).bytes;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<uint8_t> bytes = good;
    SetBits(bytes, sideInfo + test.bit, test.count, test.value);
    // Each broken frame costs exactly its own 1152 bytes; the frames around it still decode.
    EXPECT_EQ(DecodeMp3Bytes(bytes).bytes, fullSize - 1152);
  }
}

TEST(Mp3Decoder, CrcIsCheckedButDecidesNothing) {
  std::vector<uint8_t> file = ReadMp3Fixture("crc32000.mp3");
  const std::vector<uint32_t> frames = FrameOffsets(file);
  const uint32_t damaged = frames[frames.size() / 2];
  // Only the stored CRC is altered, so the audio data stays intact.
  file[damaged + 4] ^= 0x5A;  // the stored CRC word follows the header
  MP3_DECODER decoder(file.data(), static_cast<uint32_t>(file.size()), "test.mp3");
  size_t frame = 0;
  while (!decoder.EndOfStream()) {
    decoder.DecodeFrame();
    // The mismatch shows only on the damaged frame, and that frame's output is the same size as
    // the others.
    EXPECT_EQ(decoder.Layer3().LastCrcMatched(), frames[frame] != damaged) << "frame " << frame;
    EXPECT_EQ(decoder.Output().Bytes(), 2304u) << "frame " << frame;  // 1152 mono samples
    decoder.Output().Reset();
    ++frame;
  }
}

TEST(Mp3Decoder, AStreamCutInsideTheReservoirStartsWithItsFirstWholeFrame) {
  const std::vector<uint32_t> perFrame = OutputPerFrame(ReadMp3Fixture("cut44100.mp3"));
  ASSERT_GT(perFrame.size(), 2u);
  // The first frame's main data begins in bytes that precede the file, so it gives no output; the
  // last frame is whole.
  EXPECT_EQ(perFrame.front(), 0u);
  EXPECT_EQ(perFrame.back(), 4608u);
}

// Modes of the frames as they follow each other, read straight from the headers.
std::vector<int> ModesBackToBack(const std::vector<uint8_t>& file) {
  std::vector<int> modes;
  MP3_HEADER header;
  // Assumes the frames follow with no gaps, stepping by each parsed header's frame size. It stops
  // at the first word that does not parse, or when fewer than 4 bytes remain.
  for (size_t offset = 0; offset + 4 <= file.size(); offset += header.frameSize) {
    const uint32_t word = uint32_t(file[offset]) << 24 | uint32_t(file[offset + 1]) << 16 |
                          uint32_t(file[offset + 2]) << 8 | file[offset + 3];
    if (!header.Parse(word)) break;
    modes.push_back(header.mode);
  }
  return modes;
}

// Streams cut together from stereo and mono parts (the encoder's bit reservoir
// off, silence around each cut): the output keeps the first frame's format, a
// mono frame in a stereo stream goes to both channels, a stereo frame in a mono
// stream is mixed down (its accuracy is checked against the reference decoder).
TEST(Mp3Decoder, FramesThatSwitchChannelModeAreDecoded) {
  struct Case {
    const char* file;
    int channels;
    uint32_t bytesPerFrame;
    size_t frames;
  };
  const Case cases[] = {
      {"switch22050.mp3", 2, 576 * 2 * 2, 42},  // stereo, mono, stereo
      {"switch44100.mp3", 1, 1152 * 2, 39},     // mono, stereo, mono
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.file);
    const std::vector<uint8_t> file = ReadMp3Fixture(test.file);
    const std::vector<int> modes = ModesBackToBack(file);
    ASSERT_EQ(modes.size(), test.frames);
    // The file must hold both mono and non-mono frames, or the switch is never exercised.
    ASSERT_NE(std::count(modes.begin(), modes.end(), MP3_MONO), 0);
    ASSERT_NE(std::count(modes.begin(), modes.end(), MP3_MONO), static_cast<long>(modes.size()));

    const std::vector<uint32_t> perFrame = OutputPerFrame(file);
    EXPECT_EQ(perFrame, std::vector<uint32_t>(test.frames, test.bytesPerFrame));
    const DECODED_MP3 decoded = DecodeMp3Bytes(file);
    EXPECT_EQ(decoded.channels, test.channels);
    ASSERT_EQ(decoded.bytes, test.frames * test.bytesPerFrame);
    if (test.channels != 2) continue;
    // Stereo sample pairs per frame: 2304 / 4 = 576.
    const size_t samplesPerFrame = test.bytesPerFrame / 4;
    size_t monoSamples = 0;
    for (size_t frame = 0; frame < modes.size(); ++frame) {
      if (modes[frame] != MP3_MONO) continue;
      // In a frame whose header says mono, each left sample must equal its right one.
      for (size_t i = frame * samplesPerFrame; i < (frame + 1) * samplesPerFrame; ++i) {
        ASSERT_EQ(decoded.samples[2 * i], decoded.samples[2 * i + 1]) << "frame " << frame << " sample " << i;
        if (decoded.samples[2 * i] != 0) ++monoSamples;
      }
    }
    EXPECT_GT(monoSamples, samplesPerFrame);  // the mono part is heard, not silence
  }
}

// The fixtures of the accuracy comparison reach the paths they are named for.
TEST(Mp3Decoder, FixturesUseTheirCodingTools) {
  // A second scanner walks the headers while the decoder decodes one frame per step, so each
  // header is checked beside the side information of the same frame.
  auto anyFrame = [](const char* name, bool (*check)(const MP3_HEADER&, const MP3_SIDE_INFO&)) {
    const std::vector<uint8_t> file = ReadMp3Fixture(name);
    MP3_BITSTREAM stream(file.data(), static_cast<uint32_t>(file.size()));
    MP3_HEADER header;
    MP3_DECODER decoder(file.data(), static_cast<uint32_t>(file.size()), name);
    if (!stream.FindFirstFrame(header)) return false;
    do {
      decoder.DecodeFrame();
      if (check(header, decoder.Layer3().SideInfo())) return true;
    } while (stream.NextFrame(header));
    return false;
  };
  EXPECT_TRUE(anyFrame("impulses44100.mp3", [](const MP3_HEADER&, const MP3_SIDE_INFO& side) {
    // Short blocks in channel 0 of either granule.
    return side.granules[0][0].ShortBlocks() || side.granules[1][0].ShortBlocks();
  }));
  EXPECT_TRUE(anyFrame("joint44100.mp3", [](const MP3_HEADER& header, const MP3_SIDE_INFO&) {
    // Mode-extension bit 2 is mid/side stereo.
    return header.mode == MP3_JOINT_STEREO && (header.modeExtension & 2);
  }));
  EXPECT_TRUE(anyFrame("crc32000.mp3", [](const MP3_HEADER& header, const MP3_SIDE_INFO&) { return header.protection; }));
}

}  // namespace
