#include "tools/race_probe/race_drivers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/race/game_logic_slalom.h"
#include "game/race/game_logic_token_dash.h"

namespace {

// Presses left or right to turn the heading toward a point on the ground.
void SteerToward(const GameLogic& logic, float x, float z, unsigned char* keys, const DRIVER_KEYS& codes) {
  MATRIX turn;
  turn.Rotation(0.0f, logic.player_yaw, 0.0f);
  const VECTOR4 forward = turn.TransformPoint(VECTOR3(1.0f, 0.0f, 0.0f));
  const float tx = x - logic.player_position.x, tz = z - logic.player_position.z;
  const float turn_needed = std::atan2(forward.z * tx - forward.x * tz, forward.x * tx + forward.z * tz);
  keys[codes.right] = turn_needed > 0.12f ? 0x80 : 0;
  keys[codes.left] = turn_needed < -0.12f ? 0x80 : 0;
}

VECTOR4 CentreAhead(const GameLogic& logic, float units) {
  TRACK_INFO ahead;
  logic.QueryTrack(std::min(logic.track_parameter + units / logic.TrackLength(), 1.0f), ahead);
  return ahead.centre;
}

// Distance along and across the player's way to a point.
void AlongAcross(const GameLogic& logic, const VECTOR4& p, float& along, float& across) {
  const VECTOR4 ahead = CentreAhead(logic, 10.0f);
  float fx = ahead.x - logic.player_position.x, fz = ahead.z - logic.player_position.z;
  const float length = std::sqrt(fx * fx + fz * fz);
  if (length > 0.0f) fx /= length, fz /= length;
  const float dx = p.x - logic.player_position.x, dz = p.z - logic.player_position.z;
  along = dx * fx + dz * fz;
  across = std::fabs(dz * fx - dx * fz);
}

bool NextToken(const GameLogicTokenDash& logic, VECTOR4& target) {
  float best = 1e30f;
  for (int32_t i = 0; i < logic.tokens.Count(); ++i) {
    const GameLogicTokenDash::token& t = logic.tokens[i];
    if (!t.present) continue;
    float along, across;
    AlongAcross(logic, t.position, along, across);
    // Reachable: ahead, and not further across than a sharp turn allows.
    if (along < 1.5f || along > 60.0f || across > 0.8f * along + 2.0f) continue;
    if (along < best) best = along, target = t.position;
  }
  return best < 1e30f;
}

// Where a point stands across the track at a parameter: units left of the
// centre line.
float Across(const GameLogic& logic, float t, const VECTOR4& p);
VECTOR4 TrackPoint(const GameLogic& logic, float t, float across);

// The slalom line: it holds each gate's passing point (just past the pole
// on the side that passes it: the first kind on its left, the other on its
// right) from some units before the gate to just after it, and crosses
// straight to the next; the point of it some units ahead.
bool GateLine(const GameLogicSlalom& logic, float units_ahead, VECTOR4& target) {
  const float length = logic.TrackLength();
  if (logic.next_gate >= logic.gates.Count() || length <= 0.0f) return false;
  const float ahead = std::min(logic.track_parameter + units_ahead / length, 1.0f);
  const float before = 22.0f / length, after = 4.0f / length;
  auto passing = [&logic](int32_t i) {
    const GameLogicSlalom::Gate& gate = logic.gates[i];
    return Across(logic, gate.track_parameter, gate.position) + (gate.kind == 0 ? 1.5f : -1.5f);
  };
  int32_t next = logic.next_gate;
  while (next < logic.gates.Count() && logic.gates[next].track_parameter + after < ahead) ++next;
  float across = 0.0f;
  if (next >= logic.gates.Count()) {
    across = passing(next - 1);
  } else {
    const float hold_from = logic.gates[next].track_parameter - before;
    const float leave = next > 0 ? logic.gates[next - 1].track_parameter + after : 0.0f;
    const float from = next > 0 ? passing(next - 1) : 0.0f;
    const float f = ahead >= hold_from ? 1.0f : hold_from > leave ? std::clamp((ahead - leave) / (hold_from - leave), 0.0f, 1.0f) : 1.0f;
    across = from * (1.0f - f) + passing(next) * f;
  }
  target = TrackPoint(logic, ahead, across);
  return true;
}

// Where a point stands across the track at a parameter: units left of the
// centre line.
float Across(const GameLogic& logic, float t, const VECTOR4& p) {
  TRACK_INFO at;
  logic.QueryTrack(t, at);
  const VECTOR3 offset = p - at.centre;
  return Dot(at.side, offset);
}

VECTOR4 TrackPoint(const GameLogic& logic, float t, float across) {
  TRACK_INFO at;
  logic.QueryTrack(std::clamp(t, 0.0f, 1.0f), at);
  VECTOR4 p = at.centre;
  p.Add(VECTOR3(at.side) * across);
  return p;
}

// The ramps of the level's collision mesh, found on the level's first frame
// and kept for its race only.
const std::vector<RAMP_SPAN>& Ramps(const GameLogic& logic, PROBE_DRIVER_MEMORY& memory) {
  if (memory.ramps_found) return memory.ramps;
  memory.ramps_found = true;
  std::vector<RAMP_SPAN>& ramps = memory.ramps;
  ramps.clear();
  const float length = logic.TrackLength();
  if (length <= 0.0f) return ramps;
  const MeshGeom& mesh = logic.collision_mesh;
  std::vector<RAMP_SPAN> pieces;
  for (int32_t i = 0; i < mesh.triangle_count; ++i) {
    const MESH_TRIANGLE& t = mesh.triangles[i];
    if (t.kind != SURFACE_RAMP) continue;
    for (int32_t corner : {t.a, t.b, t.c}) {
      const MESH_VERTEX& v = mesh.vertices[corner];
      const VECTOR4 p(v.x, v.y, v.z, 1.0f);
      const float at = logic.NearestTrackParameter(p, -1.0f);
      if (at < 0.0f) continue;
      const float across = Across(logic, at, p);
      pieces.push_back({at, at, across, across});
    }
  }
  std::sort(pieces.begin(), pieces.end(), [](const RAMP_SPAN& a, const RAMP_SPAN& b) { return a.first < b.first; });
  for (const RAMP_SPAN& piece : pieces) {
    if (!ramps.empty() && (piece.first - ramps.back().last) * length < 6.0f) {
      RAMP_SPAN& ramp = ramps.back();
      ramp.last = std::max(ramp.last, piece.last);
      ramp.low = std::min(ramp.low, piece.low);
      ramp.high = std::max(ramp.high, piece.high);
    } else {
      ramps.push_back(piece);
    }
  }
  return ramps;
}

// A racing line leaves the ramps alone: a jump caps the speed. While a ramp
// is near ahead, the line runs beside it on the side nearer the rider.
VECTOR4 BesideRamps(const GameLogic& logic, const VECTOR4& target, PROBE_DRIVER_MEMORY& memory) {
  const float length = logic.TrackLength();
  const float t = logic.track_parameter;
  for (const RAMP_SPAN& ramp : Ramps(logic, memory)) {
    if (ramp.last < t || (ramp.first - t) * length > 110.0f) continue;
    const float rider = Across(logic, t, logic.player_position);
    const float margin = 2.5f;
    const float left = ramp.high + margin, right = ramp.low - margin;
    const float beside = std::fabs(left - rider) < std::fabs(right - rider) ? left : right;
    return TrackPoint(logic, logic.NearestTrackParameter(target, t), beside);
  }
  return target;
}

}  // namespace

void DriveProbe(PROBE_DRIVER driver, const GameLogic& logic, PROBE_DRIVER_MEMORY& memory, unsigned char* keys,
                const DRIVER_KEYS& codes) {
  keys[codes.accelerate] = keys[codes.left] = keys[codes.right] = 0;
  if (driver == PROBE_DRIVER::kNone || logic.TrackLength() <= 0.0f) return;
  if (driver == PROBE_DRIVER::kCentre) {
    SteerTowardCentreLine(logic, keys, codes);
    return;
  }
  keys[codes.accelerate] = 0x80;
  VECTOR4 target = CentreAhead(logic, 25.0f);
  bool aimed = false;
  if (const auto* tokens = dynamic_cast<const GameLogicTokenDash*>(&logic)) {
    aimed = NextToken(*tokens, target);
  } else if (const auto* slalom = dynamic_cast<const GameLogicSlalom*>(&logic)) {
    aimed = GateLine(*slalom, 12.0f, target);
  }
  if (!aimed) target = BesideRamps(logic, target, memory);
  SteerToward(logic, target.x, target.z, keys, codes);
}
