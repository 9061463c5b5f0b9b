/*
 * Loads a level in three steps: the shared scene load, a pass over object indices 0 to 99 placing
 * numbered ploughs, snow machines and flares, then the shared finish. Snow machines are found by
 * name in the loaded scene, so the scene load must come first.
 */
#include "pellorin/pellorin_level_loading.h"

#include <cstdio>

#include "corvane/foundation/matrix.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/scene.h"
#include "game/race/game_logic.h"

namespace {

constexpr int kNumberedObjects = 100;
constexpr int32_t kSnowMachine = 1;
// Where a snow machine is placed, in its node's own space: below the node's
// origin and ahead of it.
const VECTOR4 kSnowMachineNozzle(0.0f, -40.0f, 54.0f, 1.0f);

void AddNumberedSnowMachine(GameLogic& logic, int i) {
  char name[32];
  // %02d gives two digits, e.g. SNOWMACHINE07; an index without such an instance adds nothing.
  std::snprintf(name, sizeof name, "SNOWMACHINE%02d", i);
  const INSTANCE* machine = logic.scene.FindInstance(name);
  if (!machine) return;
  MATRIX node;
  machine->GetNodeMatrix(node, false, 0);
  VECTOR4 position = kSnowMachineNozzle;
  // The nozzle offset is carried into world space by the node's matrix.
  position.Transform(node);
  logic.AppendSnowVehicle(position, machine->GetNodeRot(0), kSnowMachine);
}

}  // namespace

void PellorinPlaceNumberedVehicles(GameLogic& logic, int i) {
  logic.AddNumberedPlough(i);
  AddNumberedSnowMachine(logic, i);
  logic.AddNumberedFlares(i);
}

void PellorinLoadLevel(GameLogic& logic, LOADING_THREAD* loading, const char* name, const RACE_SETUP& setup,
                       CONTROLLER_MAP* input_map) {
  logic.LoadLevelScene(loading, name, setup, input_map);
  for (int i = 0; i < kNumberedObjects; ++i) PellorinPlaceNumberedVehicles(logic, i);
  logic.LoadLevelFinish();
}
