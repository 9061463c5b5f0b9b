#include "corvane/audio/mp3_decoder.h"

#include "corvane/foundation/file_system.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "corvane/audio/mp3_layer3_decoder.h"
#include "corvane/audio/mp3_synthesis_filter.h"
#include "corvane/audio/obuffer.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "platform/win32/large_blocks.h"

MP3_DECODER::MP3_DECODER(const uint8_t* file, uint32_t size, const char* name) : bitstream_(file, size) {
  if (!bitstream_.FindFirstFrame(header_)) Error("SAMPLE::LoadMp3, %s is not an MP3 file", name);
  first_ = header_;
  output_.reset(TRACKED_NEW("MP3_DECODER::Open") OBUFFER(first_.channels));
  filters_.reset(TRACKED_NEW("MP3_DECODER::Open") MP3_SYNTHESIS_FILTER[first_.channels]);
  layer3_.reset(TRACKED_NEW("MP3_DECODER::Open") MP3_LAYER3_DECODER(first_.channels));
}

MP3_DECODER::~MP3_DECODER() = default;

void MP3_DECODER::DecodeFrame() {
  output_->Reset();  // the buffer holds one frame, whatever the caller did with the last
  if (endOfStream_) return;
  layer3_->DecodeFrame(header_, bitstream_.Frame(), *output_, filters_.get());
  if (!bitstream_.NextFrame(header_)) endOfStream_ = true;
}

void Mp3DecodeFile(const uint8_t* file, uint32_t size, const char* name, MP3_PCM* pcm) {
  MP3_DECODER decoder(file, size, name);
  pcm->channels = static_cast<uint16_t>(decoder.Channels());
  pcm->samplesPerSecond = static_cast<uint32_t>(decoder.SamplesPerSecond());
  pcm->data = nullptr;
  pcm->bytes = 0;
  // Room for as many frames as the file could hold at the first frame's size,
  // so a long file is not copied as it grows; the block is cut to size at the end.
  uint32_t capacity = 0;
  const uint32_t framesGuess = size / static_cast<uint32_t>(decoder.FirstFrameSize()) + 2;
  const uint64_t bytesGuess = uint64_t(framesGuess) * decoder.BytesPerFrame();
  if (bytesGuess <= (uint64_t(64) << 20)) {
    capacity = static_cast<uint32_t>(bytesGuess);
    pcm->data = static_cast<uint8_t*>(Malloc(static_cast<int32_t>(capacity), __FILE__, "SAMPLE::LoadMp3", __LINE__));
    // A long file fills tens of megabytes at once: large pages spare thousands of page faults.
    platform::AdviseLargeBlock(pcm->data, capacity);
  }
  while (!decoder.EndOfStream()) {
    decoder.DecodeFrame();
    OBUFFER& output = decoder.Output();
    const uint32_t produced = output.Bytes();
    if (produced) {
      if (pcm->bytes + produced > capacity) {
        // Grows by at least half again so a long file is not copied once per frame.
        capacity = pcm->bytes + produced + (pcm->bytes + produced) / 2;
        pcm->data = static_cast<uint8_t*>(Realloc(pcm->data, static_cast<int32_t>(capacity), __FILE__,
                                                  "SAMPLE::LoadMp3", __LINE__));
      }
      std::memcpy(pcm->data + pcm->bytes, output.Data(), produced);
      pcm->bytes += produced;
    }
    output.Reset();
  }
  if (pcm->bytes == 0) {
    Free(pcm->data, __FILE__, "SAMPLE::LoadMp3", __LINE__);
    pcm->data = nullptr;
  } else if (capacity != pcm->bytes) {
    pcm->data = static_cast<uint8_t*>(
        Realloc(pcm->data, static_cast<int32_t>(pcm->bytes), __FILE__, "SAMPLE::LoadMp3", __LINE__));
  }
}

void Mp3WriteDecodeTime(double seconds) {
  constexpr int32_t kWriteText = 2 | 4;
  FILE_HANDLE* timer = FileSystem().Open("Timer.txt", kWriteText);
  if (!timer) return;
  char line[64];
  const int length = std::snprintf(line, sizeof(line), "Time %f\n", seconds);
  timer->Write(line, length);
  FileSystem().Close(timer);
}
