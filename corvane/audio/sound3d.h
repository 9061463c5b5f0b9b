#pragma once
// A positional sound: each frame the controller measures it against the
// nearest listener and plays it on a 3D-group channel at the volume, pan and
// rate that distance gives.
#include <cfloat>
#include <cstdint>

#include "corvane/foundation/vector.h"

class SAMPLE_BANK;

class SOUND3D {
 public:
  int32_t channel = -1;
  bool loop = false;  // a one-shot source is deleted once it has no channel
  bool pitch_by_distance = false;
  int32_t sample_index = -1;
  SAMPLE_BANK* bank = nullptr;
  VECTOR4 position;
  const VECTOR4* followed_position = nullptr;
  float minimum_distance = 5.0f;
  float maximum_distance = 15.0f;
  float last_distance = FLT_MAX;
  float volume = 1.0f;
  float frequency_factor = 1.0f;

  SOUND3D() = default;
  SOUND3D(const SOUND3D&) = delete;
  SOUND3D& operator=(const SOUND3D&) = delete;
  ~SOUND3D();

  void SetPosition(const VECTOR4& new_position);
  void SetVolume(float new_volume);
  void Release();
  const VECTOR4& Point() const { return followed_position ? *followed_position : position; }
};
