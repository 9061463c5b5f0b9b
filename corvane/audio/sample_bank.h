#pragma once
// A named list of samples that the game loads together and plays by index.
#include "corvane/audio/sample.h"
#include "corvane/foundation/cvstl.h"

class SAMPLE_BANK {
 public:
  ARRAY<SAMPLE> samples;

  SAMPLE_BANK() { samples.SetName("SAMPLE_BANK::Sample"); }
  SAMPLE_BANK(const SAMPLE_BANK&) = delete;
  SAMPLE_BANK& operator=(const SAMPLE_BANK&) = delete;
  ~SAMPLE_BANK() { Release(); }

  void Load(const char* name, bool streamed);
  void CreateBuffers();
  int32_t Play(int32_t index, bool loop, int32_t priority);
  void Release();

  int32_t Count() const { return samples.count; }
  SAMPLE* Get(int32_t index) const;
};
