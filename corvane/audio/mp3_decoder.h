#pragma once
// Decodes a whole MPEG audio Layer III file (MPEG-1, MPEG-2 and MPEG 2.5)
// held in memory into interleaved signed 16-bit PCM.
//
// The sample loader reads the .mp3 into memory and calls Mp3DecodeFile,
// which gives it everything for its format and data:
//   format tag 1 (PCM), channels = pcm.channels, samples per second =
//   pcm.samplesPerSecond, 16 bits, block align = channels * 2, average bytes
//   per second = rate * block align, extra size 0; data = pcm.data (a tracked
//   block the sample owns, "SAMPLE::LoadMp3"), data size = allocated size =
//   pcm.bytes (not rounded up).
// Each load writes "Timer.txt" in the current folder with the decode time.
// A file with no Layer III stream in it, and an .mp3 asked for as a stream
// (keep = false), are fatal errors; damaged frames are dropped.
#include <cstdint>
#include <memory>

#include "corvane/audio/mp3_bitstream.h"
#include "corvane/audio/mp3_header.h"

class MP3_LAYER3_DECODER;
class MP3_SYNTHESIS_FILTER;
class OBUFFER;

struct MP3_PCM {
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint8_t* data = nullptr;  // interleaved int16 samples in the machine's (little-endian) order; null when bytes = 0
  uint32_t bytes = 0;
};

class MP3_DECODER {
 public:
  // Finds the first frame; a file without a Layer III frame is a fatal error naming `name`.
  MP3_DECODER(const uint8_t* file, uint32_t size, const char* name);
  ~MP3_DECODER();
  MP3_DECODER(const MP3_DECODER&) = delete;
  MP3_DECODER& operator=(const MP3_DECODER&) = delete;

  int Channels() const { return first_.channels; }
  int SamplesPerSecond() const { return first_.samplingFrequency; }
  bool EndOfStream() const { return endOfStream_; }
  int FirstFrameSize() const { return first_.frameSize; }
  uint32_t BytesPerFrame() const { return uint32_t(first_.granules) * 576 * 2 * first_.channels; }
  // Empties the output buffer and decodes the current frame into it (it stays
  // empty for a frame that gives no output), then finds the next frame.
  void DecodeFrame();
  OBUFFER& Output() { return *output_; }
  const MP3_LAYER3_DECODER& Layer3() const { return *layer3_; }

 private:
  MP3_BITSTREAM bitstream_;
  MP3_HEADER header_;
  MP3_HEADER first_;
  std::unique_ptr<OBUFFER> output_;
  std::unique_ptr<MP3_SYNTHESIS_FILTER[]> filters_;
  std::unique_ptr<MP3_LAYER3_DECODER> layer3_;
  bool endOfStream_ = false;
};

// Decodes the whole file into pcm (pcm->data is allocated with the tracked heap).
void Mp3DecodeFile(const uint8_t* file, uint32_t size, const char* name, MP3_PCM* pcm);

// Creates (truncating) "Timer.txt" in the current folder with the line
// "Time %f\n"; nothing happens when it cannot be created.
void Mp3WriteDecodeTime(double seconds);
