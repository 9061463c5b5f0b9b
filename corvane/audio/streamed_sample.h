#pragma once
// A long sound played from its file: a looping buffer of about a second, one
// half refilled by the sound worker while the other half plays.
#include <cstdint>

#include "corvane/audio/sample.h"

class FILE_HANDLE;

class STREAMED_SAMPLE : public SAMPLE {
 public:
  enum State : int32_t { kNotStarted = 0, kPlayingFirstHalf = 1, kPlayingSecondHalf = 2 };

  int32_t state = kNotStarted;
  FILE_HANDLE* file = nullptr;
  uint32_t read_position = 0;  // bytes of PCM data already requested
  uint32_t buffer_bytes = 0;

  STREAMED_SAMPLE() { kind = kStreamed; }
  STREAMED_SAMPLE(const STREAMED_SAMPLE& source);
  ~STREAMED_SAMPLE() override;

  void Load(const char* name, bool keep) override;
  void CreateBuffer() override;
  bool Update() override;
  void Play() override;
  void Stop() override;
  IDirectSoundBuffer* Duplicate() override;

  void QueueBlock(uint32_t buffer_offset, uint32_t size);
  // Runs on the sound worker: fills a region of the buffer from the file.
  void ReadBlock(uint32_t buffer_offset, uint32_t size, uint32_t file_offset);
  void ClearBlock(uint32_t buffer_offset, uint32_t size);

  // Bytes of the looping buffer for a format: half a second's worth of the
  // format's bits per sample, an even number of whole frames in each half.
  static uint32_t BufferBytesFor(const WAVEFORMATEX& format);

 private:
  void Refill(uint32_t buffer_offset);
  void CloseFile();
};
