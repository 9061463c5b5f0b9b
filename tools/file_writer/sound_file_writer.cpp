/*
 * Builds a whole .sdp sound in memory. It writes a lead id and size, an "SFXH" format entry and an
 * "SMPL" entry of raw samples, with every number little-endian through the byte helpers below.
 */
#include "tools/file_writer/sound_file_writer.h"

#include <cstring>

namespace file_writer {

namespace {

// Writes the low 16 bits of value, low byte first; any higher bits are dropped.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

void PutId(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

}  // namespace

std::vector<uint8_t> SoundFile(const SOUND_FORMAT& format, const std::vector<int16_t>& samples) {
  const uint32_t format_size = 18;
  // Each int16_t sample takes two bytes, so 1000 samples give 2000 data bytes.
  const uint32_t data_size = static_cast<uint32_t>(samples.size() * 2);
  // Bytes per sample frame: 2 channels of 16 bits give 4.
  const uint16_t block_align = static_cast<uint16_t>(format.channels * format.bits_per_sample / 8);

  std::vector<uint8_t> out;
  out.reserve(8 + 8 + format_size + 8 + data_size);
  PutId(out, "SDP ");
  // Size of everything after these first 8 bytes: both entry headers, the 18-byte record and the
  // data.
  PutU32(out, 8 + format_size + 8 + data_size);
  PutId(out, "SFXH");
  PutU32(out, format_size);
  PutU16(out, 1);  // PCM
  PutU16(out, format.channels);
  PutU32(out, format.samples_per_second);
  // Bytes per second: mono 16-bit at 22050 gives 22050 x 2 = 44100.
  PutU32(out, format.samples_per_second * block_align);
  PutU16(out, block_align);
  PutU16(out, format.bits_per_sample);
  PutU16(out, 0);  // no extra format bytes
  PutId(out, "SMPL");
  PutU32(out, data_size);
  for (int16_t sample : samples) PutU16(out, static_cast<uint16_t>(sample));
  return out;
}

}  // namespace file_writer
