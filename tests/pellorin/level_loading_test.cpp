// The snowboard title's snow vehicles: placed from the level's scene alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corvane/scene/entity_table.h"
#include "game/race/game_logic_race.h"
#include "game/title.h"
#include "pellorin/pellorin_level_loading.h"
#include "pellorin/pellorin_title.h"
#include "tests/support/file_system_sandbox.h"
#include "tools/file_writer/model_bank_writer.h"

namespace {

constexpr float kHalfPi = 1.5707964f;

struct MARKER {
  std::string name;
  VECTOR3 at;
  VECTOR3 rotation;
};

class PellorinVehicles : public ::testing::Test {
 protected:
  PellorinVehicles() {
    SelectTitle(PellorinTitle);
    Entities.Reset();
  }
  ~PellorinVehicles() override {
    logic_.scene.Clear();
    logic_.world_bank.Release();
    Entities.Reset();
    SelectTitle(KaltaroTitle);
  }

  void Load(const std::vector<MARKER>& markers) {
    MODEL_BANK_WRITER writer;
    BANK_ENTITY& root = writer.AddEntity("ROOT", 1);
    for (size_t i = 0; i < markers.size(); ++i) root.children.push_back(static_cast<int32_t>(i + 1));
    for (const MARKER& marker : markers) {
      BANK_ENTITY& entity = writer.AddEntity(marker.name, 1);
      entity.position = marker.at;
      entity.rotation = marker.rotation;
    }
    sandbox_.folder.WriteFile("LEVEL.3DF", writer.Write().file);
    logic_.world_bank.Load("LEVEL.3DF", false);
    logic_.world_bank.Init();
    logic_.world_bank.Free();
    logic_.scene.AddInstance(&logic_.world_bank, false);
    logic_.scene.UpdateTransforms();
    for (int i = 0; i < 100; ++i) PellorinPlaceNumberedVehicles(logic_, i);
  }

  FILE_SYSTEM_SANDBOX sandbox_;
  GameLogicRace logic_{nullptr};
};

TEST_F(PellorinVehicles, ASnowMachineWithOnlyATranslationSitsBelowAndAheadOfIt) {
  Load({{"SNOWMACHINE00", {10, 20, 30}, {}}});
  ASSERT_EQ(logic_.snow_vehicles.Count(), 1);
  const GameLogic::snowVehiclePositions& machine = logic_.snow_vehicles[0];
  EXPECT_EQ(machine.kind, 1);
  EXPECT_NEAR(machine.position.x, 10.0f, 1e-4f);
  EXPECT_NEAR(machine.position.y, -20.0f, 1e-4f);
  EXPECT_NEAR(machine.position.z, 84.0f, 1e-4f);
  EXPECT_NEAR(machine.position.w, 1.0f, 1e-6f);
  EXPECT_EQ(machine.angles.x, 0.0f);
  EXPECT_EQ(machine.angles.y, 0.0f);
  EXPECT_EQ(machine.angles.z, 0.0f);
}

TEST_F(PellorinVehicles, ATurnedSnowMachineTurnsItsOffsetAndKeepsItsAngles) {
  Load({{"SNOWMACHINE07", {0, 50, 0}, {0, kHalfPi, 0}}});
  ASSERT_EQ(logic_.snow_vehicles.Count(), 1);
  const GameLogic::snowVehiclePositions& machine = logic_.snow_vehicles[0];
  // A quarter turn about y: the 54 units ahead now lie along x.
  EXPECT_NEAR(machine.position.y, 10.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(machine.position.x), 54.0f, 1e-3f);
  EXPECT_NEAR(machine.position.z, 0.0f, 1e-3f);
  EXPECT_NEAR(machine.angles.y, kHalfPi, 1e-5f);
}

TEST_F(PellorinVehicles, EachNumberPlacesItsPloughThenItsMachineThenItsFlares) {
  Load({{"FLARERED01", {5, 1, 0}, {}},
        {"SNOWMACHINE01", {0, 0, 0}, {}},
        {"SNOWPLOUGH01", {7, 8, 9}, {}},
        {"SNOWMACHINE00", {100, 0, 0}, {}},
        {"SNOWMACHINE99", {200, 0, 0}, {}},
        {"SNOWMACHINE100", {300, 0, 0}, {}}});
  std::vector<std::pair<int32_t, float>> placed;  // kind and x, in table order
  for (int32_t i = 0; i < logic_.snow_vehicles.Count(); ++i) {
    placed.emplace_back(logic_.snow_vehicles[i].kind, logic_.snow_vehicles[i].position.x);
  }
  EXPECT_EQ(placed, (std::vector<std::pair<int32_t, float>>{{1, 100}, {0, 7}, {1, 0}, {1, 200}}));
  ASSERT_EQ(logic_.flares.Count(), 1);
  EXPECT_NEAR(logic_.flares[0].position.y, 1.2f, 1e-5f);
}

}  // namespace
