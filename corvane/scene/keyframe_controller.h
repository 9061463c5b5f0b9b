#pragma once
// One animation track: a time-ordered list of keys and what the track does
// before its first key and after its last. Evaluate gives the track's value at
// any time. The kind says what the value drives and is read by the owner (a
// material, a texture stage or an entity), never by the controller.
#include <cstdint>
#include <type_traits>

class BANK_BLOCK;

// Interpolation types of a value key; the type of a segment is that of the
// key that ends it. Types 1 and 5 and above are eased Hermite segments.
enum KEYFRAME_INTERPOLATION : uint32_t {
  KEY_KOCHANEK_BARTELS = 0,  // p0 = 1 - tension, p1 = continuity, p2 = bias
  KEY_EASE = 1,
  KEY_BEZIER = 2,  // p1 leaves the key, p0 enters it
  KEY_LINEAR = 3,
  KEY_STEP = 4,
};

struct KEYFRAME_KEY {
  float time = 0.0f;  // seconds
  float value = 0.0f;
  uint32_t type = KEY_KOCHANEK_BARTELS;
  float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;  // 0 where the key's type takes fewer
};

// A key of a matrix track: four rows of three floats (the fourth column is
// 0, 0, 0, 1).
struct KEYFRAME_MATRIX_KEY {
  float time = 0.0f;
  float rows[4][3] = {};
};

// Every key slot can hold either form.
union KEYFRAME_SLOT {
  KEYFRAME_KEY key;
  KEYFRAME_MATRIX_KEY matrix;
  KEYFRAME_SLOT() : matrix() {}
};
static_assert(std::is_trivially_copyable<KEYFRAME_SLOT>::value, "key slots are copied bitwise");

class KEYFRAME_CONTROLLER {
 public:
  // The one kind whose keys are matrices; Evaluate does not apply to it.
  static constexpr uint32_t KIND_MATRIX = 9;
  // Modes before the first and after the last key; every other value loops.
  static constexpr uint32_t MODE_HOLD = 1;
  static constexpr uint32_t MODE_LOOP = 2;
  static constexpr uint32_t MODE_PING_PONG = 3;

  // Sizes of a track record and of the two key forms in a model bank.
  static constexpr uint32_t TRACK_RECORD_SIZE = 36;
  static constexpr uint32_t VALUE_KEY_SIZE = 24;
  static constexpr uint32_t MATRIX_KEY_SIZE = 52;

  uint32_t kind = 0;
  uint32_t target = 0;  // the owner's, copied from the record
  uint32_t before_mode = MODE_HOLD;
  uint32_t after_mode = MODE_HOLD;
  int32_t key_count = 0;
  KEYFRAME_SLOT* keys = nullptr;  // key_count slots, owned

  KEYFRAME_CONTROLLER() = default;
  KEYFRAME_CONTROLLER(const KEYFRAME_CONTROLLER& other);
  KEYFRAME_CONTROLLER& operator=(const KEYFRAME_CONTROLLER& other);
  ~KEYFRAME_CONTROLLER();

  // Fills the track from the 36-byte track record at `record_offset` of a
  // model bank's main block, whose key offset counts from the block's start.
  // A record or key table that leaves the block, a negative key count, or
  // keys at offset 0 are fatal.
  void Init(const BANK_BLOCK& block, uint64_t record_offset);
  // Tracks built by code: the keys are copied.
  void SetKeys(const KEYFRAME_KEY* new_keys, int32_t count);
  void SetMatrixKeys(const KEYFRAME_MATRIX_KEY* new_keys, int32_t count);

  // A track without keys stands for no track at all: owners skip it, and
  // Evaluate gives 0.
  bool IsEmpty() const { return key_count <= 0 || !keys; }
  bool IsMatrixTrack() const { return kind == KIND_MATRIX; }
  const KEYFRAME_KEY& Key(int32_t index) const { return keys[index].key; }
  const KEYFRAME_MATRIX_KEY& MatrixKey(int32_t index) const { return keys[index].matrix; }
  // The time of a key of either form.
  float KeyTime(int32_t index) const { return keys[index].key.time; }

  // The track's value at time t. A one-key track gives that key's value at
  // every time; a matrix track or a track without keys gives 0.
  float Evaluate(float t) const;

 private:
  void AllocateKeys(int32_t count);
  void FreeKeys();
  // Maps t into the key range by the before and after modes; false when a
  // hold mode decides the result, which is then in *held.
  bool WrapTime(float t, float& r, float& held) const;
  int32_t SegmentOf(float r) const;
  float SegmentValue(int32_t segment, float r) const;
  float HermiteValue(int32_t segment, float u, float d) const;
};
