// The snowboard title's level loading: the snow vehicles placed from the
// level's scene alone, and the rider's start on each generated course.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corvane/foundation/file_system.h"
#include "corvane/scene/entity_table.h"
#include "game/race/game_logic_race.h"
#include "game/title.h"
#include "game/world/mesh_geom.h"
#include "game/world/track_query.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_level_loading.h"
#include "pellorin/pellorin_title.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tools/file_writer/model_bank_writer.h"

namespace {

// A quarter turn in radians, the rotation the turned-machine test gives about y.
constexpr float kHalfPi = 1.5707964f;

// One scene entity of the test level: its name picks what gets placed, and position and rotation
// become the entity's own.
struct MARKER {
  std::string name;
  VECTOR3 at;
  VECTOR3 rotation;
};

// Each test runs with the snowboard title selected and an empty entity table; the destructor
// clears the scene before releasing the bank its instance points at, and reselects the ski title
// for the tests that follow.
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

  // Builds a level holding only the markers, under one ROOT entity, loads it as the scene's single
  // instance, and runs the title's vehicle placement for every number from 0 to 99.
  void Load(const std::vector<MARKER>& markers) {
    MODEL_BANK_WRITER writer;
    BANK_ENTITY& root = writer.AddEntity("ROOT", 1);
    // ROOT is entity 0 and the markers follow it in order, so marker i is child i + 1.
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
    // Names are placed by two-digit number only, so a marker numbered 100 is never reached.
    for (int i = 0; i < 100; ++i) PellorinPlaceNumberedVehicles(logic_, i);
  }

  FILE_SYSTEM_SANDBOX sandbox_;
  GameLogicRace logic_{nullptr};
};

// With no rotation the machine lands at the marker plus (0, -40, 54): y 20 - 40 = -20, z 30 + 54 =
// 84, while x and the zero angles pass through unchanged.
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
  // Only the size of x is checked, so this holds whichever way the quarter turn carries the
  // offset.
  EXPECT_NEAR(std::fabs(machine.position.x), 54.0f, 1e-3f);
  EXPECT_NEAR(machine.position.z, 0.0f, 1e-3f);
  EXPECT_NEAR(machine.angles.y, kHalfPi, 1e-5f);
}

// Number 00 places its machine at x 100; number 01 places its plough (kind 0, x 7), then its
// machine (x 0); number 99 places its machine at x 200; SNOWMACHINE100 is skipped. The flare goes
// to its own table rather than among the vehicles.
TEST_F(PellorinVehicles, EachNumberPlacesItsPloughThenItsMachineThenItsFlares) {
  Load({{"FLARERED01", {5, 1, 0}, {}},
        {"SNOWMACHINE01", {0, 0, 0}, {}},
        {"SNOWPLOUGH01", {7, 8, 9}, {}},
        {"SNOWMACHINE00", {100, 0, 0}, {}},
        {"SNOWMACHINE99", {200, 0, 0}, {}},
        {"SNOWMACHINE100", {300, 0, 0}, {}}});
  // Compared as a whole vector, so the order of placement counts as well as the contents.
  std::vector<std::pair<int32_t, float>> placed;  // kind and x, in table order
  for (int32_t i = 0; i < logic_.snow_vehicles.Count(); ++i) {
    placed.emplace_back(logic_.snow_vehicles[i].kind, logic_.snow_vehicles[i].position.x);
  }
  EXPECT_EQ(placed, (std::vector<std::pair<int32_t, float>>{{1, 100}, {0, 7}, {1, 0}, {1, 200}}));
  ASSERT_EQ(logic_.flares.Count(), 1);
  // The flare marker at y 1 ends at 1.2, raised by 0.2.
  EXPECT_NEAR(logic_.flares[0].position.y, 1.2f, 1e-5f);
}

// Each course of the title loaded through its own loader: the snowboarder
// starts not at the start marker but at the course's own place near the
// track's centre line there (a share of the track's unit side and direction
// vectors), put on the snow under that place; where no snow lies under it
// (the centre line a hair under the snow), on the centre line.
TEST(PellorinStart, EachCourseStartsTheRiderAtItsOwnPlaceOnTheSnowNearTheStartMarker) {
  // A course index with the shares of the track's side and direction vectors that give its start
  // place; a negative along share lies behind the marker.
  struct CASE {
    int32_t course;
    float across, along;
  };
  // Counts the courses whose place has snow under it; the last check needs two, so the fallback to
  // the centre line cannot be the only path tested.
  int on_own_place = 0;
  for (const CASE& c : {CASE{0, 0.035f, -0.53f}, CASE{1, -0.073f, -0.62f}, CASE{2, 0.575f, -0.64f}}) {
    SCOPED_TRACE("course " + std::to_string(c.course + 1));
    FILE_SYSTEM_SANDBOX sandbox{false};
    FAKE_GRAPHICS graphics;
    SelectTitle(PellorinTitle);
    Entities.Reset();
    graphics.Start();
    graphics.folder.MakeFolder("levels");
    // The current folder is searched ahead of the title's data.
    FileSystem().AddPath(".");
    FileSystem().AddPath(PELLORIN_DATA_ROOT "/pellorin");
    {
      // Scoped so the logic is gone before the entity table is reset.
      GameLogicRace logic(nullptr);
      const std::string level = "levels\\level" + std::to_string(c.course + 1) + "sp";
      logic.LoadLevel(nullptr, level.c_str(), RACE_SETUP{0, 1, 0, c.course}, nullptr);
      ASSERT_NE(logic.player, nullptr);
      ASSERT_NE(logic.scene.FindInstance("StartPoint"), nullptr);
      const VECTOR4 marker = logic.start_point;
      TRACK_INFO q;
      // The track frame at the parameter nearest the start marker.
      logic.QueryTrack(logic.NearestTrackParameter(marker, 0.0f), q);
      const VECTOR4 place(q.centre.x + c.across * q.side.x + c.along * q.direction.x,
                          q.centre.y + c.across * q.side.y + c.along * q.direction.y,
                          q.centre.z + c.across * q.side.z + c.along * q.direction.z, 1.0f);
      VECTOR4 snow, normal;
      // A ray cast straight down 1000 units finds the snow under the place; on a miss the expected
      // point falls back to the centre line.
      if (logic.collision_mesh.RayCast(place, VECTOR4(place.x, place.y - 1000.0f, place.z, 1.0f), snow, normal)) {
        ++on_own_place;
      } else {
        snow = q.centre;
      }
      EXPECT_NEAR(logic.player_position.x, snow.x, 1e-3f);
      // The rider starts 0.2 above the snow found.
      EXPECT_NEAR(logic.player_position.y, snow.y + 0.2f, 1e-3f);
      EXPECT_NEAR(logic.player_position.z, snow.z, 1e-3f);
      // Horizontal distance only: the rider must stand off the marker itself, by more than 0.01.
      EXPECT_GT(std::hypot(logic.player_position.x - marker.x, logic.player_position.z - marker.z), 0.01f)
          << "not the marker itself";
      EXPECT_EQ(logic.start_parameter, logic.track_parameter);
      logic.FreeLevel();
    }
    Entities.Reset();
    SelectTitle(KaltaroTitle);
  }
  EXPECT_GE(on_own_place, 2) << "the courses' own places lie on the snow";
}

}  // namespace
