#pragma once
// One named model of a loaded model bank placed in the world as an instance
// with a world matrix, playing a time range of its animation forward,
// backward, once, looping, or there and back. Its time is the instance's
// node-0 animation clock.
#include <cstdint>

#include "corvane/foundation/matrix.h"
#include "corvane/scene/instance.h"

class ENTITY_BANK;

// A time range of a model's animation and the speed it plays at.
struct ANIMATION_RANGE {
  float start = 0.0f;
  float end = 0.0f;
  float speed = 1.0f;
};

enum ANIMATION_PLAY_MODE : uint32_t {
  PLAY_LOOP = 0,
  PLAY_LOOP_BACKWARD = 1,  // stored as PLAY_LOOP with reverse set
  PLAY_ONCE = 2,
  PLAY_ONCE_BACKWARD = 3,  // stored as PLAY_ONCE with reverse set
  PLAY_THERE_AND_BACK = 4,
  PLAY_HELD = 5,  // Update does nothing; the time is set from outside
};

class ANIMATED_MODEL {
 public:
  MATRIX world_matrix;
  INSTANCE instance;
  float range_start = 0.0f;
  float range_end = 0.0f;
  float speed = 1.0f;
  uint32_t play_mode = PLAY_LOOP;
  uint8_t playing = 0;
  uint8_t paused = 0;
  uint8_t reverse = 0;

  ANIMATED_MODEL();
  ~ANIMATED_MODEL();
  ANIMATED_MODEL(const ANIMATED_MODEL&) = delete;
  ANIMATED_MODEL& operator=(const ANIMATED_MODEL&) = delete;

  // Places the bank's entity of that name (the last match wins; the title
  // says whether letter case counts). A name with no match leaves the model
  // unbound: it then draws nothing.
  void Bind(ENTITY_BANK& bank, const char* name, int32_t unused = 0);
  void Play(const ANIMATION_RANGE& range, uint32_t mode);
  void PlayForward();
  void PlayBackward();
  // Starts the range again from its first frame in the playing direction.
  void Rewind();
  void Update(float dt);
  void SetTime(float t);
  void SetFraction(float f);
  float GetTime() const;
  float GetFraction() const;
  bool IsPlaying() const { return playing != 0; }
  void SetMatrix(const MATRIX& matrix);
  INSTANCE& GetInstance() { return instance; }
  void UpdateShadow();
  void Draw();

  // Whether Bind found a model.
  bool IsBound() const;

 private:
  void SetAnimTime(float t);
};
