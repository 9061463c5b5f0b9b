#pragma once
// Reads the committed .mp3 fixtures and their reference decodes (32-bit float
// PCM, interleaved, full scale 1.0) and decodes through the engine's path.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "corvane/audio/mp3_decoder.h"
#include "corvane/foundation/memory.h"

inline std::string Mp3FixturePath(const std::string& name) {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/')) + "/data/mp3/" + name;
}

inline std::vector<uint8_t> ReadMp3Fixture(const std::string& name) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(Mp3FixturePath(name).c_str(), "rb");
  if (!file) return bytes;
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

// The decoded file as samples, with the tracked block freed.
struct DECODED_MP3 {
  int channels = 0;
  int rate = 0;
  uint32_t bytes = 0;
  std::vector<int16_t> samples;
};

inline DECODED_MP3 DecodeMp3Bytes(const std::vector<uint8_t>& file, const char* name = "test.mp3") {
  MP3_PCM pcm;
  Mp3DecodeFile(file.data(), static_cast<uint32_t>(file.size()), name, &pcm);
  DECODED_MP3 decoded;
  decoded.channels = pcm.channels;
  decoded.rate = static_cast<int>(pcm.samplesPerSecond);
  decoded.bytes = pcm.bytes;
  const int16_t* samples = reinterpret_cast<const int16_t*>(pcm.data);
  decoded.samples.assign(samples, samples + pcm.bytes / 2);
  Free(pcm.data, __FILE__, "SAMPLE::LoadMp3", __LINE__);
  return decoded;
}
