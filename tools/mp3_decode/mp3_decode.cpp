// Decodes an .mp3 file through the engine's loader, writes the PCM as a .wav
// file and prints how long the decode took.
//
//   mp3_decode input.mp3 output.wav
#include <chrono>
#include <cstdio>
#include <vector>

#include "corvane/audio/mp3_decoder.h"
#include "corvane/foundation/memory.h"

namespace {

bool ReadWhole(const char* path, std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
  const bool ok = size >= 0 && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  return ok;
}

void PutU16(FILE* file, uint32_t value) {
  const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  std::fwrite(b, 1, 2, file);
}

void PutU32(FILE* file, uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  std::fwrite(b, 1, 4, file);
}

bool WriteWav(const char* path, const MP3_PCM& pcm) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const uint32_t blockAlign = pcm.channels * 2u;
  std::fwrite("RIFF", 1, 4, file);
  PutU32(file, 36 + pcm.bytes);
  std::fwrite("WAVEfmt ", 1, 8, file);
  PutU32(file, 16);
  PutU16(file, 1);
  PutU16(file, pcm.channels);
  PutU32(file, pcm.samplesPerSecond);
  PutU32(file, pcm.samplesPerSecond * blockAlign);
  PutU16(file, blockAlign);
  PutU16(file, 16);
  std::fwrite("data", 1, 4, file);
  PutU32(file, pcm.bytes);
  const bool ok = std::fwrite(pcm.data, 1, pcm.bytes, file) == pcm.bytes;
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s input.mp3 output.wav\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> file;
  if (!ReadWhole(argv[1], file)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  MP3_PCM pcm;
  try {
    const auto start = std::chrono::steady_clock::now();
    Mp3LoadSample(file.data(), static_cast<uint32_t>(file.size()), argv[1], true, &pcm);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double seconds = pcm.bytes / (2.0 * pcm.channels * pcm.samplesPerSecond);
    std::printf("%s: %u Hz, %u channel(s), %.3f s of sound decoded in %.3f s (%.0f x real time)\n", argv[1],
                pcm.samplesPerSecond, pcm.channels, seconds, elapsed.count(),
                elapsed.count() > 0 ? seconds / elapsed.count() : 0.0);
  } catch (const char* message) {
    std::fprintf(stderr, "%s\n", message);
    return 1;
  }
  const bool written = WriteWav(argv[2], pcm);
  Free(pcm.data, __FILE__, "SAMPLE::LoadMp3", __LINE__);
  if (!written) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
