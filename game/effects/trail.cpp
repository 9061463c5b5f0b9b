/*
 * Records and draws the ribbon. Each frame the caller hands in a position through AddPoint, and
 * Update stores it in the ring only once it is far enough from the last stored position. Draw
 * walks the ring from newest to oldest and emits two triangles for each segment whose newer point
 * is on. Reset and Init empty the ring, and Init also loads the kind's sprite bank; without a
 * loaded sprite Draw shows nothing.
 */
#include "game/effects/trail.h"

#include <cmath>

#include "corvane/foundation/colour.h"
#include "corvane/render/prim_buffer.h"

namespace {

constexpr float kMinStepSquared = 0.1f;  // moves of at most this store nothing
constexpr float kJumpSquared = 4.0f;     // moves beyond 2 units leave a gap (a respawn)
// With fewer stored points than this, nothing is drawn.
constexpr int32_t kMinDrawnPoints = 4;
constexpr int32_t kFadeInSegments = 4;  // segments behind the head that fade in

float SquaredDistance(const VECTOR4& a, const VECTOR4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

VECTOR3 Point3(const VECTOR4& p) { return VECTOR3(p.x, p.y, p.z); }

}  // namespace

TRAIL::TRAIL() = default;

TRAIL::~TRAIL() { Release(); }

void TRAIL::Init(int32_t kind) {
  // Reset comes first so that a repeated Init starts an empty ribbon. The width also goes back to
  // 0.4, whatever SetWidth set.
  Reset();
  gap_pending = 0;
  width = kDefaultWidth;
  sprite_bank.Release();
  const char* file = nullptr;
  switch (kind) {
    case TRAIL_BOOST_SKI:
      file = "part\\boost.spr";
      break;
    case TRAIL_BOOST_BOARD:
      file = "part\\boostsb.spr";
      break;
    case TRAIL_TRACKS:
      file = "part\\trail.spr";
      break;
    default:
      return;
  }
  sprite_bank.Load(file);
  sprite_bank.Init();
  sprite_bank.Free();
}

void TRAIL::Reset() {
  count = head = 0;
  last_position.x = kNone;
  current_position.x = kNone;
}

void TRAIL::AddPoint(uint8_t on, VECTOR4 position) {
  // The first movement is measured from the first position handed in.
  if (last_position.x == kNone) last_position = position;
  // This reads the previous frame's flag before it is overwritten, so the first stored point after
  // an airborne frame, or after the first AddPoint, is stored twice.
  if (!current_on) gap_pending = 1;
  current_position = position;
  current_on = on;
}

void TRAIL::Store(uint8_t on) {
  // Once the ring has wrapped, this overwrites the oldest slot. count stops at 15 while 16 slots
  // turn, so the slot at head is never among the counted points.
  TRAIL_POINT& point = points[head];
  point.position = current_position;
  point.width = width;
  point.on = on;
  head = (head + 1) % kPoints;
  if (count < kMaxCount) ++count;
}

void TRAIL::Update(float /*dt*/) {
  // Nothing is stored until the first AddPoint after a Reset.
  if (current_position.x == kNone) return;
  const float moved = SquaredDistance(last_position, current_position);
  // Example: a move of 0.3 units squares to 0.09 and stores nothing. last_position stays where it
  // is, so small moves add up until they pass the threshold.
  if (moved <= kMinStepSquared) return;
  last_position = current_position;
  // A jump stores one off point, which starts a gap, and leaves gap_pending for the next stored
  // move.
  if (moved > kJumpSquared) {
    Store(0);
    return;
  }
  Store(current_on);
  if (gap_pending) {
    // The same point again, so the ribbon restarts cleanly after a gap.
    gap_pending = 0;
    Store(current_on);
  }
}

void TRAIL::Draw() {
  if (count < kMinDrawnPoints || sprite_bank.sprite_count <= 0) return;
  // Sizes the buffer exactly: each segment whose newer point is on takes two triangles.
  int32_t triangles = 0;
  for (int32_t i = 0; i < count - 1; ++i)
    if (points[NewestIndex(i)].on) triangles += 2;
  if (triangles == 0) return;

  PRIM* prim = PRIM_BUFFER::Begin(PRIM_WORLD_TEXTURED, uint32_t(triangles));
  SetRenderSortKey(prim, uint16_t(sprite_bank.sprites[0].texture), 0, 0, false);
  int32_t vertex = 0;
  VECTOR3 a, b;
  // k counts down from count-1 while i counts up from the newest point. a and b carry the far edge
  // of the previous segment, so neighbouring quads share their corners.
  for (int32_t k = count - 1, i = 0; k >= 1; --k, ++i) {
    const TRAIL_POINT& newer = points[NewestIndex(i)];
    const TRAIL_POINT& older = points[NewestIndex(i + 1)];
    VECTOR3 d = Point3(older.position) - Point3(newer.position);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A zero-length segment, such as the doubled point after a gap, keeps d at zero. Its side is
    // then zero, and c and e meet at the older point.
    if (length > 0.0f) d = d * (1.0f / length);
    // This edge offset is horizontal, perpendicular to the segment, and scaled by the newer
    // point's width.
    const VECTOR3 side = VECTOR3(-d.z, 0.0f, d.x) * newer.width;
    if (i == 0) {
      a = Point3(newer.position) + side;
      b = Point3(newer.position) - side;
    }
    const VECTOR3 c = Point3(older.position) + side;
    const VECTOR3 e = Point3(older.position) - side;
    if (newer.on) {
      const int32_t behind = count - k;
      // With count 15, the newest three segments (behind 1, 2, 3) get alpha 0.25, 0.5 and 0.75.
      // After that alpha is k/count, for example 11/15 ≈ 0.73 at k 11, falling to 1/15 at the
      // tail.
      const float alpha = behind < kFadeInSegments ? float(behind) * 0.25f : float(k) / float(count);
      const uint32_t colour = PackColour(1.0f, 1.0f, 1.0f, alpha);
      prim->SetVertex3DUV(vertex++, a, colour, VECTOR2(0.0f, 0.0f));
      prim->SetVertex3DUV(vertex++, b, colour, VECTOR2(1.0f, 0.0f));
      prim->SetVertex3DUV(vertex++, c, colour, VECTOR2(0.0f, 1.0f));
      prim->SetVertex3DUV(vertex++, b, colour, VECTOR2(1.0f, 0.0f));
      prim->SetVertex3DUV(vertex++, e, colour, VECTOR2(1.0f, 1.0f));
      prim->SetVertex3DUV(vertex++, c, colour, VECTOR2(0.0f, 1.0f));
    }
    // Off segments still move the edge forward, so the next drawn quad starts where the gap ended.
    a = c;
    b = e;
  }
  PRIM_BUFFER::End(prim);
}

void TRAIL::Release() { sprite_bank.Release(); }
