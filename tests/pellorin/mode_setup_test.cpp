// The snowboard title's slalom and token-dash set-up on its generated data:
// gates placed as their scene markers and looping their flag animation from
// its start, tokens and power-ups bound to the title's own model names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corvane/foundation/file_system.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/scene.h"
#include "game/race/game_logic_slalom.h"
#include "game/race/game_logic_token_dash.h"
#include "game/title.h"
#include "game/world/animated_model.h"
#include "game/world/track_query.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tools/file_writer/model_bank_writer.h"

namespace {

std::string BoundName(const ANIMATED_MODEL& model) {
  if (!model.IsBound()) return "";
  const ENTITY* entity = EntityAt(model.instance.levels[0]->entity);
  return entity ? std::string(entity->name, strnlen(entity->name, sizeof entity->name)) : "";
}

// The second title's data on the search path, behind a fresh current folder
// (the fake graphics' own), with graphics on the fake device as in the game.
class PellorinSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Entities.Reset();
    SelectTitle(PellorinTitle);
    graphics_.Start();
    FileSystem().AddPath(".");
    FileSystem().AddPath(PELLORIN_DATA_ROOT "/pellorin");
  }
  void TearDown() override {
    SelectTitle(KaltaroTitle);
    Entities.Reset();
  }
  FILE_SYSTEM_SANDBOX sandbox_{false};
  FAKE_GRAPHICS graphics_;
};

class PellorinSlalomSetup : public PellorinSetupTest {
 protected:
  void SetUp() override {
    PellorinSetupTest::SetUp();
    level_.Load("levels\\level1sl.3df", false);
    level_.Init();
    level_.Free();
    logic_.scene.AddInstance(&level_, true);
    logic_.scene.UpdateTransforms();
  }
  void TearDown() override {
    logic_.ModeFree();
    logic_.scene.Clear();
    level_.Release();
    PellorinSetupTest::TearDown();
  }
  ENTITY_BANK level_;
  GameLogicSlalom logic_{nullptr};
};

TEST_F(PellorinSlalomSetup, GatesFollowTheirMarkersWithSwappedNamesAndLoopFromTheStart) {
  // Where the markers stand, by kind: "SLALOML%02d" is kind 0 in this title.
  std::vector<VECTOR4> expected[2];
  const char* markers[2] = {"SLALOML%02d", "SLALOMR%02d"};
  for (int kind = 0; kind < 2; ++kind) {
    for (int i = 0; i < 100; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, markers[kind], i);
      if (INSTANCE* marker = logic_.scene.FindInstance(name)) expected[kind].push_back(marker->GetNodePos(0));
    }
  }
  ASSERT_FALSE(expected[0].empty());
  ASSERT_FALSE(expected[1].empty());

  logic_.ModeInit(&logic_.scene, nullptr);
  ASSERT_EQ(logic_.gates.Count(), static_cast<int32_t>(expected[0].size() + expected[1].size()));
  size_t found[2] = {0, 0};
  for (int32_t g = 0; g < logic_.gates.Count(); ++g) {
    const GameLogicSlalom::Gate& gate = logic_.gates[g];
    ASSERT_TRUE(gate.kind == 0 || gate.kind == 1);
    EXPECT_EQ(BoundName(*gate.model), gate.kind == 0 ? "SLALOMBLUE" : "SLALOMRED");
    bool matched = false;
    for (const VECTOR4& at : expected[gate.kind]) {
      matched = matched || (at.x == gate.position.x && at.y == gate.position.y && at.z == gate.position.z);
    }
    EXPECT_TRUE(matched) << "gate " << g << " of kind " << gate.kind << " stands at no marker of its kind";
    ++found[gate.kind];
    // The model stands where its marker does (the scale leaves the
    // translation alone), and lights in full ambient.
    EXPECT_NEAR(gate.model->world_matrix.m[3][0], gate.position.x, 1e-3f);
    EXPECT_NEAR(gate.model->world_matrix.m[3][1], gate.position.y, 1e-3f);
    EXPECT_NEAR(gate.model->world_matrix.m[3][2], gate.position.z, 1e-3f);
    EXPECT_NE(gate.model->GetInstance().flags & INSTANCE_NO_AMBIENT, 0u);
    // The flag loop, rewound to its start.
    EXPECT_TRUE(gate.model->IsPlaying());
    EXPECT_EQ(gate.model->play_mode, PLAY_LOOP);
    EXPECT_EQ(gate.model->reverse, 0);
    EXPECT_EQ(gate.model->range_start, 0.0f);
    EXPECT_EQ(gate.model->range_end, 1.5f);
    EXPECT_EQ(gate.model->speed, 0.5f);
    EXPECT_EQ(gate.model->GetTime(), 0.0f);
  }
  EXPECT_EQ(found[0], expected[0].size());
  EXPECT_EQ(found[1], expected[1].size());
  for (int32_t g = 1; g < logic_.gates.Count(); ++g) {
    EXPECT_LE(logic_.gates[g - 1].track_parameter, logic_.gates[g].track_parameter);
  }

  // Half the time step: 1 s of play is 0.5 s of animation; 2 s more reach
  // 1.5 and wrap to the start of the loop.
  ANIMATED_MODEL& model = *logic_.gates[0].model;
  model.Update(1.0f);
  EXPECT_NEAR(model.GetTime(), 0.5f, 1e-5f);
  model.Update(2.0f);
  EXPECT_NEAR(model.GetTime(), 0.0f, 1e-4f);
  model.Update(0.5f);
  EXPECT_NEAR(model.GetTime(), 0.25f, 1e-4f);
}

class PellorinTokenSetup : public PellorinSetupTest {
 protected:
  void TearDown() override {
    logic_.ModeFree();
    PellorinSetupTest::TearDown();
  }
  GameLogicTokenDash logic_{nullptr};
};

TEST_F(PellorinTokenSetup, TokensAndPowerupsBindTheTitlesModels) {
  logic_.LoadBanks();
  logic_.token_lines.Add({VECTOR4(0, 0, 0), VECTOR4(10, 5, 0), 5});
  logic_.token_lines.Add({VECTOR4(100, 0, 0), VECTOR4(100, 0, 50), 5});
  for (int32_t kind = 1; kind <= 4; ++kind) logic_.powerup_positions.Add({VECTOR4(kind, 0, 0), kind});
  logic_.CreateTokens();
  logic_.CreatePowerups();

  ASSERT_EQ(logic_.tokens.Count(), 10);
  for (int32_t t = 0; t < 10; ++t) {
    const GameLogicTokenDash::token& token = logic_.tokens[t];
    const GameLogicTokenDash::tokenLines& line = logic_.token_lines[t / 5];
    const float k = 0.2f * static_cast<float>(t % 5);
    EXPECT_EQ(token.line, t / 5);
    EXPECT_EQ(token.present, 1);
    EXPECT_NEAR(token.position.x, line.start.x + (line.end.x - line.start.x) * k, 1e-4f);
    EXPECT_NEAR(token.position.y, line.start.y + (line.end.y - line.start.y) * k, 1e-4f);
    EXPECT_NEAR(token.position.z, line.start.z + (line.end.z - line.start.z) * k, 1e-4f);
    EXPECT_EQ(token.position.w, 1.0f);
    EXPECT_EQ(BoundName(*token.model), "CYLINDER01");
    EXPECT_EQ(token.model->GetInstance().flags & INSTANCE_NO_AMBIENT, 0u) << "lit like the level";
  }
  const char* expected[] = {"LINE01", "BOX01", "BOX01", "LINE01"};
  const ENTITY_BANK* banks[] = {&logic_.magnet_bank, &logic_.grip_bank, &logic_.boost_bank,
                                &logic_.points_up_bank};
  ASSERT_EQ(logic_.powerups.Count(), 4);
  for (int32_t p = 0; p < 4; ++p) {
    const GameLogicTokenDash::powerup& powerup = logic_.powerups[p];
    EXPECT_EQ(powerup.kind, p + 1);
    EXPECT_EQ(powerup.present, 1);
    EXPECT_EQ(BoundName(*powerup.model), expected[p]) << "kind " << p + 1;
    // Bound into the kind's own bank.
    const int entity = powerup.model->instance.levels[0]->entity;
    EXPECT_GE(entity, banks[p]->first_entity);
    EXPECT_LT(entity, banks[p]->first_entity + banks[p]->entity_count);
  }
}

TEST_F(PellorinTokenSetup, ATokenModelNamedInLowerCaseBindsNothing) {
  MODEL_BANK_WRITER writer;
  writer.AddEntity("cylinder01", 1);
  graphics_.folder.WriteFile("LOWER.3DF", writer.Write().file);
  logic_.token_bank.Load("lower.3df", false);
  logic_.token_bank.Init();
  logic_.token_bank.Free();
  logic_.token_lines.Add({VECTOR4(0, 0, 0), VECTOR4(10, 0, 0), 5});
  logic_.CreateTokens();
  ASSERT_EQ(logic_.tokens.Count(), 5);
  for (int32_t t = 0; t < 5; ++t) EXPECT_FALSE(logic_.tokens[t].model->IsBound());
  // The ski title's binding ignores letter case.
  SelectTitle(KaltaroTitle);
  ANIMATED_MODEL model;
  model.Bind(logic_.token_bank, "CYLINDER01");
  EXPECT_TRUE(model.IsBound());
}

// The first slalom course loaded through the title's own loader: each gate
// is its model at two and a half times the gate bank's own scale, turned as
// its marker stands in the scene (no turn of its own), so that its flag
// hangs at head height on the side of the pole away from the track's centre
// line, the side the gate is not passed on.
TEST(PellorinSlalomCourse, GatesStandAtTwoAndAHalfTimesTheirSizeWithTheirFlagsAwayFromTheLine) {
  FILE_SYSTEM_SANDBOX sandbox{false};
  FAKE_GRAPHICS graphics;
  Entities.Reset();
  SelectTitle(PellorinTitle);
  graphics.Start();
  graphics.folder.MakeFolder("levels");
  FileSystem().AddPath(".");
  FileSystem().AddPath(PELLORIN_DATA_ROOT "/pellorin");
  {
    GameLogicSlalom logic(nullptr);
    logic.LoadLevel(nullptr, "levels\\level1sl", RACE_SETUP{2, 1, 0, 0}, nullptr);
    ASSERT_GT(logic.gates.Count(), 4);
    VECTOR4 bank_scale;
    Entities[logic.blue_bank.first_entity + 1]->placement.GetScale(bank_scale);
    const float scale = 2.5f * bank_scale.x;
    // The flag panels of the two gate models, in their gates' frames.
    auto flag_centre = [](const ENTITY_BANK& bank) {
      for (int32_t e = 0; e < bank.entity_count; ++e) {
        const ENTITY* entity = Entities[bank.first_entity + e];
        if (entity && std::strstr(entity->name, "FLAG"))
          return VECTOR3(entity->centre.x, entity->centre.y, entity->centre.z);
      }
      return VECTOR3(0.0f, -1000.0f, 0.0f);
    };
    const VECTOR3 flags[2] = {flag_centre(logic.blue_bank), flag_centre(logic.red_bank)};
    const char* markers[2] = {"SLALOML%02d", "SLALOMR%02d"};
    for (int32_t g = 0; g < logic.gates.Count(); ++g) {
      const GameLogicSlalom::Gate& gate = logic.gates[g];
      SCOPED_TRACE("gate " + std::to_string(g));
      // Its marker, by place.
      MATRIX marker;
      bool found = false;
      for (int i = 0; i < 100 && !found; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, markers[gate.kind], i);
        INSTANCE* instance = logic.scene.FindInstance(name);
        if (!instance) continue;
        const VECTOR4 at = instance->GetNodePos(0);
        if (at.x != gate.position.x || at.y != gate.position.y || at.z != gate.position.z) continue;
        instance->GetNodeMatrix(marker, false, 0);
        found = true;
      }
      ASSERT_TRUE(found);
      const MATRIX& drawn = gate.model->world_matrix;
      for (int row = 0; row < 3; ++row) {
        const float length = std::sqrt(drawn.m[row][0] * drawn.m[row][0] + drawn.m[row][1] * drawn.m[row][1] +
                                       drawn.m[row][2] * drawn.m[row][2]);
        EXPECT_NEAR(length, scale, 1e-4f) << "row " << row;
        for (int column = 0; column < 3; ++column) {
          EXPECT_NEAR(drawn.m[row][column], scale * marker.m[row][column], 1e-4f) << row << ", " << column;
        }
      }
      EXPECT_NEAR(drawn.m[3][0], gate.position.x, 1e-3f);
      EXPECT_NEAR(drawn.m[3][1], gate.position.y, 1e-3f);
      EXPECT_NEAR(drawn.m[3][2], gate.position.z, 1e-3f);

      const VECTOR4 flag = drawn.TransformPoint(flags[gate.kind]);
      TRACK_INFO track;
      logic.QueryTrack(gate.track_parameter, track);
      const float side_length = std::hypot(track.side.x, track.side.z);
      const float direction_length = std::hypot(track.direction.x, track.direction.z);
      auto across = [&](const VECTOR4& p) {
        return ((p.x - track.centre.x) * track.side.x + (p.z - track.centre.z) * track.side.z) / side_length;
      };
      const float along =
          ((flag.x - gate.position.x) * track.direction.x + (flag.z - gate.position.z) * track.direction.z) /
          direction_length;
      // A gate is passed on its outer side: its flag hangs on the inner one,
      // towards the centre line, out of the rider's way.
      EXPECT_LT(std::fabs(across(flag)), std::fabs(across(gate.position)) - 0.3f)
          << "the flag hangs away from the passing side";
      EXPECT_LT(std::fabs(along), 0.5f) << "across the track, not along it";
      EXPECT_GT(flag.y - gate.position.y, 1.0f) << "at head height";
      EXPECT_LT(flag.y - gate.position.y, 2.0f);
    }
    logic.FreeLevel();
  }
  Entities.Reset();
  SelectTitle(KaltaroTitle);
}

}  // namespace
