// Decodes an .mp3 file with the engine's decoder (the one SAMPLE::LoadMp3
// runs), writes the PCM as a 16-bit .wav file and prints how long it took.
//
//   mp3_decode input.mp3 output.wav
//
// Frames go to the file as they are decoded, through one output buffer, so
// the whole sound is never held: a long file costs no more memory than a
// short one. The input is mapped rather than read, as the decoder wants the
// whole stream in memory.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "corvane/audio/mp3_decoder.h"
#include "corvane/audio/obuffer.h"

namespace {

constexpr uint32_t kHeaderBytes = 44;

// The input file, mapped for reading.
class MAPPED_INPUT {
 public:
  explicit MAPPED_INPUT(const char* path) {
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    struct stat status;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        uint64_t(status.st_size) <= UINT32_MAX) {
      void* mapped = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
      if (mapped != MAP_FAILED) {
        bytes_ = static_cast<const uint8_t*>(mapped);
        size_ = uint32_t(status.st_size);
        madvise(mapped, size_, MADV_SEQUENTIAL);
      }
    }
    close(descriptor);
  }
  ~MAPPED_INPUT() {
    if (bytes_) munmap(const_cast<uint8_t*>(bytes_), size_);
  }
  MAPPED_INPUT(const MAPPED_INPUT&) = delete;
  MAPPED_INPUT& operator=(const MAPPED_INPUT&) = delete;

  const uint8_t* Bytes() const { return bytes_; }
  uint32_t Size() const { return size_; }

 private:
  const uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
};

void PutU16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

void WavHeader(uint8_t* header, int channels, uint32_t rate, uint32_t dataBytes) {
  const uint32_t blockAlign = uint32_t(channels) * 2;
  std::memcpy(header, "RIFF", 4);
  PutU32(header + 4, kHeaderBytes - 8 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutU32(header + 16, 16);
  PutU16(header + 20, 1);  // PCM
  PutU16(header + 22, uint32_t(channels));
  PutU32(header + 24, rate);
  PutU32(header + 28, rate * blockAlign);
  PutU16(header + 32, blockAlign);
  PutU16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutU32(header + 40, dataBytes);
}

// Decodes every frame to `file` after a header whose sizes are filled in at
// the end. Returns false when the file cannot be written.
bool DecodeToWav(MP3_DECODER& decoder, FILE* file, uint32_t* dataBytes) {
  uint8_t header[kHeaderBytes];
  WavHeader(header, decoder.Channels(), uint32_t(decoder.SamplesPerSecond()), 0);
  if (std::fwrite(header, 1, sizeof(header), file) != sizeof(header)) return false;
  // A .wav counts its data in 32 bits: decoding stops before it would overflow.
  const uint64_t limit = UINT32_MAX - kHeaderBytes;
  uint64_t total = 0;
  while (!decoder.EndOfStream()) {
    decoder.DecodeFrame();
    const OBUFFER& output = decoder.Output();
    const uint32_t produced = output.Bytes();
    if (total + produced > limit) break;
    if (produced && std::fwrite(output.Data(), 1, produced, file) != produced) return false;
    total += produced;
  }
  *dataBytes = uint32_t(total);
  WavHeader(header, decoder.Channels(), uint32_t(decoder.SamplesPerSecond()), *dataBytes);
  return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof(header), file) == sizeof(header);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s input.mp3 output.wav\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  MAPPED_INPUT input(argv[1]);
  if (!input.Bytes()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  FILE* file = std::fopen(argv[2], "wb");
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  static char buffer[1 << 18];
  std::setvbuf(file, buffer, _IOFBF, sizeof(buffer));
  uint32_t dataBytes = 0;
  int channels = 0;
  uint32_t rate = 0;
  bool written = false;
  try {
    MP3_DECODER decoder(input.Bytes(), input.Size(), argv[1]);
    channels = decoder.Channels();
    rate = uint32_t(decoder.SamplesPerSecond());
    written = DecodeToWav(decoder, file, &dataBytes);
  } catch (const char* message) {
    std::fclose(file);
    std::remove(argv[2]);
    std::fprintf(stderr, "%s\n", message);
    return 1;
  }
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double seconds = dataBytes / (double(rate) * 2 * channels);
  std::printf("%s: %u Hz, %d channel(s), %.3f s of sound decoded in %.3f s (%.0f x real time)\n", argv[1], rate,
              channels, seconds, elapsed.count(), elapsed.count() > 0 ? seconds / elapsed.count() : 0.0);
  return 0;
}
