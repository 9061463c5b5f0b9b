#pragma once
// Writer of .sdp sounds: an 8-byte lead ("SDP " and the count of the bytes
// that follow), then an "SFXH" entry with the 18-byte format record and an
// "SMPL" entry with the PCM data; entries are not padded.
#include <cstdint>
#include <vector>

namespace file_writer {

struct SOUND_FORMAT {
  uint16_t channels = 1;
  uint32_t samples_per_second = 22050;
  uint16_t bits_per_sample = 16;
};

// An .sdp file of 16-bit PCM samples (interleaved when channels > 1).
std::vector<uint8_t> SoundFile(const SOUND_FORMAT& format, const std::vector<int16_t>& samples);

}  // namespace file_writer
