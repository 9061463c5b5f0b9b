#pragma once
// Writers of small sound files for tests, written from the formats: .sdp
// (chunked PCM) and .wav (RIFF WAVE).
#include <cstdint>
#include <string>
#include <vector>

struct PcmFormat {
  uint16_t format_tag = 1;
  uint16_t channels = 1;
  uint32_t samples_per_second = 22050;
  uint16_t bits_per_sample = 16;
};

class ChunkWriter {
 public:
  std::vector<uint8_t> bytes;
  void Tag(const char* id) { bytes.insert(bytes.end(), id, id + 4); }
  void U16(uint16_t value);
  void U32(uint32_t value);
  void Raw(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  void Chunk(const char* id, const std::vector<uint8_t>& data) {
    Tag(id);
    U32(static_cast<uint32_t>(data.size()));
    Raw(data);
  }
};

// The format record; with_extra_size false gives the 16-byte form.
std::vector<uint8_t> FormatRecord(const PcmFormat& format, bool with_extra_size = true);

// An .sdp file: "SFXH" then "SMPL"; the outer count is the bytes that follow.
std::vector<uint8_t> SdpFile(const PcmFormat& format, const std::vector<uint8_t>& pcm);

// A .wav file with the chunks given after "WAVE" (the first should be "fmt ").
std::vector<uint8_t> WavFile(const std::vector<uint8_t>& chunks);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
