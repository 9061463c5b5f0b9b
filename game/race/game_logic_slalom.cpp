/*
 * Slalom mode: gates are built from numbered marker instances, then checked one by one as the
 * rider moves along the track. ModeInit loads the blue and red gate banks, has the current race
 * hooks place the gates, and sorts them by track parameter. ModeUpdate compares the player's track
 * parameter with the next gate's and passes that gate to TestGate. A pass or miss plays sounds and
 * adds HUD messages; a miss's flying messages add to result.faults and result.penalty_time when
 * they arrive, and reaching kFaultsToDisqualify ends the race. DrawHud draws the nearby gate
 * models and the faults and time counters, which grow briefly when a counter changes.
 */
#include "game/race/game_logic_slalom.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "corvane/foundation/error.h"
#include "corvane/foundation/locale.h"
#include "corvane/render/font.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/scene.h"
#include "game/effects/hud_messages.h"
#include "game/game_sounds.h"
#include "game/race/mode_hud.h"
#include "game/race/race_title_hooks.h"
#include "game/title.h"
#include "game/user_interface.h"
#include "game/world/animated_model.h"
#include "game/world/track_query.h"

namespace {

constexpr uint32_t kPassColour = 0xFF00FF00u;
constexpr uint32_t kFaultColour = 0xFFFF1111u;
constexpr uint32_t kDisqualifiedColour = 0xFFFF0000u;
// "DISQUALIFIED!" grows for 2 s, then holds: it is gone before the results
// table comes in over the race 4 s after the finish, so it never covers it.
constexpr float kDisqualifiedHold = 1.5f;
// After a counter changes, it is drawn at the flash scale for this many seconds.
constexpr float kFlashTime = 0.15f;

// A text that grows, shrinks and grows again at one point over 0.75 s: three
// messages, each visible only while it moves.
void Pulse(const char* text, int32_t x, int32_t y, uint32_t first_owner, FONT* font, uint32_t colour) {
  // Text, point, font, colour and a 0.25 s move are shared by the three parts; each copy then adds
  // its own scales, delay and owner.
  const HUD_MOVE part = HUD_MOVE().Text(text).At(x, y).MoveTime(0.25f).Font(font).Colour(colour);
  // Delays of 0, 0.25 and 0.5 make the three steps run one after another; owners follow on from
  // first_owner, for example 880, 881 and 882.
  HUD_MESSAGES::AddMoving(HUD_MOVE(part).Scales(0.5f, 1.0f).Owner(first_owner));
  HUD_MESSAGES::AddMoving(HUD_MOVE(part).Scales(1.0f, 0.5f).Delay(0.25f).Owner(first_owner + 1));
  HUD_MESSAGES::AddMoving(HUD_MOVE(part).Scales(0.5f, 1.0f).Delay(0.5f).Owner(first_owner + 2));
}

// A text that waits while its pulse runs, then flies to a HUD counter; the
// counter changes as it arrives.
HUD_MESSAGE_HANDLE FlyToCounter(const char* text, int32_t x, int32_t y, int32_t end_x, int32_t end_y,
                                uint32_t owner, FONT* font, uint32_t colour) {
  // The 0.75 s delay matches the pulse's length, so the flight starts as the pulse ends.
  return HUD_MESSAGES::AddMoving(HUD_MOVE().Text(text).From(x, y).To(end_x, end_y).Scales(1.0f, 0.5f)
                                     .Delay(0.75f).Hold(0.5f).MoveTime(0.5f).FinalTime(0.1f)
                                     .Owner(owner).Font(font).Colour(colour));
}

// 0.75 s of delay plus 0.5 s of hold plus 0.5 s of move gives 1.75 s: the counter callbacks fire
// as the flying text arrives.
constexpr float kArrivalDelay = 1.75f;

}  // namespace

GameLogicSlalom::GameLogicSlalom(MENU_CONTROLLER* menus) : GameLogic(menus) {}

// ModeFree sets each model it deletes to null, and deleting null does nothing, so nothing is
// deleted twice.
GameLogicSlalom::~GameLogicSlalom() {
  // Models still here were never freed by ModeFree (a load that failed).
  for (int32_t i = 0; i < gates.Count(); ++i) delete gates[i].model;
  gates.Reset();
}

void GameLogicSlalom::LoadGateBanks() {
  // Clears the HUD flash state, so a new race starts without a flash.
  last_faults_shown = 0;
  last_penalty_shown = 0.0f;
  fault_flash_time = 0.0f;
  time_flash_time = 0.0f;
  blue_bank.Load("slalom\\blue.3df", false);
  blue_bank.Init();
  blue_bank.Free();
  red_bank.Load("slalom\\red.3df", false);
  red_bank.Init();
  red_bank.Free();
  // Every gate is sized by the blue bank's gate model, its second entity.
  if (blue_bank.entity_count < 2 || !Entities[blue_bank.first_entity + 1]) {
    Error("GameLogicSlalom::ModeInit - slalom\\blue.3df holds no gate model (%d entities)", blue_bank.entity_count);
  }
}

VECTOR4 GameLogicSlalom::GateModelScale() const {
  VECTOR4 scale;
  Entities[blue_bank.first_entity + 1]->placement.GetScale(scale);
  return scale;
}

GameLogicSlalom::Gate& GameLogicSlalom::AddGate(int32_t kind, const VECTOR4& position, const char* model_name,
                                                INSTANCE* marker) {
  Gate gate{};
  gate.kind = kind;
  gate.position = position;
  // w is set to 1 before the nearest track parameter is found; the centre line must already exist.
  gate.position.w = 1.0f;
  gate.track_parameter = track.centre.NearestParameter(gate.position);
  gate.model = new ANIMATED_MODEL;
  // Kind 0 binds from the blue bank and any other kind from the red bank.
  gate.model->Bind(kind == 0 ? blue_bank : red_bank, model_name, 0);
  gate.model->GetInstance().flags |= INSTANCE_NO_AMBIENT;
  // The marker is hidden so that only the gate model shows in its place.
  if (marker) marker->HideNode(0);
  gates.Add(gate);
  return gates[gates.Count() - 1];
}

void PlaceSlalomGates(GameLogicSlalom& logic, SCENE* scene) {
  // Every gate uses the blue gate model's scale times 1.5, whichever bank it binds from.
  const VECTOR4 scale = logic.GateModelScale();
  MATRIX base, scaling;
  base.Rotation(0.0f, -1.5707964f, 0.0f);
  scaling.Scaling(scale.x * 1.5f, scale.y * 1.5f, scale.z * 1.5f);
  base.Multiply(scaling);
  // Kind 0 markers are "SLALOMR%02d" with model SLALOMBLUE; kind 1 markers are "SLALOML%02d" with
  // model SLALOMRED.
  const GATE_KIND kinds[2] = {{"SLALOMR%02d", "SLALOMBLUE"}, {"SLALOML%02d", "SLALOMRED"}};
  ForEachGateMarker(scene, kinds, [&](int32_t kind, INSTANCE* marker) {
    // The marker's transforms are updated first, so the node matrix read next is current.
    marker->UpdateTransforms();
    MATRIX node;
    marker->GetNodeMatrix(node, false, 0);
    // The node matrix's translation row gives the gate's position.
    const VECTOR4 position(node.m[3][0], node.m[3][1], node.m[3][2], 1.0f);
    GameLogicSlalom::Gate& gate = logic.AddGate(kind, position, kinds[kind].model, marker);
    VECTOR4 direction;
    logic.track.centre.DirectionAt(direction, gate.track_parameter);
    MATRIX oriented, placed;
    GameLogicSlalom::OrientGate(oriented, direction, gate.position);
    base.Product(oriented, placed);
    gate.model->SetMatrix(placed);
  });
}

// "SLALOMR%02d" with number 4 gives "SLALOMR04".
INSTANCE* FindGateMarker(SCENE* scene, const char* pattern, int32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, pattern, number);
  return scene->FindInstance(name);
}

void GameLogicSlalom::OrientGate(MATRIX& out, const VECTOR4& d, const VECTOR4& position) {
  // A direction of (1, 0, 0) gives yaw 0 and pitch 0, so only the translation is applied.
  const float yaw = std::atan2(-d.z, d.x);
  const float pitch = -std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z));
  out.Rotation(0.0f, yaw, pitch);
  out.SetTranslation(position);
}

void GameLogicSlalom::ModeInit(SCENE* scene, MeshGeom* /*mesh*/) {
  LoadGateBanks();
  CurrentRaceHooks().place_slalom_gates(*this, scene);
  // Order 1 means ascending, which ModeUpdate relies on when it walks gates through next_gate.
  SortGates(gates, 1);
}

void GameLogicSlalom::SortGates(STRUCT_ARRAY<Gate>& gate_list, int32_t order) {
  const int32_t count = gate_list.Count();
  for (int32_t i = 0; i + 1 < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      const float a = gate_list[i].track_parameter, b = gate_list[j].track_parameter;
      if (order ? a > b : a < b) std::swap(gate_list[i], gate_list[j]);
    }
  }
}

// Models are deleted before the banks they were bound to are released.
void GameLogicSlalom::ModeFree() {
  for (int32_t i = 0; i < gates.Count(); ++i) {
    delete gates[i].model;
    gates[i].model = nullptr;
  }
  red_bank.Release();
  blue_bank.Release();
}

void GameLogicSlalom::ModeUpdate(float dt) {
  gate_animation_time += dt;
  // At most one gate is tested per update, once the player's track parameter reaches that gate's.
  if (next_gate < gates.Count() && track_parameter >= gates[next_gate].track_parameter) {
    TestGate(gates[next_gate]);
    ++next_gate;
  }
  if (fault_flash_time > 0.0f) fault_flash_time -= dt;
  if (time_flash_time > 0.0f) time_flash_time -= dt;
}

void GameLogicSlalom::TestGate(const Gate& gate) {
  TRACK_INFO info;
  QueryTrack(gate.track_parameter, info);
  const VECTOR3 across = gate.position - player_position;
  const float s = Dot(info.side, across);
  // A kind 0 gate is passed only when s is below -kPassMargin and a kind 1 gate only when s is
  // above kPassMargin; at s = 0 either kind counts as a miss.
  const bool passed = gate.kind == 0 ? s < -kPassMargin : s > kPassMargin;
  if (passed) {
    PassGate();
  } else {
    MissGate();
  }
  // A boo plays on the fourth miss in a row, and the run then counts again from zero.
  if (consecutive_misses > 3) {
    GameSounds.Play(SOUND_BOO, false, 1.0f);
    consecutive_misses = 0;
  }
}

void GameLogicSlalom::PassGate() {
  ++consecutive_passes;
  consecutive_misses = 0;
  GameSounds.Play(SOUND_GATE_MADE, false, 0.7f);
  Pulse("PASSED GATE!", 320, 96, 880, font30, kPassColour);
  // A cheer plays on the fourth pass in a row, then the run restarts, so the next cheer needs four
  // more passes.
  if (consecutive_passes > 3) {
    GameSounds.Play(SOUND_CHEER, false, 1.0f);
    consecutive_passes = 0;
  }
}

void GameLogicSlalom::MissGate() {
  ++consecutive_misses;
  ++total_faults;
  consecutive_passes = 0;
  // Disqualification happens exactly when the fault count reaches the limit; that miss plays no
  // miss sound and shows no messages.
  if (total_faults == kFaultsToDisqualify) {
    Disqualify();
    return;
  }
  const TITLE_RECORD& title = CurrentTitle();
  GameSounds.Play(SOUND_GATE_MISSED, false, 0.7f);
  Pulse("FAILED GATE!", 320, 126, 880, font30, kFaultColour);
  const HUD_MESSAGE_HANDLE fault =
      FlyToCounter("FAILED GATE!", 320, 126, title.slalom_fault_end_x, 64, 885, font30, kFaultColour);
  // The fault counter rises by 1 when the flying message arrives, not at the miss itself.
  HUD_MESSAGES::SetIntCallback(fault, &result.faults, 1, kArrivalDelay);
  Pulse("+3 SECONDS", 320, 166, 980, font30, kFaultColour);
  const HUD_MESSAGE_HANDLE penalty =
      FlyToCounter("+3 SECONDS", 320, 166, title.slalom_penalty_end_x, 64, 985, font30, kFaultColour);
  // penalty_time grows by kPenaltyPerFault on arrival, in the same way.
  HUD_MESSAGES::SetFloatCallback(penalty, &result.penalty_time, kPenaltyPerFault, kArrivalDelay);
}

void GameLogicSlalom::Disqualify() {
  // Every fault and penalty still flying lands now, then the fifth.
  HUD_MESSAGES::Clear();
  // The last fault is added at once, because no flying message is made for it.
  result.faults += 1;
  HUD_MESSAGES::AddMoving(HUD_MOVE().Text("DISQUALIFIED!").At(320, 256).Scales(0.2f, 3.0f)
                              .MoveTime(2.0f).FinalTime(kDisqualifiedHold)
                              .Owner(2).Font(font30).Colour(kDisqualifiedColour));
  EndRace(RACE_STATUS_DISQUALIFIED);
}

void GameLogicSlalom::DrawHud(VECTOR4 eye) {
  // The time ModeUpdate gathered since the last draw; if none was gathered, 1/30 is used.
  const float step = gate_animation_time == 0.0f ? 1.0f / 30.0f : gate_animation_time;
  for (int32_t i = 0; i < gates.Count(); ++i) {
    Gate& gate = gates[i];
    if (!gate.model) continue;
    const VECTOR3 offset = gate.position - eye;
    // Squared distances are compared, so no square root is taken; gates at or beyond the limit are
    // neither updated nor drawn.
    if (Dot(offset, offset) >= kGateDrawDistanceSquared) continue;
    gate.model->Update(step);
    gate.model->Draw();
  }
  // Reset so that the next draw steps the models only by the time gathered after this one.
  gate_animation_time = 0.0f;

  float fade = 0.0f;
  if (!ModeHudFade(*this, fade)) return;
  // A change since the last draw, such as a callback raising faults from 1 to 2, starts that
  // counter's flash.
  if (result.faults != last_faults_shown) fault_flash_time = kFlashTime;
  if (result.penalty_time != last_penalty_shown) time_flash_time = kFlashTime;
  last_faults_shown = result.faults;
  last_penalty_shown = result.penalty_time;

  const TITLE_RECORD& title = CurrentTitle();
  const uint32_t colour = ModeHudColour(fade);
  const float fault_scale = fault_flash_time > 0.0f ? title.mode_hud_flash_scale : title.race_hud_scale;
  const float time_scale = time_flash_time > 0.0f ? title.mode_hud_flash_scale : title.race_hud_scale;
  char text[64];
  std::snprintf(text, sizeof text, "%s : %d", Locale().GetString(16), result.faults);
  HudPrint(HUD_PRINT{font30, title.slalom_faults_x, 32.0f, text, UI_LAYER_HUD, 5, colour, fault_scale, fault_scale});
  DrawModeHudTime(*this, colour, time_scale);
}
