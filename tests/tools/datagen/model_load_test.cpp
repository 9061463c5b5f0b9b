// Every generated model bank loads through the engine's bank loader on the
// fake card; the levels hold, as children of their root, every name the
// game's level loader and modes look up, and each level object carries its
// polygon tree with materials of its own bank.
#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

#include "corvane/scene/entity.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/material.h"
#include "corvane/scene/spatial_tree.h"
#include "tests/corvane/render/sprite_fixture.h"
#include "tests/tools/datagen/generated_set.h"

namespace {

class GeneratedModelTest : public SpriteFixture, public ::testing::WithParamInterface<TITLE> {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    Entities.Reset();
    SearchSet(GeneratedSet(GetParam()));
  }
  void TearDown() override {
    Entities.Reset();
    SpriteFixture::TearDown();
  }

  // The child of the bank's root with that name, as the scene finds its free
  // instances (16 characters, case ignored).
  static const ENTITY* RootChild(const ENTITY_BANK& bank, const std::string& name) {
    const ENTITY* root = Entities[bank.first_entity];
    for (int32_t i = 0; root && i < root->child_count; ++i) {
      const ENTITY* child = Entities[root->children[i]];
      if (child && strncasecmp(child->name, name.c_str(), 16) == 0) return child;
    }
    return nullptr;
  }

  static const ENTITY* AnyEntity(const ENTITY_BANK& bank, const std::string& name) {
    for (int32_t i = 0; i < bank.entity_count; ++i) {
      const ENTITY* entity = Entities[bank.first_entity + i];
      if (entity && name == entity->name) return entity;
    }
    return nullptr;
  }
};

TEST_P(GeneratedModelTest, EveryLevelLoadsWithTheNamesTheGameLooksUp) {
  for (int course = 1; course <= 3; ++course) {
    for (const std::string mode : {"sp", "to", "sl"}) {
      const std::string name = "levels/level" + std::to_string(course) + mode + ".3df";
      SCOPED_TRACE(name);
      ENTITY_BANK bank;
      bank.Load(name.c_str(), false);
      bank.Init();
      bank.Free();
      std::vector<std::string> wanted = {"StartPoint",   "TrackCentre",  "TrackLeft",     "TrackRight",
                                         "FLARERED00",   "FLAREBLUE00",  "SNOWPLOUGH00",  "SNOWMACHINE00",
                                         "FDIRECT01"};
      if (mode == "sl") wanted.insert(wanted.end(), {"SLALOMR00", "SLALOML00", "SLALOMR05", "SLALOML05"});
      if (mode == "to")
        wanted.insert(wanted.end(), {"TokenSpline", "TOKEN00", "TOKENEND00", "PICKUPBOOST00", "PICKUPGRIP00",
                                     "PICKUPMAGNET00", "PICKUPPOINTSUP0"});
      for (const std::string& n : wanted) EXPECT_NE(RootChild(bank, n), nullptr) << n;
      EXPECT_EQ(RootChild(bank, "SLALOMR00") != nullptr, mode == "sl");
      // Track lines animate: the centre line's keys are its tracks.
      const ENTITY* centre = RootChild(bank, "TrackCentre");
      ASSERT_NE(centre, nullptr);
      EXPECT_EQ(centre->track_count, 3);
      // Each level mesh has its polygon tree, whose materials are the
      // bank's own (global slots in the bank's run).
      int meshes = 0;
      const ENTITY* root = Entities[bank.first_entity];
      for (int32_t i = 0; i < root->child_count; ++i) {
        const ENTITY* child = Entities[root->children[i]];
        if (child->type != ENTITY_TYPE_OBJECT) continue;
        ++meshes;
        ASSERT_NE(child->tree, nullptr) << child->name;
        ASSERT_GT(child->tree->polygons.Count(), 0) << child->name;
        for (int32_t p = 0; p < child->tree->polygons.Count(); ++p) {
          const int32_t material = child->tree->polygons[p].material;
          ASSERT_GE(material, bank.first_material);
          ASSERT_LT(material, bank.first_material + bank.material_count);
        }
      }
      EXPECT_GT(meshes, 40);
      bank.Release();
    }
  }
}

TEST_P(GeneratedModelTest, RidersAndRaceObjectsLoadWithTheModelsTheGameBinds) {
  const bool first = GetParam() == TITLE::kKaltaro;
  std::vector<std::pair<std::string, std::string>> banks = {
      {"slalom/blue.3df", "SLALOMBLUE"},
      {"slalom/red.3df", "SLALOMRED"},
      {"pickups/boost.3df", first ? "BOST" : "BOX01"},
      {"pickups/grip.3df", first ? "GRIP" : "BOX01"},
      {"pickups/magnet.3df", "LINE01"},
      {"pickups/pointsup.3df", first ? "POINTSUP" : "LINE01"},
      {"pickups/token.3df", first ? "TOKEN" : "CYLINDER01"},
      {"medals/gold.3df", "GOLD"},
      {"medals/silver.3df", "SILVER"},
      {"medals/bronze.3df", "BRONZ"},
  };
  for (int rider = 1; rider <= 5; ++rider)
    banks.push_back({(first ? "ski/ski0" : "snowbdr/sb0") + std::to_string(rider) + ".3df", "SBDER"});
  for (const auto& [path, model] : banks) {
    SCOPED_TRACE(path);
    ENTITY_BANK bank;
    bank.Load(path.c_str(), false);
    bank.Init();
    bank.Free();
    EXPECT_NE(AnyEntity(bank, model), nullptr) << model;
    EXPECT_NE(RootChild(bank, model), nullptr) << model;
    bank.Release();
  }
}

INSTANTIATE_TEST_SUITE_P(BothTitles, GeneratedModelTest, ::testing::Values(TITLE::kKaltaro, TITLE::kPellorin),
                         [](const auto& info) { return TitleName(info.param); });

}  // namespace
