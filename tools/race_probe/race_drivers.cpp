#include "tools/race_probe/race_drivers.h"

#include <cmath>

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

bool NextGate(const GameLogicSlalom& logic, VECTOR4& target) {
  for (int32_t i = logic.next_gate; i < logic.gates.Count(); ++i) {
    const GameLogicSlalom::Gate& gate = logic.gates[i];
    float along, across;
    AlongAcross(logic, gate.position, along, across);
    if (along < 0.5f) continue;
    TRACK_INFO at;
    logic.QueryTrack(gate.track_parameter, at);
    // Past the gate on its inner side, toward the centre line.
    float dx = at.centre.x - gate.position.x, dz = at.centre.z - gate.position.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length > 0.0f) dx /= length, dz /= length;
    target = gate.position;
    target.x += dx * 2.0f;
    target.z += dz * 2.0f;
    return true;
  }
  return false;
}

}  // namespace

void DriveProbe(PROBE_DRIVER driver, const GameLogic& logic, unsigned char* keys, const DRIVER_KEYS& codes) {
  keys[codes.accelerate] = keys[codes.left] = keys[codes.right] = 0;
  if (driver == PROBE_DRIVER::kNone || logic.TrackLength() <= 0.0f) return;
  if (driver == PROBE_DRIVER::kCentre) {
    SteerTowardCentreLine(logic, keys, codes);
    return;
  }
  keys[codes.accelerate] = 0x80;
  VECTOR4 target = CentreAhead(logic, 25.0f);
  if (const auto* tokens = dynamic_cast<const GameLogicTokenDash*>(&logic)) {
    NextToken(*tokens, target);
  } else if (const auto* slalom = dynamic_cast<const GameLogicSlalom*>(&logic)) {
    NextGate(*slalom, target);
  }
  SteerToward(logic, target.x, target.z, keys, codes);
}
