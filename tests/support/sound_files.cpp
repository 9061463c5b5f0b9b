#include "tests/support/sound_files.h"

#include <cstdio>
#include <stdexcept>

void ChunkWriter::U16(uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void ChunkWriter::U32(uint32_t value) {
  U16(static_cast<uint16_t>(value));
  U16(static_cast<uint16_t>(value >> 16));
}

std::vector<uint8_t> FormatRecord(const PcmFormat& format, bool with_extra_size) {
  ChunkWriter writer;
  const uint16_t block_align = static_cast<uint16_t>(format.channels * format.bits_per_sample / 8);
  writer.U16(format.format_tag);
  writer.U16(format.channels);
  writer.U32(format.samples_per_second);
  writer.U32(format.samples_per_second * block_align);
  writer.U16(block_align);
  writer.U16(format.bits_per_sample);
  if (with_extra_size) writer.U16(0);
  return writer.bytes;
}

std::vector<uint8_t> SdpFile(const PcmFormat& format, const std::vector<uint8_t>& pcm) {
  ChunkWriter body;
  body.Chunk("SFXH", FormatRecord(format));
  body.Chunk("SMPL", pcm);
  ChunkWriter file;
  file.Tag("SDP ");
  file.U32(static_cast<uint32_t>(body.bytes.size()));
  file.Raw(body.bytes);
  return file.bytes;
}

std::vector<uint8_t> WavFile(const std::vector<uint8_t>& chunks) {
  ChunkWriter file;
  file.Tag("RIFF");
  file.U32(static_cast<uint32_t>(4 + chunks.size()));
  file.Tag("WAVE");
  file.Raw(chunks);
  return file.bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}
