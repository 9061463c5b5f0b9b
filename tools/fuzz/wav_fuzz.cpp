// .wav samples (RIFF WAVE PCM), read from a disk file.
#include "corvane/audio/sample.h"
#include "tests/support/sound_files.h"
#include "tools/fuzz/fuzz_target.h"

// Two seeds: a default-format fmt chunk with 40 data bytes, and a stereo 44100 Hz file with an
// extra chunk between fmt and data.
std::vector<Bytes> FuzzSeeds() {
  PcmFormat stereo;
  stereo.channels = 2;
  stereo.samples_per_second = 44100;
  // Its three-byte body makes the chunk odd-sized, so the U8(0) after it in the second seed is the
  // RIFF pad byte that a reader must skip to reach the data chunk.
  const Bytes odd_chunk = SoundChunk("LIST", Bytes(3, 'x'));
  return {
      WavFile(BYTE_WRITER().Append(SoundChunk("fmt ", FormatRecord(PcmFormat(), false)))
                  .Append(SoundChunk("data", Bytes(40, 0x22)))
                  .Get()),
      WavFile(BYTE_WRITER().Append(SoundChunk("fmt ", FormatRecord(stereo)))
                  .Append(odd_chunk)
                  .U8(0)
                  .Append(SoundChunk("data", Bytes(16, 0x7F)))
                  .Get()),
  };
}

void FuzzInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("FUZZ.WAV", data, size);
  SAMPLE sample;
  sample.Load("fuzz.wav", true);
}
