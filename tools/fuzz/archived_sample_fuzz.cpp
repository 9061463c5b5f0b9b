// Sound samples packed in an archive: they come through a memory handle,
// whose reads come back short at the end instead of failing. The input is
// the sample file; it is stored in an archive as a .sdp ("SDP "), a .wav
// ("RIFF") or else an .mp3.
#include <cstring>

#include "corvane/audio/sample.h"
#include "corvane/foundation/file_system.h"
#include "tests/support/archive_writer.h"
#include "tests/support/sound_files.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  PcmFormat stereo;
  stereo.channels = 2;
  return {
      SdpFile(PcmFormat(), Bytes(48, 0x31)),
      WavFile(BYTE_WRITER().Append(SoundChunk("fmt ", FormatRecord(stereo))).Append(SoundChunk("data", Bytes(24, 9))).Get()),
      FuzzSourceFile("tests/corvane/audio/data/mp3/mono8000.mp3"),
  };
}

void FuzzInput(const uint8_t* data, size_t size) {
  const char* name = "sound.mp3";
  if (size >= 4 && std::memcmp(data, "SDP ", 4) == 0) name = "sound.sdp";
  if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0) name = "sound.wav";
  const Bytes file(data, data + size);
  const Bytes archive = fixtures::BuildArchive({{name, fixtures::StoredBlock(file), uint32_t(file.size())}});
  FuzzWriteFile("SOUNDS.OVK", archive.data(), archive.size());
  FileSystem().ClearPaths();
  FileSystem().AddPath("sounds.ovk");
  SAMPLE sample;
  sample.Load(name, true);
}
