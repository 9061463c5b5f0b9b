#pragma once
// Slalom: the race of mode 2. At level load the level's gate markers are
// replaced by gate models and listed in track order; while racing each gate
// is tested once as the player reaches it (passed on the correct side by
// more than half a unit, else a fault), faults add three seconds each and
// the fifth disqualifies. The HUD shows the faults and the time with its
// penalties.
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"
#include "corvane/scene/entity_bank.h"
#include "game/race/game_logic.h"

class ANIMATED_MODEL;
class MENU_CONTROLLER;
class INSTANCE;
class MeshGeom;
class SCENE;

class GameLogicSlalom : public GameLogic {
 public:
  struct Gate {
    int32_t kind;             // 0 passed on its left (blue model), 1 on its right (red model)
    VECTOR4 position;         // w = 1
    float track_parameter;    // nearest parameter on the track's centre line
    ANIMATED_MODEL* model;    // owned; made at set-up, destroyed by ModeFree
  };

  // The pass test: the player must be more than this far across the gate.
  static constexpr float kPassMargin = 0.5f;
  static constexpr int32_t kFaultsToDisqualify = 5;
  static constexpr float kPenaltyPerFault = 3.0f;
  static constexpr float kGateDrawDistanceSquared = 7225.0f;

  explicit GameLogicSlalom(MENU_CONTROLLER* menus);
  ~GameLogicSlalom() override;

  void ModeInit(SCENE* scene, MeshGeom* mesh) override;
  void ModeFree() override;
  void ModeUpdate(float dt) override;
  void DrawHud(VECTOR4 eye) override;

  // Exchange sort by track parameter: ascending when `order` is nonzero.
  static void SortGates(STRUCT_ARRAY<Gate>& gate_list, int32_t order);
  // The matrix that turns a gate across the track direction at a position.
  static void OrientGate(MATRIX& out, const VECTOR4& direction, const VECTOR4& position);

  // Pieces of the set-up that both titles' gate placement uses.
  // Clears the HUD memory and loads both gate banks; fatal when the blue
  // bank lacks the gate model whose scale sizes every gate.
  void LoadGateBanks();
  // The scale of the blue bank's gate model (its second entity).
  VECTOR4 GateModelScale() const;
  // Appends a gate of this kind at `position`, with its track parameter and
  // a model bound to `model_name` of the kind's bank, lit in full ambient;
  // hides node 0 of the scene's marker so only the model is drawn. The
  // caller places the model; the reference holds until the next gate is
  // added.
  Gate& AddGate(int32_t kind, const VECTOR4& position, const char* model_name, INSTANCE* marker);
  // Tests one gate against the current player position.
  void TestGate(const Gate& gate);

  // HUD memory.
  int32_t last_faults_shown = 0;
  float last_penalty_shown = 0.0f;
  float fault_flash_time = 0.0f;
  float time_flash_time = 0.0f;
  // Time gathered since the gates were last animated.
  float gate_animation_time = 0.0f;
  int32_t consecutive_passes = 0;
  int32_t consecutive_misses = 0;
  int32_t total_faults = 0;
  ENTITY_BANK red_bank;
  ENTITY_BANK blue_bank;
  STRUCT_ARRAY<Gate> gates;  // sorted by track parameter
  int32_t next_gate = 0;     // the first gate not yet tested

 private:
  void PassGate();
  void MissGate();
  void Disqualify();
};

// The first title's gate placement (steps after the banks are loaded):
// blue gates from "SLALOMR%02d", red from "SLALOML%02d", turned across the
// track. Each title's hooks (RACE_TITLE_HOOKS) hold the placement it uses.
void PlaceSlalomGates(GameLogicSlalom& logic, SCENE* scene);

// A kind of gate as a title places it: its markers' name pattern (with the
// gate's number) and the model put in their place.
struct GATE_KIND {
  const char* marker;
  const char* model;
};
// The highest gate number a marker's name may carry, plus one.
constexpr int32_t kGateNumbers = 100;
// The marker of gate `number` of a kind's pattern, or null.
INSTANCE* FindGateMarker(SCENE* scene, const char* pattern, int32_t number);
// Calls place(kind, marker) for each marker the scene holds, kind 0 (blue)
// then kind 1 (red), each in the order of its numbers.
template <typename PLACE>
void ForEachGateMarker(SCENE* scene, const GATE_KIND (&kinds)[2], PLACE place) {
  for (int32_t kind = 0; kind < 2; ++kind) {
    for (int32_t number = 0; number < kGateNumbers; ++number) {
      if (INSTANCE* marker = FindGateMarker(scene, kinds[kind].marker, number)) place(kind, marker);
    }
  }
}
