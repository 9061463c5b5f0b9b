// Feeds arbitrary bytes to the .mp3 loader: it must end in the engine's fatal
// error or in a decoded sample, never in a crash or an out-of-bounds access.
#include <cstddef>
#include <cstdint>

#include "corvane/audio/mp3_decoder.h"
#include "corvane/foundation/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MP3_PCM pcm;
  try {
    Mp3DecodeFile(data, static_cast<uint32_t>(size), "fuzz.mp3", &pcm);
  } catch (const char*) {
    return 0;
  }
  if (pcm.bytes % (2u * pcm.channels) != 0) __builtin_trap();
  Free(pcm.data, __FILE__, "SAMPLE::LoadMp3", __LINE__);
  return 0;
}
