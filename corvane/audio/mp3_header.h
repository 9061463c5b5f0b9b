#pragma once
// The four-byte frame header of MPEG audio and the CRC-16 that protects it.
#include <cstdint>

class MP3_CRC16 {
 public:
  void Reset() { crc_ = 0xFFFF; }
  // Adds the low `bits` bits of `value`, most significant first.
  void Add(uint32_t value, int bits);
  uint16_t Value() const { return crc_; }

 private:
  uint16_t crc_ = 0xFFFF;
};

enum MP3_VERSION { MP3_VERSION_1 = 0, MP3_VERSION_2 = 1, MP3_VERSION_2_5 = 2 };
enum MP3_MODE { MP3_STEREO = 0, MP3_JOINT_STEREO = 1, MP3_DUAL_CHANNEL = 2, MP3_MONO = 3 };

class MP3_HEADER {
 public:
  // Reads the fields of a header word; false when it is no Layer III header we
  // can decode (no sync, reserved version, other layer, free-format or bad
  // bit rate, reserved sampling frequency).
  bool Parse(uint32_t word);
  // The fields that stay the same in every frame of one stream (the channel mode may change).
  bool SameStream(const MP3_HEADER& other) const;

  int version = 0;           // MP3_VERSION
  int layer = 0;             // 3 for Layer III
  bool protection = false;   // true: a CRC follows the header
  int bitRateIndex = 0;
  int frequencyIndex = 0;    // 0..2 within the version
  int padding = 0;
  int privateBit = 0;
  int mode = 0;              // MP3_MODE
  int modeExtension = 0;
  int copyright = 0;
  int original = 0;
  int emphasis = 0;

  int samplingFrequency = 0;  // Hz
  int frameSize = 0;          // bytes, header included
  int sideInfoSize = 0;       // bytes
  int mainDataSlots = 0;      // bytes of main data in this frame
  int channels = 0;
  int granules = 0;           // 2 for MPEG-1, 1 for the lower sampling frequencies
  int bandTable = 0;          // index into kMp3Bands: version * 3 + frequencyIndex

  uint32_t word = 0;
  MP3_CRC16 crc;
};
