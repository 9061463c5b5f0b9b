// .mp3 samples, decoded whole when they load, from a disk file. The output is
// whole sample frames.
#include "corvane/audio/sample.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  std::vector<Bytes> seeds;
  for (const char* name : {"mono8000", "crc32000", "intensity22050", "mixed44100"}) {
    seeds.push_back(FuzzSourceFile(std::string("tests/corvane/audio/data/mp3/") + name + ".mp3"));
  }
  return seeds;
}

void FuzzInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("FUZZ.MP3", data, size);
  SAMPLE sample;
  sample.Load("fuzz.mp3", true);
  if (sample.format.nBlockAlign == 0 || sample.data_size % sample.format.nBlockAlign != 0) __builtin_trap();
}
