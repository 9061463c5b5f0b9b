#include "pellorin/pellorin_modes.h"

#include "corvane/foundation/matrix.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/scene.h"
#include "game/race/game_logic_slalom.h"
#include "game/race/game_logic_token_dash.h"
#include "game/world/animated_model.h"

namespace {

constexpr float kGateScale = 2.5f;
// The gates' flag loop: its first 1.5 s, at half speed, looping forward.
const ANIMATION_RANGE kGateLoop{0.0f, 1.5f, 0.5f};

}  // namespace

void PellorinPlaceSlalomGates(GameLogicSlalom& logic, SCENE* scene) {
  const VECTOR4 scale = logic.GateModelScale();
  MATRIX scaling;
  scaling.Scaling(scale.x * kGateScale, scale.y * kGateScale, scale.z * kGateScale);
  const GATE_KIND kinds[2] = {{"SLALOML%02d", "SLALOMBLUE"}, {"SLALOMR%02d", "SLALOMRED"}};
  ForEachGateMarker(scene, kinds, [&](int32_t kind, INSTANCE* marker) {
    // The marker is read as it stands: its transforms are not brought up to
    // date first.
    const VECTOR4 position = marker->GetNodePos(0);
    MATRIX node, placed;
    marker->GetNodeMatrix(node, false, 0);
    GameLogicSlalom::Gate& gate = logic.AddGate(kind, position, kinds[kind].model, marker);
    scaling.Product(node, placed);
    gate.model->SetMatrix(placed);
    gate.model->Play(kGateLoop, PLAY_LOOP);
    gate.model->Rewind();
  });
}

void PellorinCreateTokens(GameLogicTokenDash& logic) { AddTokenModels(logic, "CYLINDER01", 0); }

void PellorinCreatePowerups(GameLogicTokenDash& logic) {
  AddPowerupModels(logic, POWERUP_MODEL_NAMES{"BOX01", "BOX01", "LINE01", "LINE01"});
}
