// Decodes an .mp3 file through the engine's loader, writes the PCM as a .wav
// file and prints how long the decode took.
//
//   mp3_decode input.mp3 output.wav
#include <chrono>
#include <cstdio>

#include <string>

#include "corvane/audio/sample.h"
#include "corvane/foundation/file_system.h"

namespace {

void PutU16(FILE* file, uint32_t value) {
  const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  std::fwrite(b, 1, 2, file);
}

void PutU32(FILE* file, uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  std::fwrite(b, 1, 4, file);
}

bool WriteWav(const char* path, const SAMPLE& sample) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const WAVEFORMATEX& format = sample.format;
  std::fwrite("RIFF", 1, 4, file);
  PutU32(file, 36 + sample.data_size);
  std::fwrite("WAVEfmt ", 1, 8, file);
  PutU32(file, 16);
  PutU16(file, 1);
  PutU16(file, format.nChannels);
  PutU32(file, format.nSamplesPerSec);
  PutU32(file, format.nAvgBytesPerSec);
  PutU16(file, format.nBlockAlign);
  PutU16(file, format.wBitsPerSample);
  std::fwrite("data", 1, 4, file);
  PutU32(file, sample.data_size);
  // A file whose frames all gave no output decodes to no data at all.
  const bool ok = sample.data_size == 0 || std::fwrite(sample.data, 1, sample.data_size, file) == sample.data_size;
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s input.mp3 output.wav\n", argv[0]);
    return 2;
  }
  // The engine opens files by search path: the input's folder becomes the one path.
  const std::string input = argv[1];
  const size_t slash = input.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : input.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  SAMPLE sample;
  try {
    FileSystem().AddPath(folder.c_str());
    const auto start = std::chrono::steady_clock::now();
    sample.Load(name.c_str(), true);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const WAVEFORMATEX& format = sample.format;
    const double seconds = sample.data_size / static_cast<double>(format.nAvgBytesPerSec);
    std::printf("%s: %u Hz, %u channel(s), %.3f s of sound decoded in %.3f s (%.0f x real time)\n", argv[1],
                format.nSamplesPerSec, format.nChannels, seconds, elapsed.count(),
                elapsed.count() > 0 ? seconds / elapsed.count() : 0.0);
  } catch (const char* message) {
    std::fprintf(stderr, "%s\n", message);
    return 1;
  }
  if (!WriteWav(argv[2], sample)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
