#pragma once
// A ribbon laid on the snow behind the rider: a ring of the last sixteen
// points it passed, drawn through the primitive buffer as a strip of quads
// that fades in behind the rider and out toward its tail, with gaps where
// the rider was in the air.
#include <cstdint>

#include "corvane/foundation/vector.h"
#include "corvane/render/sprite_bank.h"

enum TRAIL_KIND : int32_t {
  TRAIL_BOOST_SKI = 4,    // "part\boost.spr"
  TRAIL_BOOST_BOARD = 5,  // "part\boostsb.spr"
  TRAIL_TRACKS = 6,       // "part\trail.spr"
};

struct TRAIL_POINT {
  VECTOR4 position;
  float width = 0.0f;
  uint8_t on = 0;  // clear for a point that starts a gap
};

class TRAIL {
 public:
  static constexpr int32_t kPoints = 16;
  static constexpr int32_t kMaxCount = 15;
  static constexpr float kNone = -999999.0f;  // x of a position that is not set
  static constexpr float kDefaultWidth = 0.4f;

  int32_t count = 0;  // stored points, 0 to 15
  int32_t head = 0;   // where the next point goes
  TRAIL_POINT points[kPoints];
  float width = kDefaultWidth;
  VECTOR4 last_position{kNone, 0.0f, 0.0f, 1.0f};
  VECTOR4 current_position{kNone, 0.0f, 0.0f, 1.0f};
  uint8_t gap_pending = 0;
  uint8_t current_on = 0;
  SPRITE_BANK sprite_bank;

  TRAIL();
  ~TRAIL();
  TRAIL(const TRAIL&) = delete;
  TRAIL& operator=(const TRAIL&) = delete;

  void Init(int32_t kind);
  void Reset();
  void SetWidth(float new_width) { width = new_width; }
  // The rider's position of this frame; on is clear while it is airborne.
  void AddPoint(uint8_t on, VECTOR4 position);
  // Stores a point when the position moved far enough.
  void Update(float dt);
  void Draw();
  void Release();

  // The ring index of the i-th newest point (0 the newest).
  int32_t NewestIndex(int32_t i) const { return ((head - 1 - i) % kPoints + kPoints) % kPoints; }

 private:
  void Store(uint8_t on);
};
