#pragma once
// The win screen's firework show in the 640 x 480 interface space: up to 500
// particles launched in random bursts, falling under gravity and bursting
// into sparks or further rockets. Its randomness comes from EffectsRandom
// (and the game's RandomDraw for the launch kind), so the show is the same in every run.
#include <cstdint>

#include "corvane/render/sprite_bank.h"

enum FIREWORK_TYPE : uint32_t {
  FIREWORK_SPARK = 0,
  FIREWORK_ROCKET = 1,
  FIREWORK_CLUSTER = 2,
};

struct FIREWORK_PARTICLE {
  uint8_t live = 0;
  float x = 0.0f, y = 0.0f;    // interface units
  float vx = 0.0f, vy = 0.0f;  // units per second
  uint32_t colour = 0;         // A8R8G8B8
  uint32_t type = FIREWORK_SPARK;
  float life = 0.0f;  // seconds left
  int32_t children = 0;
};

class FIREWORKS {
 public:
  static constexpr int32_t kParticles = 500;
  static constexpr int32_t kColours = 7;
  static const uint32_t kRocketColours[kColours];

  FIREWORK_PARTICLE particles[kParticles];
  uint8_t started = 0;
  SPRITE_BANK sprite_bank;  // "part\firework.spr", three sprites
  float launch_time = 0.0f;  // to the next launch, seconds

  FIREWORKS() = default;
  ~FIREWORKS();
  FIREWORKS(const FIREWORKS&) = delete;
  FIREWORKS& operator=(const FIREWORKS&) = delete;

  void Init();
  void Start() { started = 1; }
  void Update(float dt);
  void Draw();
  // Fills the first particle that is not live; nothing when all are.
  void Emit(float x, float y, float vx, float vy, uint32_t colour, uint32_t type, float life, int32_t children);
  // Makes particle index a new rocket (kind 0) or cluster (kind 1).
  void Launch(int32_t index, int32_t kind);
  void Release();

  int32_t LiveCount() const;
};
