// The riders, gates, pick-ups and medals: the names the games bind, the
// rider's frame and the animation time line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/datagen/mesh_builder.h"
#include "tools/datagen/model_banks.h"

namespace {

const BANK_ENTITY* Find(const MODEL_BANK_WRITER& bank, const std::string& name) {
  for (const BANK_ENTITY& entity : bank.entities)
    if (entity.name == name) return &entity;
  return nullptr;
}

// The game replaces the placement of the model "SBDER" by its model matrix
// (a lift and two quarter turns before the ride frame): the figure hangs
// below a node that undoes them, and the model casts a shadow.
TEST(RiderBankTest, TheFigureNodeUndoesTheModelMatrix) {
  for (TITLE title : {TITLE::kKaltaro, TITLE::kPellorin}) {
    const MODEL_BANK_WRITER bank = RiderBank(title, 2);
    const BANK_ENTITY* root = Find(bank, "SBDER");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->flags & (1u << 12), 1u << 12);
    ASSERT_EQ(root->children.size(), 1u);
    const BANK_ENTITY& figure = bank.entities[size_t(root->children[0])];
    EXPECT_EQ(figure.name, "FIGURE");
    ASSERT_EQ(figure.transform_kind, 1u);
    MATRIX lift;
    lift.Translation(0.0f, 1.0f, -0.005f);
    MATRIX turn;
    turn.Rotation(1.5707964f, -1.5707964f, 0.0f);
    MATRIX lift_turn, whole;
    lift.Product(turn, lift_turn);
    figure.matrix.Product(lift_turn, whole);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(whole.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
    // The root is a child of the bank's first entity.
    const auto& children = bank.entities[0].children;
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(bank.entities[children[0]].name, "SBDER");
  }
}

TEST(RiderBankTest, TracksRunThroughEveryRangeOfTheAnimationTable) {
  for (TITLE title : {TITLE::kKaltaro, TITLE::kPellorin}) {
    // The last range ends at 1483 (ski) or 1653 (board) thirtieths.
    const float end = (title == TITLE::kKaltaro ? 1483 : 1653) / 30.0f;
    const float start = (title == TITLE::kKaltaro ? 5 : 10) / 30.0f;
    for (int rider = 0; rider < 5; ++rider) {
      const MODEL_BANK_WRITER bank = RiderBank(title, rider);
      int animated = 0;
      for (const BANK_ENTITY& entity : bank.entities) {
        for (const BANK_TRACK& track : entity.tracks) {
          ++animated;
          ASSERT_GE(track.keys.size(), 40u);
          EXPECT_NEAR(track.keys.front().time, start, 1e-4f);
          EXPECT_NEAR(track.keys.back().time, end, 1e-4f);
          for (size_t i = 1; i < track.keys.size(); ++i) EXPECT_GT(track.keys[i].time, track.keys[i - 1].time);
        }
      }
      EXPECT_GE(animated, 10);
    }
  }
}

// The rider is drawn, and skinned on the processor, every frame.
TEST(RiderBankTest, EveryRiderStaysWithinItsTriangleBudget) {
  for (TITLE title : {TITLE::kKaltaro, TITLE::kPellorin}) {
    for (int rider = 0; rider < 5; ++rider) {
      size_t triangles = 0;
      for (const BANK_ENTITY& entity : RiderBank(title, rider).entities) triangles += entity.indices.size() / 3;
      EXPECT_GT(triangles, 0u);
      EXPECT_LE(triangles, 2000u) << "rider " << rider;
    }
  }
}

TEST(RiderBankTest, RidersLookDifferent) {
  for (TITLE title : {TITLE::kKaltaro, TITLE::kPellorin}) {
    for (int a = 0; a < 5; ++a)
      for (int b = a + 1; b < 5; ++b)
        EXPECT_NE(RiderBank(title, a).materials[0].colour, RiderBank(title, b).materials[0].colour);
  }
}

TEST(ObjectBanksTest, EachBankHoldsTheModelItsTitleBinds) {
  const struct {
    TITLE title;
    const char* path;
    const char* model;
  } cases[] = {
      {TITLE::kKaltaro, "pickups/boost.3df", "BOST"},        {TITLE::kKaltaro, "pickups/grip.3df", "GRIP"},
      {TITLE::kKaltaro, "pickups/magnet.3df", "LINE01"},     {TITLE::kKaltaro, "pickups/pointsup.3df", "POINTSUP"},
      {TITLE::kKaltaro, "pickups/token.3df", "TOKEN"},       {TITLE::kPellorin, "pickups/boost.3df", "BOX01"},
      {TITLE::kPellorin, "pickups/grip.3df", "BOX01"},       {TITLE::kPellorin, "pickups/magnet.3df", "LINE01"},
      {TITLE::kPellorin, "pickups/pointsup.3df", "LINE01"},  {TITLE::kPellorin, "pickups/token.3df", "CYLINDER01"},
      {TITLE::kKaltaro, "slalom/blue.3df", "SLALOMBLUE"},    {TITLE::kPellorin, "slalom/red.3df", "SLALOMRED"},
      {TITLE::kKaltaro, "medals/gold.3df", "GOLD"},          {TITLE::kPellorin, "medals/silver.3df", "SILVER"},
      {TITLE::kPellorin, "medals/bronze.3df", "BRONZ"},      {TITLE::kPellorin, "snowbdr/sb05.3df", "SBDER"},
      {TITLE::kKaltaro, "ski/ski01.3df", "SBDER"},
  };
  for (TITLE title : {TITLE::kKaltaro, TITLE::kPellorin}) {
    const std::vector<NAMED_BANK> banks = ObjectBanks(title);
    EXPECT_EQ(banks.size(), 15u);
    for (const auto& c : cases) {
      if (c.title != title) continue;
      const NAMED_BANK* found = nullptr;
      for (const NAMED_BANK& bank : banks)
        if (bank.path == c.path) found = &bank;
      ASSERT_NE(found, nullptr) << c.path;
      EXPECT_EQ(found->model, c.model);
      EXPECT_NE(Find(found->bank, c.model), nullptr) << c.path;
    }
  }
}

// The slalom mode scales the gate by the scale of the bank's second entity;
// that entity is the gate itself, at scale 1, with its pole and flag below.
TEST(ObjectBanksTest, GatesStandAboutTwoUnitsTallAsEachTitleScalesThem) {
  for (TITLE title : {TITLE::kKaltaro, TITLE::kPellorin}) {
    const float base = title == TITLE::kKaltaro ? 1.5f : 2.5f;
    for (const NAMED_BANK& named : ObjectBanks(title)) {
      if (named.path.rfind("slalom/", 0) != 0) continue;
      const BANK_ENTITY& second = named.bank.entities[1];
      EXPECT_EQ(second.name, named.model);
      EXPECT_EQ(second.scale.x, 1.0f);
      EXPECT_GE(second.children.size(), 2u);
      float top = 0.0f;
      for (int32_t child : second.children) top = std::max(top, named.bank.entities[child].bounds_max.y);
      EXPECT_NEAR(top * base, 1.9f, 0.1f) << named.path;
    }
  }
}

}  // namespace
