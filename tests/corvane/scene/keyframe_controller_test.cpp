/*
 * Tests for KEYFRAME_CONTROLLER. A parameterised table drives Evaluate through every interpolation
 * type and every before and after mode, with each expected value worked out by hand. Slopes
 * measured by central difference check tangents at keys and at eased ends. Further tests cover
 * empty tracks, NaN times and deep copies. The Init tests build a track record in a byte image at
 * offset 400 and check which key fields survive per type, and that each out-of-range size, count
 * or offset is fatal with a message giving its byte numbers.
 */
#include "corvane/scene/keyframe_controller.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "corvane/scene/bank_block.h"
#include "tests/support/byte_writer.h"
#include "tests/support/fatal.h"

namespace {

// Short names so the case table fits: hold, loop, ping-pong.
constexpr uint32_t H = KEYFRAME_CONTROLLER::MODE_HOLD;
constexpr uint32_t L = KEYFRAME_CONTROLLER::MODE_LOOP;
constexpr uint32_t P = KEYFRAME_CONTROLLER::MODE_PING_PONG;

// p0, p1 and p2 are read differently by each key type: tension and bias for Kochanek-Bartels keys,
// control values for Bezier keys.
KEYFRAME_KEY Key(float time, float value, uint32_t type, float p0 = 0, float p1 = 0, float p2 = 0) {
  KEYFRAME_KEY key;
  key.time = time;
  key.value = value;
  key.type = type;
  key.p0 = p0;
  key.p1 = p1;
  key.p2 = p2;
  return key;
}

KEYFRAME_CONTROLLER Track(const std::vector<KEYFRAME_KEY>& keys, uint32_t before = H, uint32_t after = H) {
  KEYFRAME_CONTROLLER track;
  track.before_mode = before;
  track.after_mode = after;
  track.SetKeys(keys.data(), static_cast<int32_t>(keys.size()));
  return track;
}

// A straight line from 0 at time 0 to 10 at time 2, so inside the keys the value is 5t.
const std::vector<KEYFRAME_KEY> kLinear = {Key(0, 0, KEY_LINEAR), Key(2, 10, KEY_LINEAR)};
// Catmull-Rom: every weight 1 at evenly spaced keys.
const std::vector<KEYFRAME_KEY> kCatmullRom = {Key(0, 0, KEY_KOCHANEK_BARTELS, 1), Key(1, 1, KEY_KOCHANEK_BARTELS, 1),
                                               Key(2, 4, KEY_KOCHANEK_BARTELS, 1), Key(3, 9, KEY_KOCHANEK_BARTELS, 1)};

struct EVALUATE_CASE {
  const char* name;
  std::vector<KEYFRAME_KEY> keys;
  uint32_t before, after;
  float t;
  float expected;
};

// Worked values on kLinear: loop at 3 wraps to 1, giving 5. Ping-pong at 3 mirrors to 1 (5), at
// 3.5 to 0.5 (2.5), and 4.5 lands on 0.5 again. Before-loop at -0.5 maps to 1.5 (7.5), and
// before-ping-pong mirrors to 0.5 (2.5). The -2.5 case is the line through (1, 0) and (3, 10)
// extended back to 0.5. The Bezier midpoint is (1 + 12 + 18 + 3) / 8 = 4.25. Ease at s = 0.25 is
// 10 (3s² - 2s³). The Catmull-Rom values use the Hermite weights at s = 0.5: 0.5, 0.125, 0.5,
// -0.125.
const EVALUATE_CASE kEvaluateCases[] = {
    {"linear inside", kLinear, H, H, 1.0f, 5.0f},
    {"after, loop", kLinear, H, L, 3.0f, 5.0f},
    {"at the last key, loop wraps to 0", kLinear, H, L, 2.0f, 0.0f},
    {"an unknown after mode loops", kLinear, H, 7, 3.0f, 5.0f},
    {"after, hold", kLinear, H, H, 3.0f, 10.0f},
    {"after, ping-pong mirrored", kLinear, H, P, 3.0f, 5.0f},
    {"after, ping-pong", kLinear, H, P, 3.5f, 2.5f},
    {"after, ping-pong second pass", kLinear, H, P, 4.5f, 2.5f},
    {"before, loop", kLinear, L, H, -0.5f, 7.5f},
    {"before, ping-pong", kLinear, P, H, -0.5f, 2.5f},
    {"before, hold", kLinear, H, H, -0.5f, 0.0f},
    {"before the first key extends the first segment",
     {Key(1, 0, KEY_LINEAR), Key(3, 10, KEY_LINEAR)},
     L,
     H,
     0.5f,
     -2.5f},
    {"step up to k1's time", {Key(0, 1, KEY_STEP), Key(2, 10, KEY_STEP)}, H, H, 1.0f, 1.0f},
    {"step at exactly an inner key's time",
     {Key(0, 1, KEY_STEP), Key(2, 10, KEY_STEP), Key(4, 20, KEY_STEP)},
     H,
     H,
     2.0f,
     1.0f},
    {"step: the ending key's type decides", {Key(0, 1, KEY_STEP), Key(2, 10, KEY_LINEAR)}, H, H, 1.0f, 5.5f},
    {"bezier midpoint (P0 + 3 k0.p1 + 3 k1.p0 + P1) / 8",
     {Key(0, 1, KEY_BEZIER, 0, 4), Key(2, 3, KEY_BEZIER, 6, 0)},
     H,
     H,
     1.0f,
     (1 + 12 + 18 + 3) / 8.0f},
    {"bezier at a quarter", {Key(0, 0, KEY_BEZIER, 0, 0), Key(1, 64, KEY_BEZIER, 0, 0)}, H, H, 0.25f, 1.0f},
    {"ease halfway", {Key(0, 0, KEY_EASE), Key(2, 10, KEY_EASE)}, H, H, 1.0f, 5.0f},
    {"type 5 eases like type 1", {Key(0, 0, 5), Key(2, 10, 5)}, H, H, 0.5f, 10.0f * (-2 / 64.0f + 3 / 16.0f)},
    // Inner segment 1..2 of Catmull-Rom over 0, 1, 4, 9: tangents 2 and 4.
    {"catmull-rom inner segment", kCatmullRom, H, H, 1.5f, 0.5f * 1 + 0.125f * 2 + 0.5f * 4 - 0.125f * 4},
    // First segment: T0 = 0.5 (a + b) dP = 1, T1 = 2.
    {"catmull-rom first segment", kCatmullRom, H, H, 0.5f, 0.125f * 1 + 0.5f * 1 - 0.125f * 2},
    // Tension 0.5 halves every weight: T0 = 1, T1 = 2 on the inner segment.
    {"kochanek-bartels tension",
     {Key(0, 0, 0, 0.5f), Key(1, 1, 0, 0.5f), Key(2, 4, 0, 0.5f), Key(3, 9, 0, 0.5f)},
     H,
     H,
     1.5f,
     0.5f * 1 + 0.125f * 1 + 0.5f * 4 - 0.125f * 2},
    // Bias 1 takes the leaving tangent from the incoming side only: a = 2, b = 0.
    {"kochanek-bartels bias",
     {Key(0, 0, 0, 1, 0, 1), Key(1, 1, 0, 1, 0, 1), Key(2, 4, KEY_EASE)},
     H,
     H,
     1.5f,
     0.5f * 1 + 0.125f * (2 * 1 * 1 / 2.0f) + 0.5f * 4},
    {"one key, loop after", {Key(1, 7, KEY_LINEAR)}, H, L, 5.0f, 7.0f},
    {"one key, ping-pong before", {Key(1, 7, KEY_LINEAR)}, P, H, -5.0f, 7.0f},
    {"one key, at its time", {Key(1, 7, KEY_LINEAR)}, L, P, 1.0f, 7.0f},
    {"keys at one time give the first key's value", {Key(1, 3, KEY_LINEAR), Key(1, 7, KEY_LINEAR)}, H, L, 1.5f, 3.0f},
    {"a track ending at time 0 holds", {Key(-1, 3, KEY_LINEAR), Key(0, 7, KEY_LINEAR)}, L, L, 2.0f, 7.0f},
    {"a track ending at time 0 holds before", {Key(-1, 3, KEY_LINEAR), Key(0, 7, KEY_LINEAR)}, P, L, -2.0f, 3.0f},
};

// Lets gtest print a failing parameter as its case name instead of raw bytes.
void PrintTo(const EVALUATE_CASE& c, std::ostream* os) { *os << c.name; }

class EvaluateTest : public ::testing::TestWithParam<EVALUATE_CASE> {};

TEST_P(EvaluateTest, GivesTheTracksValue) {
  const EVALUATE_CASE& c = GetParam();
  const KEYFRAME_CONTROLLER track = Track(c.keys, c.before, c.after);
  EXPECT_NEAR(track.Evaluate(c.t), c.expected, 1e-5f) << c.name;
}

// gtest test names allow only letters, digits and underscores, so other characters become '_'. The
// index prefix keeps two names that clean up alike distinct.
INSTANTIATE_TEST_SUITE_P(Keyframes, EvaluateTest, ::testing::ValuesIn(kEvaluateCases),
                         [](const ::testing::TestParamInfo<EVALUATE_CASE>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return std::to_string(info.index) + "_" + name;
                         });

// Central difference over ±0.001; its error grows with the curve's third derivative, which is why
// the callers allow 1e-2 and 2e-2.
float Slope(const KEYFRAME_CONTROLLER& track, float t) {
  const float h = 1e-3f;
  return (track.Evaluate(t + h) - track.Evaluate(t - h)) / (2 * h);
}

TEST(KeyframeController, CatmullRomTangentAtAnInnerKeyIsHalfTheNeighboursDifference) {
  const KEYFRAME_CONTROLLER track = Track(kCatmullRom);
  // At key 1 the neighbours are 0 and 4, giving 2; at key 2 they are 1 and 9, giving 4.
  EXPECT_NEAR(Slope(track, 1.0f), (4.0f - 0.0f) / 2, 1e-2f);
  EXPECT_NEAR(Slope(track, 2.0f), (9.0f - 1.0f) / 2, 1e-2f);
}

TEST(KeyframeController, EaseKeysHaveZeroSlopeAtBothKeys) {
  const KEYFRAME_CONTROLLER track = Track({Key(0, 0, KEY_EASE), Key(2, 10, KEY_EASE)});
  // Sampled just inside each end of the 0..2 segment, where smoothstep's slope tends to 0.
  EXPECT_NEAR(Slope(track, 1e-3f), 0.0f, 2e-2f);
  EXPECT_NEAR(Slope(track, 2.0f - 1e-3f), 0.0f, 2e-2f);
}

TEST(KeyframeController, ATrackWithoutKeysIsEmptyAndGivesZero) {
  KEYFRAME_CONTROLLER track;
  EXPECT_TRUE(track.IsEmpty());
  track.after_mode = L;
  track.before_mode = P;
  // The result stays 0 even with wrapping modes set on both sides.
  EXPECT_EQ(track.Evaluate(3.0f), 0.0f);
  EXPECT_EQ(track.Evaluate(-3.0f), 0.0f);
}

TEST(KeyframeController, ATimeOutsideEveryKeyStaysOnTheLastSegment) {
  // A time that is not a number passes every comparison: the segment stays
  // inside the keys (the sanitizer build checks the reads).
  const KEYFRAME_CONTROLLER track = Track(kCatmullRom, L, L);
  EXPECT_TRUE(std::isnan(track.Evaluate(std::numeric_limits<float>::quiet_NaN())));
}

TEST(KeyframeController, ACopyOwnsItsKeys) {
  // The original is deleted before the copy is read, so the copy must own separate key storage;
  // Evaluate(3) then wraps with loop after to 5.
  KEYFRAME_CONTROLLER* original = new KEYFRAME_CONTROLLER(Track(kLinear, H, L));
  original->kind = 12;
  original->target = 3;
  const KEYFRAME_CONTROLLER copy(*original);
  EXPECT_NE(copy.keys, original->keys);
  delete original;
  EXPECT_EQ(copy.kind, 12u);
  EXPECT_EQ(copy.target, 3u);
  EXPECT_EQ(copy.key_count, 2);
  EXPECT_FLOAT_EQ(copy.Evaluate(3.0f), 5.0f);
}

// A main block holding one track record at 400 and its keys behind it.
struct TRACK_IMAGE {
  Bytes bytes;
  BANK_BLOCK Block() const { return BANK_BLOCK(bytes.data(), bytes.size()); }
};

// 400 zero bytes put the record at offset 400. The record is nine 32-bit words, 36 bytes: kind,
// target 0x55, two filler words, before, after, a zero, the key count, then the key table offset
// at 400 + 0x20. That offset is 436 = 400 + 36, or 0 when there are no keys.
TRACK_IMAGE TrackImage(uint32_t kind, uint32_t before, uint32_t after, int32_t key_count, const Bytes& keys) {
  BYTE_WRITER w;
  w.Append(Bytes(400, 0));
  w.U32(kind).U32(0x55).U32(0xDEAD).U32(0xBEEF).U32(before).U32(after).U32(0).U32(uint32_t(key_count));
  w.U32(keys.empty() ? 0 : 436);
  w.Append(keys);
  return {w.Get()};
}

// A value key is six 4-byte fields, 24 bytes; two keys make the 48 bytes seen in the fatal
// messages.
Bytes ValueKey(float time, float value, uint32_t type, float p0, float p1, float p2) {
  BYTE_WRITER w;
  w.F32(time);
  w.F32(value);
  w.U32(type);
  w.F32(p0);
  w.F32(p1);
  w.F32(p2);
  return w.Get();
}

TEST(KeyframeControllerInit, ReadsTheTrackRecordAndKeepsOnlyTheParametersOfEachType) {
  BYTE_WRITER keys;
  keys.Append(ValueKey(0, 1, 0, 0.5f, 0.25f, 0.125f));
  keys.Append(ValueKey(1, 2, 2, 3, 4, 5));
  keys.Append(ValueKey(2, 3, 1, 6, 7, 8));
  keys.Append(ValueKey(3, 4, 3, 9, 10, 11));
  const TRACK_IMAGE image = TrackImage(18, P, 7, 4, keys.Get());
  KEYFRAME_CONTROLLER track;
  track.Init(image.Block(), 400);
  EXPECT_EQ(track.kind, 18u);
  EXPECT_EQ(track.target, 0x55u);
  EXPECT_EQ(track.before_mode, P);
  // After mode 7 is stored as read, not mapped to a known mode on load.
  EXPECT_EQ(track.after_mode, 7u);
  ASSERT_EQ(track.key_count, 4);
  // Type 0 keeps all three parameters and type 2 keeps p0 and p1; types 1 and 3 keep none, so
  // their stored 6, 7, 8 and 9, 10, 11 read back as 0.
  const float expected[4][6] = {
      {0, 1, 0, 0.5f, 0.25f, 0.125f}, {1, 2, 2, 3, 4, 0}, {2, 3, 1, 0, 0, 0}, {3, 4, 3, 0, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    const KEYFRAME_KEY& key = track.Key(i);
    EXPECT_EQ(key.time, expected[i][0]);
    EXPECT_EQ(key.value, expected[i][1]);
    EXPECT_EQ(key.type, uint32_t(expected[i][2]));
    EXPECT_EQ(key.p0, expected[i][3]) << i;
    EXPECT_EQ(key.p1, expected[i][4]) << i;
    EXPECT_EQ(key.p2, expected[i][5]) << i;
  }
}

TEST(KeyframeControllerInit, CopiesMatrixKeysWhole) {
  BYTE_WRITER keys;
  // Each matrix key is 13 floats, a time followed by 12 matrix values, so key 1 starts at 100. Its
  // rows[0][0] is the first value after the time (101) and rows[3][2] the last (112).
  for (int k = 0; k < 2; ++k)
    for (int f = 0; f < 13; ++f) keys.F32(float(100 * k + f));
  const TRACK_IMAGE image = TrackImage(KEYFRAME_CONTROLLER::KIND_MATRIX, H, H, 2, keys.Get());
  KEYFRAME_CONTROLLER track;
  track.Init(image.Block(), 400);
  ASSERT_EQ(track.key_count, 2);
  EXPECT_TRUE(track.IsMatrixTrack());
  EXPECT_EQ(track.KeyTime(1), 100.0f);
  EXPECT_EQ(track.MatrixKey(1).rows[0][0], 101.0f);
  EXPECT_EQ(track.MatrixKey(1).rows[3][2], 112.0f);
  // Evaluate on a matrix track gives 0 rather than reading matrix data as values.
  EXPECT_EQ(track.Evaluate(0.5f), 0.0f);
}

TEST(KeyframeControllerInit, ATrackWithNoKeysNeedsNoKeyTable) {
  // A count of 0 with key table offset 0 is accepted.
  const TRACK_IMAGE image = TrackImage(12, H, H, 0, {});
  KEYFRAME_CONTROLLER track;
  track.Init(image.Block(), 400);
  EXPECT_TRUE(track.IsEmpty());
}

TEST(KeyframeControllerInit, HostileRecordsAreFatal) {
  const Bytes two_keys = [] {
    BYTE_WRITER w;
    w.Append(ValueKey(0, 0, 3, 0, 0, 0)).Append(ValueKey(1, 1, 3, 0, 0, 0));
    return w.Get();
  }();
  KEYFRAME_CONTROLLER track;
  {
    TRACK_IMAGE image = TrackImage(12, H, H, 2, two_keys);
    // 430 bytes cannot hold the 36-byte record at 400, which needs 436.
    image.bytes.resize(400 + 30);  // the record itself cut short
    EXPECT_FATAL(track.Init(image.Block(), 400),
                 "Corrupt model bank: track record (36 bytes at 400) lies outside its block of 430 bytes");
  }
  {
    TRACK_IMAGE image = TrackImage(12, H, H, 2, two_keys);
    // The keys need 436 + 48 = 484 bytes, one more than the 483 left.
    image.bytes.pop_back();  // the second key one byte short
    EXPECT_FATAL(track.Init(image.Block(), 400),
                 "Corrupt model bank: track keys (48 bytes at 436) lies outside its block of 483 bytes");
  }
  {
    // A matrix kind makes each key 52 bytes, so two keys need 104 bytes, more than the 48
    // provided.
    const TRACK_IMAGE image = TrackImage(KEYFRAME_CONTROLLER::KIND_MATRIX, H, H, 2, two_keys);
    EXPECT_FATAL(track.Init(image.Block(), 400),
                 "Corrupt model bank: track keys (104 bytes at 436) lies outside its block of 484 bytes");
  }
  {
    const TRACK_IMAGE image = TrackImage(12, H, H, -1, two_keys);
    EXPECT_FATAL(track.Init(image.Block(), 400), "Corrupt model bank: track keys has a count of -1");
  }
  {
    // 0x7FFFFFFF keys of 24 bytes is 51539607528 bytes, which the message shows in full: the size
    // is computed without 32-bit wraparound.
    const TRACK_IMAGE image = TrackImage(12, H, H, 0x7FFFFFFF, two_keys);
    EXPECT_FATAL(track.Init(image.Block(), 400),
                 "Corrupt model bank: track keys (51539607528 bytes at 436) lies outside its block of 484 bytes");
  }
  {
    TRACK_IMAGE image = TrackImage(12, H, H, 2, two_keys);
    // This replaces the key table offset; 0xFFFFFFF0 + 48 would wrap in 32 bits, yet it is still
    // rejected.
    PatchU32(image.bytes, 400 + 0x20, 0xFFFFFFF0);
    EXPECT_FATAL(track.Init(image.Block(), 400),
                 "Corrupt model bank: track keys (48 bytes at 4294967280) lies outside its block of 484 bytes");
  }
  {
    TRACK_IMAGE image = TrackImage(12, H, H, 2, two_keys);
    PatchU32(image.bytes, 400 + 0x20, 0);
    EXPECT_FATAL(track.Init(image.Block(), 400), "Corrupt model bank: a track of 2 keys has no key table");
  }
  // None of the failed Init calls left keys on the shared track.
  EXPECT_TRUE(track.IsEmpty());
}

}  // namespace
