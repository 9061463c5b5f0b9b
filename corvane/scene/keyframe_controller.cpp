/*
 * Holds one animation track's keys in an owned array of slots, each holding either a value key or
 * a matrix key, and computes a value track at any time. Keys come from a model bank's track
 * records (Init) or from keys given by code (SetKeys, SetMatrixKeys). Evaluate answers at once for
 * an empty, matrix or one-key track. Otherwise WrapTime maps the time into the key range by the
 * before and after modes, and SegmentOf picks the pair of keys around it. SegmentValue then
 * interpolates by the ending key's type, handing Hermite types to HermiteValue. Every change of
 * the key array goes through AllocateKeys and FreeKeys.
 */
#include "corvane/scene/keyframe_controller.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/scene/bank_block.h"

namespace {

// Fields of a track record.
constexpr uint32_t kTrackKind = 0x00;
constexpr uint32_t kTrackTarget = 0x04;
constexpr uint32_t kTrackBeforeMode = 0x10;
constexpr uint32_t kTrackAfterMode = 0x14;
constexpr uint32_t kTrackKeyCount = 0x1C;
constexpr uint32_t kTrackKeyOffset = 0x20;

}  // namespace

// Members start from their defaults, with keys null, so the FreeKeys call at the start of
// operator= finds nothing to free.
KEYFRAME_CONTROLLER::KEYFRAME_CONTROLLER(const KEYFRAME_CONTROLLER& other) { *this = other; }

KEYFRAME_CONTROLLER& KEYFRAME_CONTROLLER::operator=(const KEYFRAME_CONTROLLER& other) {
  // Without this check, FreeKeys would release the source's own keys before they were copied.
  if (this == &other) return *this;
  FreeKeys();
  kind = other.kind;
  target = other.target;
  before_mode = other.before_mode;
  after_mode = other.after_mode;
  // A source without keys still passes on its kind and modes, and leaves this track empty, with
  // key_count 0 from FreeKeys.
  if (other.key_count > 0 && other.keys) {
    AllocateKeys(other.key_count);
    // Each slot is copied bytewise, whichever of the two forms it holds.
    std::memcpy(static_cast<void*>(keys), other.keys, sizeof(KEYFRAME_SLOT) * other.key_count);
  }
  return *this;
}

KEYFRAME_CONTROLLER::~KEYFRAME_CONTROLLER() { FreeKeys(); }

void KEYFRAME_CONTROLLER::AllocateKeys(int32_t count) {
  // Keeps the byte count of the Malloc call within int32: with a 52-byte slot, any count above
  // INT32_MAX / 52 is refused.
  if (count > INT32_MAX / static_cast<int32_t>(sizeof(KEYFRAME_SLOT))) Error("Too many keys in a track: %d", count);
  keys = static_cast<KEYFRAME_SLOT*>(Malloc(static_cast<int32_t>(sizeof(KEYFRAME_SLOT)) * count, "?", "?", __LINE__));
  // Every slot starts as a zeroed matrix key, so the fields a value key does not read from the
  // file read as 0.
  for (int32_t i = 0; i < count; ++i) new (&keys[i]) KEYFRAME_SLOT();
  // The count is set only once the array exists, so IsEmpty and FreeKeys never see a count without
  // storage.
  key_count = count;
}

void KEYFRAME_CONTROLLER::FreeKeys() {
  // Clearing both the pointer and the count lets FreeKeys run twice and makes IsEmpty true
  // afterwards.
  if (keys) Free(keys, "?", "?", __LINE__);
  keys = nullptr;
  key_count = 0;
}

void KEYFRAME_CONTROLLER::Init(const BANK_BLOCK& block, uint64_t record_offset) {
  // The record is checked against the block before the old keys are freed.
  const BANK_RECORD record(block, record_offset, TRACK_RECORD_SIZE, "track record");
  FreeKeys();
  kind = record.U32(kTrackKind);
  target = record.U32(kTrackTarget);
  before_mode = record.U32(kTrackBeforeMode);
  after_mode = record.U32(kTrackAfterMode);
  const int32_t count = record.S32(kTrackKeyCount);
  const uint32_t key_offset = record.U32(kTrackKeyOffset);
  // A matrix key is 52 bytes: a time and twelve floats. A value key is 24 bytes: time, value, type
  // and three parameters.
  const uint32_t key_size = kind == KIND_MATRIX ? MATRIX_KEY_SIZE : VALUE_KEY_SIZE;
  // The whole table is checked, even for a count of 0, before any key is read.
  block.RequireTable(key_offset, count, key_size, "track keys");
  if (count == 0) return;
  if (key_offset == 0) Error("Corrupt model bank: a track of %d keys has no key table", count);

  AllocateKeys(count);
  for (int32_t i = 0; i < count; ++i) {
    // The offset of each key is computed in 64 bits, so a large index times the key size cannot
    // wrap.
    const BANK_RECORD file_key(block, key_offset + uint64_t(i) * key_size, key_size, "track key");
    if (kind == KIND_MATRIX) {
      KEYFRAME_MATRIX_KEY& key = keys[i].matrix;
      key.time = file_key.F32(0);
      for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column) key.rows[row][column] = file_key.F32(4 + 4 * (3 * row + column));
      continue;
    }
    KEYFRAME_KEY& key = keys[i].key;
    key.time = file_key.F32(0);
    key.value = file_key.F32(4);
    key.type = file_key.U32(8);
    // Kochanek-Bartels keys read three parameters and Bezier keys two; the parameters of other
    // types stay 0 from AllocateKeys.
    if (key.type == KEY_KOCHANEK_BARTELS || key.type == KEY_BEZIER) {
      key.p0 = file_key.F32(12);
      key.p1 = file_key.F32(16);
    }
    if (key.type == KEY_KOCHANEK_BARTELS) key.p2 = file_key.F32(20);
  }
}

// The kind is left as it was, so keys set on a matrix-kind track still make Evaluate give 0.
void KEYFRAME_CONTROLLER::SetKeys(const KEYFRAME_KEY* new_keys, int32_t count) {
  FreeKeys();
  if (count <= 0) return;
  AllocateKeys(count);
  for (int32_t i = 0; i < count; ++i) keys[i].key = new_keys[i];
}

void KEYFRAME_CONTROLLER::SetMatrixKeys(const KEYFRAME_MATRIX_KEY* new_keys, int32_t count) {
  FreeKeys();
  // The kind becomes matrix even when count is 0 and the track stays empty.
  kind = KIND_MATRIX;
  if (count <= 0) return;
  AllocateKeys(count);
  for (int32_t i = 0; i < count; ++i) keys[i].matrix = new_keys[i];
}

float KEYFRAME_CONTROLLER::Evaluate(float t) const {
  if (IsEmpty() || IsMatrixTrack()) return 0.0f;
  // With one key there is no segment: SegmentOf would give key_count - 2 = -1.
  if (key_count == 1) return Key(0).value;
  float r = t;
  float held = 0.0f;
  if (!WrapTime(t, r, held)) return held;
  return SegmentValue(SegmentOf(r), r);
}

// For keys spanning 0 to 4, looping: t = 9 gives fmod(9, 4) = 1. Ping-pong: t = 6 gives fmod(6, 8)
// = 6, which reflects to 8 - 6 = 2. Looping before the first key: t = -1 gives -1 + 4 = 3.
bool KEYFRAME_CONTROLLER::WrapTime(float t, float& r, float& held) const {
  const float first = Key(0).time;
  const float last = Key(key_count - 1).time;
  // The wrapping takes the track to start at time 0 and repeat every `last`
  // seconds; a track that ends at or before 0 cannot repeat and holds.
  const bool can_wrap = last > 0.0f;
  // t equal to last counts as past the end: a loop gives r = 0, and ping-pong gives fmod(last, 2 *
  // last) = last, which the reflection below leaves as last.
  if (t >= last) {
    if (after_mode == MODE_HOLD || !can_wrap) {
      held = Key(key_count - 1).value;
      return false;
    }
    if (after_mode == MODE_PING_PONG) {
      r = std::fmod(t, 2.0f * last);
      if (r >= last) r = 2.0f * last - r;
    } else {
      r = std::fmod(t, last);
    }
  } else if (t < first) {
    if (before_mode == MODE_HOLD || !can_wrap) {
      held = Key(0).value;
      return false;
    }
    if (before_mode == MODE_PING_PONG) {
      r = std::fmod(t, 2.0f * last);
      // std::fmod keeps the sign of t, so a negative remainder is moved up by one period into [0,
      // 2 * last) before the reflection.
      if (r < 0.0f) r += 2.0f * last;
      if (r >= last) r = 2.0f * last - r;
    } else {
      r = std::fmod(t, last);
      if (r < 0.0f) r += last;
    }
  } else {
    r = t;
  }
  return true;
}

// The first segment whose end key is at or after r; the last segment when
// none is (only for keys out of order), so the pair always exists.
int32_t KEYFRAME_CONTROLLER::SegmentOf(float r) const {
  // An r equal to a key's time picks the segment that ends at that key.
  for (int32_t i = 0; i + 1 < key_count; ++i)
    if (r <= Key(i + 1).time) return i;
  // With at least two keys, as Evaluate ensures, this is never negative.
  return key_count - 2;
}

float KEYFRAME_CONTROLLER::SegmentValue(int32_t segment, float r) const {
  const KEYFRAME_KEY& k0 = Key(segment);
  const KEYFRAME_KEY& k1 = Key(segment + 1);
  const float d = k1.time - k0.time;
  // Skips the division by zero below and gives the earlier key's value.
  if (d == 0.0f) return k0.value;  // two keys at one time
  // u runs from 0 at the segment's start to 1 at its end.
  const float u = (r - k0.time) / d;
  switch (k1.type) {
    case KEY_STEP:
      return k0.value;
    case KEY_LINEAR:
      return k0.value + (k1.value - k0.value) * u;
    case KEY_BEZIER: {
      const float v = 1.0f - u;
      // The cubic Bernstein form with control points k0.p1 and k1.p0 gives k0.value at u = 0 and
      // k1.value at u = 1.
      return v * v * v * k0.value + 3.0f * u * v * v * k0.p1 + 3.0f * u * u * v * k1.p0 + u * u * u * k1.value;
    }
    default:
      // Kochanek-Bartels, ease and any other type value.
      return HermiteValue(segment, u, d);
  }
}

// Cubic Hermite over the segment with Kochanek-Bartels tangents at keys of
// type 0 and flat tangents at the others.
float KEYFRAME_CONTROLLER::HermiteValue(int32_t segment, float u, float d) const {
  const KEYFRAME_KEY& k0 = Key(segment);
  const KEYFRAME_KEY& k1 = Key(segment + 1);
  const float p0 = k0.value;
  const float p1 = k1.value;
  const float delta = p1 - p0;

  float a = 0.0f, b = 0.0f;  // weights leaving k0
  if (k0.type == KEY_KOCHANEK_BARTELS) {
    // The outgoing weights a and b come from k0's tension term p0, continuity p1 and bias p2. With
    // p0 = 1 and p1 = p2 = 0, a = b = 1. A key of any other type keeps all four weights 0, so its
    // tangents are flat.
    a = (1.0f + k0.p1) * (1.0f + k0.p2) * k0.p0;
    b = (1.0f - k0.p1) * (1.0f - k0.p2) * k0.p0;
  }
  float c = 0.0f, e = 0.0f;  // weights entering k1
  if (k1.type == KEY_KOCHANEK_BARTELS) {
    c = (1.0f - k1.p1) * (1.0f + k1.p2) * k1.p0;
    e = (1.0f + k1.p1) * (1.0f - k1.p2) * k1.p0;
  }

  // Inner tangents are scaled to this segment's length; a span of zero
  // length (keys out of order) contributes no slope.
  float t0 = 0.5f * (a + b) * delta;
  if (segment > 0) {
    const KEYFRAME_KEY& previous = Key(segment - 1);
    const float span = k1.time - previous.time;
    // Weighs the incoming difference by a and the outgoing one by b, scaled by d / span. Example:
    // keys at times 0, 1 and 3 with values 0, 2 and 3, the segment from 1 to 3, and a = b = 1.
    // Then d = 2 and span = 3, so t0 = (2 + 1) * 2 / 3 = 2.
    t0 = span != 0.0f ? (a * (p0 - previous.value) + b * delta) * d / span : 0.0f;
  }
  float t1 = 0.5f * (c + e) * delta;
  if (segment + 2 < key_count) {
    const KEYFRAME_KEY& next = Key(segment + 2);
    const float span = next.time - k0.time;
    // Mirrors t0, using the key after the segment when there is one.
    t1 = span != 0.0f ? (c * delta + e * (next.value - p1)) * d / span : 0.0f;
  }

  const float u2 = u * u;
  const float u3 = u2 * u;
  // The Hermite basis: at u = 0 only h00 is 1 and at u = 1 only h01 is 1, so the curve passes
  // through both keys, while h10 and h11 weigh the tangents.
  const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
  const float h10 = u3 - 2.0f * u2 + u;
  const float h01 = -2.0f * u3 + 3.0f * u2;
  const float h11 = u3 - u2;
  return h00 * p0 + h10 * t0 + h01 * p1 + h11 * t1;
}
