// .sdp samples (the engine's chunked PCM), read from a disk file.
#include "corvane/audio/sample.h"
#include "tests/support/sound_files.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  PcmFormat stereo;
  stereo.channels = 2;
  stereo.samples_per_second = 44100;
  PcmFormat bytes8;
  bytes8.bits_per_sample = 8;
  return {SdpFile(PcmFormat(), Bytes(64, 0x11)), SdpFile(stereo, Bytes(32, 0x80)), SdpFile(bytes8, Bytes(9, 3))};
}

void FuzzInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("FUZZ.SDP", data, size);
  SAMPLE sample;
  sample.Load("fuzz.sdp", true);
}
