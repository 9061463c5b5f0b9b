// The riders: a skier or a snowboarder of rounded segments on a jointed
// skeleton, whose joint tracks hold every range of the animation table.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/datagen/mesh_builder.h"
#include "tools/datagen/model_banks.h"

namespace {

constexpr float kPi = 3.14159265f;
// Entity flag of a model that casts a shadow.
constexpr uint32_t kCastsShadow = 1u << 12;

// ---- Shapes -----------------------------------------------------------------

// Adds a triangle whose front faces away from `inside`.
void AddOutwardTriangle(MESH_BUILDER& mesh, uint32_t material, uint16_t a, uint16_t b, uint16_t c,
                        const VECTOR3& inside) {
  const auto& v = mesh.Vertices();
  const VECTOR3 n = Cross3(Sub3(v[b].position, v[a].position), Sub3(v[c].position, v[a].position));
  const VECTOR3 centroid = Scale3(Add3(Add3(v[a].position, v[b].position), v[c].position), 1.0f / 3.0f);
  if (Dot3(n, Sub3(centroid, inside)) >= 0.0f) {
    mesh.AddTriangle(material, a, b, c);
  } else {
    mesh.AddTriangle(material, a, c, b);
  }
}

// A flat quad a, b, c, d whose front faces away from `inside`.
void AddOutwardQuad(MESH_BUILDER& mesh, uint32_t material, const VECTOR3& a, const VECTOR3& b, const VECTOR3& c,
                    const VECTOR3& d, const VECTOR3& inside) {
  const VECTOR3 n = Cross3(Sub3(b, a), Sub3(d, a));
  const VECTOR3 centroid = Scale3(Add3(Add3(a, b), Add3(c, d)), 0.25f);
  if (Dot3(n, Sub3(centroid, inside)) >= 0.0f) {
    mesh.AddFlatQuad(material, a, b, c, d);
  } else {
    mesh.AddFlatQuad(material, d, c, b, a);
  }
}

// A smooth ellipsoid with the given half-axes, placed by `placement`; only the
// part above `cut` (-1 bottom .. 1 top, in the y half-axis) when cut > -1.
void AddEllipsoid(MESH_BUILDER& mesh, uint32_t material, const MATRIX& placement, const VECTOR3& radii, int rings,
                  int segments, float cut = -1.0f) {
  const float top = 0.0f, bottom = std::acos(std::max(-1.0f, std::min(1.0f, cut)));
  std::vector<std::vector<uint16_t>> grid;
  for (int r = 0; r <= rings; ++r) {
    const float polar = top + (bottom - top) * float(r) / float(rings);
    std::vector<uint16_t> row;
    for (int s = 0; s <= segments; ++s) {
      const float azimuth = 2.0f * kPi * float(s) / float(segments);
      const VECTOR3 unit(std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth));
      const VECTOR3 local(unit.x * radii.x, unit.y * radii.y, unit.z * radii.z);
      const VECTOR3 normal = Unit3(VECTOR3(unit.x / radii.x, unit.y / radii.y, unit.z / radii.z));
      row.push_back(mesh.AddVertex({TransformPoint(placement, local), Unit3(TransformDirection(placement, normal)),
                                    float(s) / float(segments), float(r) / float(rings)}));
    }
    grid.push_back(row);
  }
  const VECTOR3 centre = TransformPoint(placement, VECTOR3(0, 0, 0));
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const uint16_t a = grid[r][s], b = grid[r][s + 1], c = grid[r + 1][s + 1], d = grid[r + 1][s];
      if (r > 0) AddOutwardTriangle(mesh, material, a, b, c, centre);
      if (r + 1 < rings || cut > -1.0f) AddOutwardTriangle(mesh, material, a, c, d, centre);
    }
  }
  if (cut > -1.0f) {
    // Close the cut with a flat disc.
    const VECTOR3 down = Unit3(TransformDirection(placement, VECTOR3(0, -1, 0)));
    const uint16_t middle = mesh.AddVertex({TransformPoint(placement, VECTOR3(0, cut * radii.y, 0)), down, 0.5f, 0.5f});
    std::vector<uint16_t> ring;
    for (int s = 0; s <= segments; ++s) {
      BUILT_VERTEX v = mesh.Vertices()[grid[rings][s]];
      v.normal = down;
      ring.push_back(mesh.AddVertex(v));
    }
    for (int s = 0; s < segments; ++s)
      AddOutwardTriangle(mesh, material, middle, ring[s], ring[s + 1], TransformPoint(placement, VECTOR3(0, 0, 0)));
  }
}

MATRIX At(const VECTOR3& position) {
  MATRIX m;
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  return m;
}

void AddBall(MESH_BUILDER& mesh, uint32_t material, const VECTOR3& centre, float radius, int rings = 4,
             int segments = 8) {
  AddEllipsoid(mesh, material, At(centre), VECTOR3(radius, radius, radius), rings, segments);
}

// A smooth open tube from base to top with radii r0 and r1 (the joints'
// balls close its ends).
void AddTube(MESH_BUILDER& mesh, uint32_t material, const VECTOR3& base, const VECTOR3& top, float r0, float r1,
             int sides, float flatten = 1.0f) {
  const VECTOR3 axis = Unit3(Sub3(top, base));
  const VECTOR3 helper = std::fabs(axis.y) < 0.9f ? VECTOR3(0, 1, 0) : VECTOR3(1, 0, 0);
  const VECTOR3 e1 = Unit3(Cross3(helper, axis));
  const VECTOR3 e2 = Cross3(axis, e1);
  std::vector<uint16_t> low, high;
  for (int i = 0; i <= sides; ++i) {
    const float angle = 2.0f * kPi * float(i) / float(sides);
    const VECTOR3 out = Add3(Scale3(e1, std::cos(angle)), Scale3(e2, std::sin(angle) * flatten));
    const VECTOR3 normal = Unit3(Add3(Scale3(e1, std::cos(angle) * flatten), Scale3(e2, std::sin(angle))));
    low.push_back(mesh.AddVertex({Add3(base, Scale3(out, r0)), normal, float(i) / sides, 1.0f}));
    high.push_back(mesh.AddVertex({Add3(top, Scale3(out, r1)), normal, float(i) / sides, 0.0f}));
  }
  const VECTOR3 middle = Scale3(Add3(base, top), 0.5f);
  for (int i = 0; i < sides; ++i) {
    AddOutwardTriangle(mesh, material, low[i], low[i + 1], high[i + 1], middle);
    AddOutwardTriangle(mesh, material, low[i], high[i + 1], high[i], middle);
  }
}

// A flat plank along x (a ski or a board): `length` long, `half_width` wide
// each side, `thickness` thick, its underside at y = `floor`, its front end
// bent up in `tip` segments over the last `tip_length`; with `tail` the back
// end is bent up as well. The ends narrow to a rounded point.
void AddPlank(MESH_BUILDER& mesh, uint32_t material, float centre_x, float length, float half_width, float thickness,
              float floor, float tip_length, bool tail) {
  std::vector<std::pair<VECTOR3, float>> spine;  // centre line point, half width
  const int tip_steps = 4;
  const float half = length * 0.5f;
  auto bend = [&](float along) {  // along: 0 .. 1 into the bent end
    const float angle = along * 0.9f;
    return VECTOR3(tip_length * std::sin(angle) / 0.9f * 0.95f, tip_length * (1.0f - std::cos(angle)) / 0.9f, 0.0f);
  };
  const float flat_back = tail ? -half + tip_length : -half;
  if (tail) {
    for (int i = tip_steps; i > 0; --i) {
      const VECTOR3 b = bend(float(i) / tip_steps);
      const float width = half_width * (0.55f + 0.45f * std::cos(float(i) / tip_steps * 1.3f));
      spine.push_back({VECTOR3(centre_x + flat_back - b.x, floor + b.y, 0), width});
    }
  }
  spine.push_back({VECTOR3(centre_x + flat_back, floor, 0), half_width});
  spine.push_back({VECTOR3(centre_x + half - tip_length, floor, 0), half_width});
  for (int i = 1; i <= tip_steps; ++i) {
    const VECTOR3 b = bend(float(i) / tip_steps);
    const float width = half_width * (0.55f + 0.45f * std::cos(float(i) / tip_steps * 1.3f));
    spine.push_back({VECTOR3(centre_x + half - tip_length + b.x, floor + b.y, 0), width});
  }
  const VECTOR3 up(0, thickness, 0);
  for (size_t i = 0; i + 1 < spine.size(); ++i) {
    const VECTOR3 p0 = spine[i].first, p1 = spine[i + 1].first;
    const float w0 = spine[i].second, w1 = spine[i + 1].second;
    const VECTOR3 inside = Add3(Scale3(Add3(p0, p1), 0.5f), Scale3(up, 0.5f));
    const VECTOR3 a(p0.x, p0.y, -w0), b(p0.x, p0.y, w0), c(p1.x, p1.y, w1), d(p1.x, p1.y, -w1);
    AddOutwardQuad(mesh, material, Add3(a, up), Add3(b, up), Add3(c, up), Add3(d, up), inside);  // top
    AddOutwardQuad(mesh, material, a, b, c, d, inside);                                         // sole
    AddOutwardQuad(mesh, material, b, Add3(b, up), Add3(c, up), c, inside);                     // sides
    AddOutwardQuad(mesh, material, d, Add3(d, up), Add3(a, up), a, inside);
  }
  // Closed ends.
  const VECTOR3 middle = Add3(Scale3(Add3(spine.front().first, spine.back().first), 0.5f), Scale3(up, 0.5f));
  for (size_t end : {size_t(0), spine.size() - 1}) {
    const VECTOR3 p = spine[end].first;
    const float w = spine[end].second;
    const VECTOR3 a(p.x, p.y, -w), b(p.x, p.y, w);
    AddOutwardQuad(mesh, material, a, Add3(a, up), Add3(b, up), b, middle);
  }
}

// ---- Looks ------------------------------------------------------------------

struct RIDER_LOOK {
  uint32_t jacket, trousers, helmet, accent, gloves;
  bool backpack;
};

// One look per character: the jacket, trousers and helmet of its card.
const RIDER_LOOK kLooks[5] = {
    {0xFFDB292E, 0xFF262E4C, 0xFFF2F2FA, 0xFF2050D0, 0xFF202020, false},
    {0xFF1F73D9, 0xFF33333D, 0xFFF2BF1A, 0xFFE03030, 0xFFF2BF1A, true},
    {0xFFFA9E1A, 0xFF403366, 0xFF338CE6, 0xFFE040C0, 0xFF202020, false},
    {0xFF26A659, 0xFF1F2433, 0xFFE6333F, 0xFFFFD020, 0xFF1F2433, true},
    {0xFF8C40BF, 0xFFF2F2FA, 0xFF262633, 0xFFF08020, 0xFF8C40BF, false},
};

enum MATERIAL_SLOT { kJacket, kTrousers, kSkin, kHelmet, kAccent, kGloves, kBoots, kGoggles, kDark, kPoleShaft };

// ---- Skeleton -----------------------------------------------------------------

// Lengths of the figure (units; it stands about 1.75 tall).
constexpr float kAnkle = 0.1f;   // ankle above the soles
constexpr float kThigh = 0.44f;  // hip joint to knee
constexpr float kShin = 0.44f;   // knee to ankle
constexpr float kHipJoint = -0.04f;  // hip joints below the hips' node
constexpr float kStandingHips = 0.96f;
constexpr float kUpperArm = 0.28f, kForearm = 0.25f;
constexpr float kPole = 1.05f;

// The joint angles of one pose. The figure is built facing +x (forward), y
// up, z to its side, soles at y = 0 under the node of the whole body; angles
// in radians.
struct POSE {
  float crouch = 0.0f;   // 0 standing, 1 deepest
  float lean = 0.0f;     // the whole body rolled about the line of travel (into a carve)
  float pitch = 0.0f;    // forward bend of the chest (forward > 0)
  float arms = 0.2f;     // both upper arms swung forward
  float spread = 0.15f;  // arms out to the sides
  float elbows = 0.4f;   // forearms bent forward
  float tumble = 0.0f;   // the whole body pitched forward (crashes, jumps)
  float roll = 0.0f;     // the whole body tipped over sideways (crashes)
  float lift = 0.0f;     // the whole body raised (air)
  float head = 0.0f;     // chin raised
  float feet_ahead = 0.0f;  // the feet before the hips
  float poles = -0.3f;   // the poles' angle from the chest's down axis (tips behind < 0)
};

POSE Stand() { return POSE{0.05f, 0, 0.05f, 0.15f, 0.15f, 0.3f}; }
POSE Ride() {
  POSE p;
  p.crouch = 0.45f;
  p.pitch = 0.3f;
  p.arms = 0.55f;
  p.spread = 0.3f;
  p.elbows = 0.6f;
  p.feet_ahead = 0.1f;
  return p;
}
POSE Tuck() {
  POSE p;
  p.crouch = 0.9f;
  p.pitch = 0.85f;
  p.arms = 1.1f;
  p.spread = 0.12f;
  p.elbows = 1.2f;
  p.feet_ahead = 0.12f;
  p.poles = -0.9f;  // tucked under the arms
  return p;
}
POSE Carve(float lean) {
  POSE p = Ride();
  p.crouch = 0.6f;
  p.lean = lean;
  p.spread = 0.55f;
  p.arms = 0.6f;
  return p;
}
POSE Jump() {
  POSE p;
  p.crouch = 0.8f;
  p.pitch = 0.45f;
  p.arms = 0.9f;
  p.spread = 0.7f;
  p.elbows = 0.5f;
  p.lift = 0.15f;
  p.feet_ahead = 0.05f;
  p.poles = -0.9f;
  return p;
}
POSE Land() {
  POSE p;
  p.crouch = 1.0f;
  p.pitch = 0.6f;
  p.arms = 0.9f;
  p.spread = 0.9f;
  p.elbows = 0.5f;
  p.feet_ahead = 0.15f;
  return p;
}
POSE PushForward() {
  POSE p;
  p.crouch = 0.3f;
  p.pitch = 0.5f;
  p.arms = 1.2f;
  p.spread = 0.2f;
  p.elbows = 0.3f;
  p.poles = -0.25f;
  return p;
}
POSE PushBack() {
  POSE p;
  p.crouch = 0.4f;
  p.pitch = 0.75f;
  p.arms = -0.6f;
  p.spread = 0.25f;
  p.elbows = 0.1f;
  p.poles = -1.1f;
  return p;
}
POSE Cheer(float wave) {
  POSE p;
  p.crouch = 0.1f;
  p.pitch = -0.1f;
  p.arms = 2.8f;
  p.spread = 0.5f + wave;
  p.elbows = 0.2f;
  p.head = 0.25f;
  p.poles = -2.6f;
  return p;
}
POSE AirCrash(float turn) {
  POSE p;
  p.crouch = 0.4f;
  p.pitch = 0.2f;
  p.arms = 2.2f;
  p.spread = 1.3f;
  p.elbows = 0.2f;
  p.tumble = turn;
  p.lift = 0.4f;
  p.roll = 0.3f;
  return p;
}
// Fallen over sideways, then down in the snow.
POSE Fallen(float fall) {
  POSE p;
  p.crouch = 0.5f + 0.3f * fall;
  p.pitch = 0.4f * fall;
  p.arms = 1.0f + 0.6f * fall;
  p.spread = 0.4f + 0.9f * fall;
  p.elbows = 0.6f;
  p.roll = 1.35f * fall;
  return p;
}
// Getting up from the snow: on one side, then pushing up to a crouch.
POSE GetUp(float up) {
  POSE p = Fallen(1.0f - up);
  p.crouch = 0.8f - 0.35f * up;
  p.pitch = 0.6f - 0.3f * up;
  return p;
}

struct RANGE_POSES {
  int start, end;  // thirtieths of a second
  std::vector<std::pair<float, POSE>> keys;  // fraction of the range, pose
};

using KEYS = std::vector<std::pair<float, POSE>>;

// What each range of the animation table shows, for the ski entries (27 to
// 53) or the snowboard entries (0 to 26), in the order of the time line.
std::vector<RANGE_POSES> RangePoses(bool ski) {
  const POSE ride = Tuck();
  const POSE bob = [] {
    POSE p = Tuck();
    p.crouch = 0.84f;
    return p;
  }();
  const KEYS ride_straight = {{0.0f, ride}, {0.5f, bob}, {1.0f, ride}};
  const KEYS push_cycle = {{0.0f, PushForward()}, {0.5f, PushBack()}, {1.0f, PushForward()}};
  const KEYS cheer = {{0.0f, Stand()}, {0.2f, Cheer(0.0f)}, {0.4f, Cheer(0.4f)}, {0.6f, Cheer(0.0f)},
                      {0.8f, Cheer(0.4f)}, {1.0f, Cheer(0.0f)}};
  const KEYS air_crash = {{0.0f, Jump()}, {0.3f, AirCrash(1.4f)}, {0.6f, AirCrash(2.8f)}, {1.0f, Fallen(1.0f)}};
  const KEYS ground_crash = {{0.0f, ride}, {0.35f, Fallen(0.5f)}, {1.0f, Fallen(1.0f)}};
  const KEYS get_up = {{0.0f, GetUp(0.0f)}, {0.5f, GetUp(0.5f)}, {1.0f, GetUp(1.0f)}};
  const KEYS hold = {{0.0f, ride}, {1.0f, ride}};
  const KEYS start = {{0.0f, Stand()}, {0.6f, Stand()}, {1.0f, ride}};
  const KEYS carve_up = {{0.0f, ride}, {1.0f, Carve(0.5f)}};
  const KEYS carve_down = {{0.0f, ride}, {1.0f, Carve(-0.5f)}};
  const KEYS ride_to_finished = {{0.0f, ride}, {1.0f, Stand()}};
  const KEYS ride_to_air = {{0.0f, ride}, {0.35f, Ride()}, {1.0f, Jump()}};
  const KEYS landing = {{0.0f, Jump()}, {0.35f, Land()}, {1.0f, ride}};
  const KEYS ride_to_push = {{0.0f, ride}, {1.0f, PushForward()}};
  const KEYS push_turn_up = {{0.0f, PushForward()}, {1.0f, [] { POSE p = PushForward(); p.lean = 0.45f; return p; }()}};
  const KEYS push_turn_down = {{0.0f, PushForward()}, {1.0f, [] { POSE p = PushForward(); p.lean = -0.45f; return p; }()}};
  const KEYS push_to_finished = {{0.0f, PushForward()}, {1.0f, Stand()}};
  const KEYS push_to_air = {{0.0f, PushForward()}, {0.35f, Ride()}, {1.0f, Jump()}};
  const KEYS landing_to_push = {{0.0f, Jump()}, {0.35f, Land()}, {1.0f, PushForward()}};

  // Entry n of the table (n = 1 .. 26 within each sport), its times for the
  // board and the skis, and what it shows.
  struct ENTRY {
    int board_start, board_end, ski_start, ski_end;
    KEYS keys;
  };
  const std::vector<ENTRY> entries = {
      {10, 120, 5, 125, start},                     // 1 / 28 start
      {125, 200, 130, 181, ride_straight},          // 2 / 29 ride straight
      {205, 260, 186, 216, carve_up},               // 3 / 30 ride turn up
      {265, 320, 221, 251, carve_down},             // 4 / 31 ride turn down
      {325, 370, 256, 300, ski ? hold : ride_to_finished},  // 5 ride to finished / 32 unused
      {375, 440, 305, 346, ski ? ride_to_finished : hold},  // 6 unused / 33 ride to finished
      {450, 485, 352, 390, ride_to_air},            // 7 / 34 ride to air
      {490, 516, 395, 440, ski ? landing : hold},   // 8 unused / 35 landing to ride
      {525, 546, 440, 480, ski ? ride_to_push : hold},  // 9 unused / 36 ride to push
      {564, 610, 480, 560, ski ? push_cycle : landing},  // 10 landing to ride / 37 push straight
      {614, 645, 571, 600, ski ? hold : ride_to_push},   // 11 ride to push / 38 unused
      {650, 805, 621, 668, ski ? hold : cheer},     // 12 celebration / 39 unused
      {810, 857, 681, 741, ski ? get_up : air_crash},    // 13 air crash / 40 unused: getting up
      {870, 940, 746, 810, ski ? air_crash : get_up},    // 14 unused: getting up / 41 air crash
      {945, 1030, 821, 881, hold},                  // 15 / 42 unused
      {1040, 1090, 891, 926, ground_crash},         // 16 / 43 ground crash
      {1111, 1140, 936, 1062, ski ? cheer : push_cycle},  // 17 push straight / 44 celebration
      {1145, 1170, 1075, 1105, ski ? push_turn_up : hold},  // 18 unused / 45 push turn up
      {1180, 1235, 1110, 1140, ski ? push_turn_down : push_turn_down},  // 19 / 46 push turn down
      {1240, 1295, 1145, 1205, ski ? hold : push_turn_up},  // 20 push turn up / 47 unused
      {1300, 1345, 1210, 1247, ski ? hold : push_to_finished},  // 21 push to finished / 48 unused
      {1350, 1413, 1255, 1292, hold},               // 22 / 49 unused
      {1420, 1480, 1300, 1341, ski ? push_to_finished : hold},  // 23 unused / 50 push to finished
      {1500, 1569, 1350, 1394, hold},               // 24 / 51 unused
      {1570, 1600, 1400, 1438, push_to_air},        // 25 / 52 push to air
      {1600, 1653, 1438, 1483, landing_to_push},    // 26 / 53 landing to push
  };
  std::vector<RANGE_POSES> ranges;
  for (const ENTRY& e : entries)
    ranges.push_back(ski ? RANGE_POSES{e.ski_start, e.ski_end, e.keys} : RANGE_POSES{e.board_start, e.board_end, e.keys});
  return ranges;
}

// The legs of a pose: the hips' height and the hip, knee and ankle angles
// (about z) that put the ankle `feet_ahead` before the hips at ankle height,
// the knee bent forward and the sole level.
struct LEG_ANGLES {
  float hips, hip, knee, ankle;
};

LEG_ANGLES Legs(const POSE& p) {
  const float reach = kThigh + kShin;
  const float hips = kStandingHips - 0.4f * p.crouch;
  const float dx = p.feet_ahead, dy = kAnkle - (hips + kHipJoint);
  const float d = std::min(std::sqrt(dx * dx + dy * dy), reach * 0.999f);
  const float toward = std::atan2(dx, -dy);        // hip to ankle, from straight down toward +x
  const float bend = std::acos(d / (2.0f * kThigh));  // thigh off that line (equal lengths)
  LEG_ANGLES legs;
  legs.hips = hips;
  legs.hip = toward + bend;
  legs.knee = -2.0f * bend;
  legs.ankle = -(toward - bend);
  return legs;
}

struct JOINT_TRACKS {
  int32_t entity;
  std::vector<std::pair<uint32_t, std::function<float(const POSE&)>>> channels;  // kind, value of a pose
};

enum TRACK_CHANNEL : uint32_t { kPosX = 0, kPosY = 1, kRotX = 3, kRotY = 4, kRotZ = 5 };

void AddKeys(MODEL_BANK_WRITER& bank, const std::vector<JOINT_TRACKS>& joints, const std::vector<RANGE_POSES>& ranges) {
  for (const JOINT_TRACKS& joint : joints) {
    for (const auto& [kind, value] : joint.channels) {
      BANK_TRACK track;
      track.kind = kind;
      float last_time = -1.0f;
      for (const RANGE_POSES& range : ranges) {
        for (const auto& [fraction, pose] : range.keys) {
          const float time = (range.start + (range.end - range.start) * fraction) / 30.0f;
          BANK_KEY key;
          key.time = time;
          key.value = value(pose);
          key.interpolation = 1;  // eased between poses
          if (time <= last_time) {
            // Ranges that meet share their key; the later range's pose holds.
            track.keys.back().value = key.value;
            continue;
          }
          track.keys.push_back(key);
          last_time = time;
        }
      }
      bank.entities[joint.entity].tracks.push_back(track);
    }
  }
}

class RIDER_BUILDER {
 public:
  RIDER_BUILDER(TITLE title, int rider) : ski_(title == TITLE::kKaltaro), look_(kLooks[rider % 5]) {}

  MODEL_BANK_WRITER Build() {
    AddMaterials();
    bank_.AddEntity("RIDER", 1);
    // The game replaces the placement of the model's root ("SBDER") by its
    // model matrix, which lifts and turns the model before standing it in
    // the ride frame. The figure hangs below a node that undoes that lift
    // and turn, so it stands in the ride frame itself: soles on the snow at
    // the body's point, facing along the travel, up along the ground's normal.
    const int32_t root = AddChild(0, "SBDER", 1);
    bank_.entities[root].SetRows(0x10C, MATRIX());
    bank_.entities[root].flags = kCastsShadow;
    const int32_t figure = AddChild(root, "FIGURE", 1);
    {
      BANK_ENTITY& entity = bank_.entities[figure];
      entity.transform_kind = 1;
      entity.matrix = ModelMatrixUndone();
      entity.SetRows(0x10C, MATRIX());
    }
    const int32_t body = AddChild(figure, "BODY", 1);
    bank_.entities[body].SetRows(0x10C, MATRIX());
    joints_.push_back({body,
                       {{kPosY, [](const POSE& p) { return p.lift; }},
                        {kRotX, [](const POSE& p) { return p.lean + p.roll; }},
                        {kRotZ, [](const POSE& p) { return -p.tumble; }}}});
    int32_t stance = body;
    if (!ski_) {
      AddBoard(body);
      // The snowboarder stands across the board, facing its toe edge (-z
      // of the ride frame), left foot forward.
      stance = AddChild(body, "STANCE", 1);
      bank_.entities[stance].SetRows(0x10C, MATRIX());
      bank_.entities[stance].rotation = VECTOR3(0, kPi / 2.0f, 0);
    }
    AddFigure(stance);
    AddKeys(bank_, joints_, RangePoses(ski_));
    return std::move(bank_);
  }

 private:
  // The inverse of the game's lift (0, 1, -0.005) and quarter turns (pi/2,
  // -pi/2, 0) of the model matrix.
  static MATRIX ModelMatrixUndone() {
    MATRIX lift;
    lift.Translation(0.0f, 1.0f, -0.005f);
    MATRIX turn;
    turn.Rotation(1.5707964f, -1.5707964f, 0.0f);
    MATRIX both, inverse;
    lift.Product(turn, both);
    both.Inverse(inverse);
    return inverse;
  }

  void AddMaterials() {
    auto material = [&](const std::string& name, uint32_t colour, float grey) {
      BANK_MATERIAL& m = bank_.AddMaterial(name);
      m.colour = colour;
      m.grey = grey;
    };
    material("JACKET", look_.jacket, 0.3f);
    material("TROUSERS", look_.trousers, 0.3f);
    material("SKIN", 0xFFF0C8A0, 0.35f);
    material("HELMET", look_.helmet, 0.35f);
    material("ACCENT", look_.accent, 0.35f);
    material("GLOVES", look_.gloves, 0.3f);
    material("BOOTS", 0xFF303038, 0.3f);
    material("GOGGLES", 0xFF20C8B0, 0.6f);
    material("DARK", 0xFF18181C, 0.3f);
    material("POLE", 0xFFB8BCC4, 0.4f);
  }

  int32_t AddChild(int32_t parent, const std::string& name, uint32_t type) {
    const int32_t index = static_cast<int32_t>(bank_.entities.size());
    bank_.entities[parent].children.push_back(index);
    bank_.AddEntity(name, type);
    return index;
  }

  int32_t AddMesh(int32_t parent, const std::string& name, const MESH_BUILDER& mesh, const VECTOR3& position) {
    const int32_t index = AddChild(parent, name, 0);
    mesh.FillEntity(bank_.entities[index], false);
    bank_.entities[index].position = position;
    triangles_ += mesh.TriangleCount();
    return index;
  }

  void AddBoard(int32_t body) {
    MESH_BUILDER board;
    AddPlank(board, kAccent, 0.0f, 1.55f, 0.15f, 0.025f, 0.0f, 0.22f, true);
    // Bindings: a dark plate and a high back at each foot.
    for (float x : {-0.26f, 0.26f}) {
      board.AddBox(kDark, At(VECTOR3(x, 0.045f, 0)), VECTOR3(0.07f, 0.02f, 0.12f));
      board.AddBox(kDark, At(VECTOR3(x, 0.13f, 0.1f)), VECTOR3(0.06f, 0.08f, 0.015f));
    }
    AddMesh(body, "BOARD", board, VECTOR3(0, 0, 0));
  }

  void AddFigure(int32_t parent) {
    // Hips and the legs below them.
    MESH_BUILDER hips_mesh;
    AddEllipsoid(hips_mesh, kTrousers, At(VECTOR3(0, 0.0f, 0)), VECTOR3(0.12f, 0.11f, 0.17f), 4, 10);
    const int32_t hips = AddMesh(parent, "HIPS", hips_mesh, VECTOR3(0, kStandingHips, 0));
    // The hips stand back from the feet as the pose asks, the feet stay on
    // the bindings.
    joints_.push_back({hips,
                       {{kPosX, [](const POSE& p) { return -p.feet_ahead; }},
                        {kPosY, [](const POSE& p) { return Legs(p).hips; }}}});
    for (int s = 0; s < 2; ++s) AddLeg(hips, s == 0 ? 1.0f : -1.0f);

    // The chest: a jacket with a zip stripe, and a backpack for some.
    MESH_BUILDER chest_mesh;
    AddEllipsoid(chest_mesh, kJacket, At(VECTOR3(0, 0.26f, 0)), VECTOR3(0.14f, 0.28f, 0.2f), 6, 12);
    AddTube(chest_mesh, kJacket, VECTOR3(0, 0.44f, 0), VECTOR3(0, 0.56f, 0), 0.075f, 0.06f, 8);  // collar
    chest_mesh.AddBox(kAccent, At(VECTOR3(0.128f, 0.27f, 0)), VECTOR3(0.02f, 0.2f, 0.05f));
    if (look_.backpack) chest_mesh.AddBox(kAccent, At(VECTOR3(-0.19f, 0.3f, 0)), VECTOR3(0.07f, 0.18f, 0.13f));
    const int32_t chest = AddMesh(hips, "CHEST", chest_mesh, VECTOR3(0, 0.06f, 0));
    const bool ski = ski_;
    joints_.push_back({chest,
                       {{kRotZ, [](const POSE& p) { return -p.pitch; }},
                        {kRotY, [ski](const POSE& p) { return ski ? 0.0f : -0.35f - 0.3f * p.crouch; }}}});

    // The head: face, helmet, goggles.
    MESH_BUILDER head_mesh;
    AddEllipsoid(head_mesh, kSkin, At(VECTOR3(0.01f, 0.13f, 0)), VECTOR3(0.1f, 0.115f, 0.09f), 5, 10);
    const MATRIX helmet_at = At(VECTOR3(-0.012f, 0.15f, 0));
    AddEllipsoid(head_mesh, kHelmet, helmet_at, VECTOR3(0.125f, 0.12f, 0.112f), 4, 12, -0.3f);
    head_mesh.AddBox(kGoggles, At(VECTOR3(0.1f, 0.14f, 0)), VECTOR3(0.025f, 0.04f, 0.085f));
    head_mesh.AddBox(kDark, At(VECTOR3(0.0f, 0.14f, 0)), VECTOR3(0.11f, 0.018f, 0.1f));  // strap
    const int32_t head = AddMesh(chest, "HEAD", head_mesh, VECTOR3(0, 0.56f, 0));
    joints_.push_back({head,
                       {{kRotZ, [](const POSE& p) { return p.pitch * 0.8f + p.head; }},
                        {kRotY, [ski](const POSE& p) { return ski ? 0.0f : -1.15f + 0.35f + 0.3f * p.crouch; }}}});

    for (int s = 0; s < 2; ++s) AddArm(chest, s == 0 ? 1.0f : -1.0f);
  }

  void AddArm(int32_t chest, float side) {
    const std::string tag = side > 0 ? "L" : "R";
    MESH_BUILDER upper, fore;
    AddBall(upper, kJacket, VECTOR3(0, 0, 0), 0.065f);
    AddTube(upper, kJacket, VECTOR3(0, 0, 0), VECTOR3(0, -kUpperArm, 0), 0.06f, 0.05f, 8);
    AddBall(fore, kJacket, VECTOR3(0, 0, 0), 0.05f);
    AddTube(fore, kJacket, VECTOR3(0, 0, 0), VECTOR3(0, -kForearm, 0), 0.05f, 0.042f, 8);
    AddEllipsoid(fore, kGloves, At(VECTOR3(0, -kForearm - 0.05f, 0)), VECTOR3(0.05f, 0.065f, 0.045f), 4, 8);
    const int32_t upper_arm = AddMesh(chest, "UPARM" + tag, upper, VECTOR3(0, 0.47f, side * 0.2f));
    const int32_t forearm = AddMesh(upper_arm, "FOREARM" + tag, fore, VECTOR3(0, -kUpperArm, 0));
    joints_.push_back({upper_arm,
                       {{kRotZ, [](const POSE& p) { return p.arms; }},
                        {kRotX, [side](const POSE& p) { return -side * p.spread; }}}});
    joints_.push_back({forearm, {{kRotZ, [](const POSE& p) { return p.elbows; }}}});
    if (!ski_) return;
    // The pole hangs from the fist, its angle kept in the chest's frame.
    MESH_BUILDER pole;
    pole.AddPrism(kDark, VECTOR3(0, 0.04f, 0), VECTOR3(0, -0.12f, 0), 0.022f, 0.02f, 6, true);  // grip
    pole.AddPrism(kPoleShaft, VECTOR3(0, -0.12f, 0), VECTOR3(0, -kPole, 0), 0.012f, 0.008f, 5, false);
    pole.AddPrism(kDark, VECTOR3(0, -kPole + 0.1f, 0), VECTOR3(0, -kPole + 0.115f, 0), 0.055f, 0.055f, 8, true);
    const int32_t hand = AddMesh(forearm, "POLE" + tag, pole, VECTOR3(0, -kForearm - 0.05f, 0));
    joints_.push_back({hand, {{kRotZ, [](const POSE& p) { return p.poles - p.arms - p.elbows; }}}});
  }

  void AddLeg(int32_t hips, float side) {
    const std::string tag = side > 0 ? "L" : "R";
    // Skiers stand with their feet a hip's width apart; snowboarders wider,
    // their feet on the bindings.
    const float hip_z = side * 0.095f;
    const float foot_z = ski_ ? hip_z : side * 0.26f;
    const float splay = std::atan2(foot_z - hip_z, kStandingHips + kHipJoint - kAnkle);
    MESH_BUILDER thigh, shin, foot;
    AddBall(thigh, kTrousers, VECTOR3(0, 0, 0), 0.085f);
    AddTube(thigh, kTrousers, VECTOR3(0, 0, 0), VECTOR3(0, -kThigh, 0), 0.085f, 0.065f, 8);
    AddBall(shin, kTrousers, VECTOR3(0, 0, 0), 0.068f);
    AddTube(shin, kTrousers, VECTOR3(0, 0, 0), VECTOR3(0, -kShin + 0.2f, 0), 0.066f, 0.06f, 8);
    AddTube(shin, kBoots, VECTOR3(0, -kShin + 0.22f, 0), VECTOR3(0, -kShin, 0), 0.075f, 0.08f, 8);  // boot cuff
    shin.AddBox(kBoots, At(VECTOR3(0, -kShin + 0.22f, 0)), VECTOR3(0.07f, 0.012f, 0.07f));
    // The foot: the boot's shell down to the sole.
    foot.AddBox(kBoots, At(VECTOR3(0.04f, -0.035f, 0)), VECTOR3(0.15f, 0.065f, 0.07f));
    foot.AddBox(kDark, At(VECTOR3(0.02f, 0.0f, 0)), VECTOR3(0.06f, 0.02f, 0.075f));  // buckle strap
    const int32_t thigh_joint = AddMesh(hips, "THIGH" + tag, thigh, VECTOR3(0, kHipJoint, hip_z));
    const int32_t shin_joint = AddMesh(thigh_joint, "SHIN" + tag, shin, VECTOR3(0, -kThigh, 0));
    const int32_t foot_joint = AddMesh(shin_joint, "FOOT" + tag, foot, VECTOR3(0, -kShin, 0));
    joints_.push_back({thigh_joint,
                       {{kRotZ, [](const POSE& p) { return Legs(p).hip; }}, {kRotX, [splay](const POSE&) { return -splay; }}}});
    joints_.push_back({shin_joint, {{kRotZ, [](const POSE& p) { return Legs(p).knee; }}}});
    joints_.push_back({foot_joint,
                       {{kRotZ, [](const POSE& p) { return Legs(p).ankle; }}, {kRotX, [splay](const POSE&) { return splay; }}}});
    if (!ski_) return;
    // The ski under the boot; the first title draws entities of these two
    // names in full light, so the skis stand out on the snow.
    MESH_BUILDER ski;
    AddPlank(ski, kAccent, 0.06f, 1.7f, 0.045f, 0.02f, -kAnkle, 0.2f, false);
    ski.AddBox(kDark, At(VECTOR3(0.04f, -kAnkle + 0.03f, 0)), VECTOR3(0.2f, 0.012f, 0.04f));  // binding
    AddMesh(foot_joint, side > 0 ? "SKIL" : "SKIRHT", ski, VECTOR3(0, 0, 0));
  }

  bool ski_;
  RIDER_LOOK look_;
  MODEL_BANK_WRITER bank_;
  std::vector<JOINT_TRACKS> joints_;
  size_t triangles_ = 0;
};

}  // namespace

MODEL_BANK_WRITER RiderBank(TITLE title, int rider) { return RIDER_BUILDER(title, rider).Build(); }
