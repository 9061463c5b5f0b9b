/*
 * Runs a fixed pool of particles: once Start has set started, Update launches a random batch of
 * rockets and clusters into free slots on a timer, moves live particles under gravity, and when a
 * life runs out turns a rocket into sparks and a cluster into smaller rockets through Emit. Draw
 * shows each live particle with one of three sprites, fading it over its last 0.2 seconds. Init
 * must run first to load the sprites and empty the pool.
 */
#include "game/effects/fireworks.h"

#include <cstdlib>

#include "corvane/foundation/vector.h"
#include "game/effects/mersenne_twister.h"
#include "game/random_draw.h"
#include "game/user_interface.h"

namespace {

constexpr float kLaunchX = 160.0f;
constexpr float kLaunchY = 140.0f;
constexpr float kScreenWidth = 640.0f;
constexpr float kGravity = 50.0f;
constexpr float kFadeRate = 5.0f;  // alpha runs out over the last 0.2 s
constexpr int32_t kSprites = 3;
constexpr float kSpriteScale = 0.2f;

// Uniform in [0, 1): the generator's next word scaled by 2^-32, in double so
// that it never rounds up to 1 (which would pick past the colour table).
double Unit() { return double(EffectsRandom.Next()) * (1.0 / 4294967296.0); }

float Spread(float range) { return float((Unit() - 0.5) * range); }

// Unit stays below 1, so the index is 0 to 6, inside the seven colours.
uint32_t RocketColour() { return FIREWORKS::kRocketColours[int32_t(7.0 * Unit())]; }

}  // namespace

const uint32_t FIREWORKS::kRocketColours[kColours] = {0xFFFFFFFFu, 0xFFFF00FFu, 0xFF00DF00u, 0xFF0000FFu,
                                                      0xFF00FF00u, 0xFFFFFF00u, 0xFF7F0FEFu};

FIREWORKS::~FIREWORKS() { Release(); }

void FIREWORKS::Init() {
  sprite_bank.Release();
  sprite_bank.Load("part\\firework.spr");
  sprite_bank.Init();
  sprite_bank.Free();
  for (FIREWORK_PARTICLE& p : particles) p = FIREWORK_PARTICLE();
  started = 0;
  // With launch_time 0 the first Update after Start launches at once.
  launch_time = 0.0f;
}

void FIREWORKS::Emit(float x, float y, float vx, float vy, uint32_t colour, uint32_t type, float life,
                     int32_t children) {
  for (FIREWORK_PARTICLE& p : particles) {
    if (p.live) continue;
    p.live = 1;
    p.x = x;
    p.y = y;
    p.vx = vx;
    p.vy = vy;
    p.colour = colour;
    p.type = type;
    p.life = life;
    p.children = children;
    return;
  }
}

void FIREWORKS::Launch(int32_t index, int32_t kind) {
  if (index < 0 || index >= kParticles) return;
  FIREWORK_PARTICLE& p = particles[index];
  p.live = 1;
  p.x = kLaunchX;
  p.y = kLaunchY;
  p.vx = Spread(140.0f);
  p.vy = Spread(140.0f);
  // Lives last 0.3 to 1.2 s; rockets carry 30 to 99 sparks, clusters 4 to 9 rockets.
  p.life = float(0.3 + 0.9 * Unit());
  if (kind == 0) {
    p.type = FIREWORK_ROCKET;
    p.colour = RocketColour();
    p.children = int32_t(30.0 + 70.0 * Unit());
  } else {
    p.type = FIREWORK_CLUSTER;
    p.colour = 0xFFFFFFFFu;
    p.children = int32_t(4.0 + 6.0 * Unit());
  }
}

void FIREWORKS::Update(float dt) {
  if (!started) return;
  launch_time -= dt;
  if (launch_time < 0.0f) {
    launch_time = float(0.3 + Unit());
    // An odd count from 11 to 39, cut short when free slots run out.
    const int32_t wanted = (5 + int32_t(15.0 * Unit())) * 2 + 1;
    int32_t launched = 0;
    for (int32_t i = 0; i < kParticles && launched < wanted; ++i) {
      if (particles[i].live) continue;
      Launch(i, RandomDraw() & 1);
      ++launched;
    }
  }
  for (FIREWORK_PARTICLE& p : particles) {
    if (!p.live) continue;
    p.life -= dt;
    if (p.life >= 0.0f) {
      p.x += p.vx * dt;
      p.y += p.vy * dt;
      p.vy += kGravity * dt;
      // Only leaving the sides ends a flight early; particles falling past the bottom live out
      // their time.
      if (p.x < 0.0f || p.x > kScreenWidth) p.live = 0;
      continue;
    }
    if (p.type == FIREWORK_ROCKET) {
      // The dying particle is still live while it emits, so its own slot is not reused for its
      // children; children placed in later slots are moved in this same pass.
      for (int32_t c = 0; c < p.children; ++c) {
        const float vx = Spread(150.0f);
        const float vy = Spread(150.0f);
        Emit(p.x, p.y, vx, vy, p.colour, FIREWORK_SPARK, float(0.6 + 0.6 * Unit()), 0);
      }
    } else if (p.type == FIREWORK_CLUSTER) {
      for (int32_t c = 0; c < p.children; ++c) {
        const float vx = Spread(100.0f);
        const float vy = Spread(100.0f);
        const uint32_t colour = RocketColour();
        const float life = float(0.05 + 0.5 * Unit());
        const int32_t children = int32_t(20.0 + 50.0 * Unit());
        Emit(p.x, p.y, vx, vy, colour, FIREWORK_ROCKET, life, children);
      }
    }
    p.live = 0;
  }
}

void FIREWORKS::Draw() {
  for (int32_t i = 0; i < kParticles; ++i) {
    const FIREWORK_PARTICLE& p = particles[i];
    const int32_t sprite = i % kSprites;
    // The sprite follows the slot index; slots whose sprite the bank lacks are not drawn.
    if (!p.live || sprite >= sprite_bank.sprite_count) continue;
    // Alpha is life x 5 x 255: 0.1 s left gives 127, and 0.2 s or more is fully opaque.
    int32_t alpha = int32_t(p.life * kFadeRate * 255.0f);
    if (alpha > 255) alpha = 255;
    if (alpha < 0) alpha = 0;
    const uint32_t colour = (p.colour & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
    sprite_bank.DrawRotated(sprite, VECTOR2(p.x, p.y), UI_LAYER_FIREWORKS, &colour, VECTOR2(kSpriteScale, kSpriteScale), 0.0f);
  }
}

void FIREWORKS::Release() { sprite_bank.Release(); }

int32_t FIREWORKS::LiveCount() const {
  int32_t live = 0;
  for (const FIREWORK_PARTICLE& p : particles) live += p.live;
  return live;
}
