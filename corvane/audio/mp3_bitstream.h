#pragma once
// Finds the frames of an MPEG audio stream held in memory.
#include <cstdint>

#include "corvane/audio/mp3_header.h"

class MP3_BITSTREAM {
 public:
  MP3_BITSTREAM(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  // Skips an ID3v2 tag and finds the first Layer III frame whose header is
  // confirmed by the next one (or that ends the file). False when there is none.
  bool FindFirstFrame(MP3_HEADER& header);
  // Moves to the next whole frame of the same stream, skipping damaged bytes.
  // False at the end of the data.
  bool NextFrame(MP3_HEADER& header);

  const uint8_t* Frame() const { return data_ + frame_; }
  uint32_t FrameOffset() const { return frame_; }

 private:
  bool HeaderAt(uint32_t offset, MP3_HEADER& header) const;
  bool Confirmed(uint32_t offset, const MP3_HEADER& header) const;
  bool Search(uint32_t from, MP3_HEADER& header, bool needSameStream);
  uint32_t SkipId3v2() const;

  const uint8_t* data_;
  uint32_t size_;
  uint32_t frame_ = 0;
  MP3_HEADER first_;
};

// Reads big-endian bit fields from a bounded byte range; past the end it reads zeros.
class MP3_BIT_READER {
 public:
  MP3_BIT_READER(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  uint32_t Get(int bits);  // up to 32 bits
  uint32_t Position() const { return position_; }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t position_ = 0;
};
