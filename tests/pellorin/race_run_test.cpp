// Whole races of the snowboard title, headless, on its generated courses in
// every mode: the level loaded through the title's own loader, the rider
// pushing all the way and steered by a simple pilot (toward the centre line,
// or beside each slalom gate on its passing side), the race logic ticking at
// the game's frame step until the run is over. Each run is made twice and
// must repeat bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "corvane/foundation/controller_map.h"
#include "corvane/foundation/file_system.h"
#include "corvane/scene/entity_table.h"
#include "game/effects/hud_messages.h"
#include "game/effects/mersenne_twister.h"
#include "game/game_action.h"
#include "game/race/game_logic.h"
#include "game/race/game_logic_race.h"
#include "game/race/game_logic_slalom.h"
#include "game/race/game_logic_token_dash.h"
#include "game/rider/player.h"
#include "game/title.h"
#include "game/world/player_contact.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_level_loading.h"
#include "pellorin/pellorin_title.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"

namespace {

constexpr float kFrameStep = 0.04f;
constexpr int kFrameLimit = 25 * 60 * 6;  // six minutes of race
constexpr float kGateSideOffset = 1.5f;
// The pilot steers for where the rider will be this long from now.
constexpr float kLead = 0.5f;

struct RACE_RUN {
  int32_t status = -1;
  int32_t state = -1;
  float time = 0.0f;
  int32_t tokens = 0, faults = 0;
  int frames = 0;
  std::vector<float> trace;  // the rider's position every frame
  std::string Describe() const {
    return "status " + std::to_string(status) + ", state " + std::to_string(state) + ", time " +
           std::to_string(time) + ", tokens " + std::to_string(tokens) + ", faults " + std::to_string(faults) +
           ", frames " + std::to_string(frames);
  }
};

std::unique_ptr<GameLogic> MakeLogic(int32_t mode) {
  switch (mode) {
    case 1:
      return std::make_unique<GameLogicTokenDash>(nullptr);
    case 2:
      return std::make_unique<GameLogicSlalom>(nullptr);
    default:
      return std::make_unique<GameLogicRace>(nullptr);
  }
}

// How far the pilot's aim lies to the rider's left (negative: to its right),
// across the track: the centre line, or in a slalom the next gate's passing
// side. Each is measured across the track where it stands, so a bend between
// the rider and the gate does not count as a lateral error.
float Across(GameLogic& logic) {
  TRACK_INFO info;
  logic.QueryTrack(logic.track_parameter, info);
  const VECTOR3 from_centre = logic.player_position - info.centre;
  const float rider = info.side.x * from_centre.x + info.side.z * from_centre.z;
  float aim = 0.0f;
  if (auto* slalom = dynamic_cast<GameLogicSlalom*>(&logic); slalom && slalom->next_gate < slalom->gates.Count()) {
    const GameLogicSlalom::Gate& gate = slalom->gates[slalom->next_gate];
    logic.QueryTrack(gate.track_parameter, info);
    const VECTOR3 gate_from_centre = gate.position - info.centre;
    aim = info.side.x * gate_from_centre.x + info.side.z * gate_from_centre.z +
          (gate.kind == 0 ? kGateSideOffset : -kGateSideOffset);
  }
  return aim - rider;
}

// Everything a race depends on, fresh: an empty current folder (the fake
// graphics' own) before the title's data on the search path, graphics on the fake device, and the
// random generators, on-screen messages and contact state reset.
struct RACE_ENVIRONMENT {
  FILE_SYSTEM_SANDBOX sandbox{false};
  FAKE_GRAPHICS graphics;
  CONTROLLER_MAP input;
  CONTROLLER_INPUT* keys = nullptr;

  RACE_ENVIRONMENT() {
    graphics.Start();
    // A level folder where the loaders can write their caches.
    graphics.folder.MakeFolder("levels");
    FileSystem().AddPath(".");
    FileSystem().AddPath(PELLORIN_DATA_ROOT "/pellorin");
    Entities.Reset();
    HUD_MESSAGES::FreeAll();
    PlayerContact = PLAYER_CONTACT_STATE();
    std::srand(1);
    EffectsRandom.Seed(4357);
    keys = input.inputs.Add();
    keys->actions.Add(14);
    input.snapshots.Add();
  }
  ~RACE_ENVIRONMENT() {
    HUD_MESSAGES::FreeAll();
    PlayerContact = PLAYER_CONTACT_STATE();
    Entities.Reset();
  }
  const TEMP_FOLDER& CurrentFolder() const { return graphics.folder; }
  void Hold(GAME_ACTION action, bool down) {
    keys->actions[action]->state = down ? CONTROLLER_ACTION::STATE_DOWN : CONTROLLER_ACTION::STATE_UP;
  }
};

std::string LevelName(int32_t mode, int32_t course) {
  static const char* const kSuffix[3] = {"sp", "to", "sl"};
  return "levels\\level" + std::to_string(course + 1) + kSuffix[mode];
}

// One race from a fresh start of everything the run depends on.
RACE_RUN RunRace(int32_t mode, int32_t course) {
  RACE_ENVIRONMENT environment;
  RACE_RUN run;
  {
    std::unique_ptr<GameLogic> logic = MakeLogic(mode);
    logic->LoadLevel(nullptr, LevelName(mode, course).c_str(), RACE_SETUP{mode, 1, 0, course}, &environment.input);
    environment.Hold(ACTION_ACCELERATE, true);
    float last_across = 0.0f;
    for (; run.frames < kFrameLimit && logic->GetState() != RACE_STATE_OVER; ++run.frames) {
      const float across = Across(*logic);
      const float drift = (across - last_across) / kFrameStep;
      last_across = across;
      const float steer = across + drift * kLead;
      environment.Hold(ACTION_LEFT, steer > 0.5f);
      environment.Hold(ACTION_RIGHT, steer < -0.5f);
      logic->Tick(kFrameStep);
      run.trace.push_back(logic->player_position.x);
      run.trace.push_back(logic->player_position.y);
      run.trace.push_back(logic->player_position.z);
    }
    run.state = logic->GetState();
    run.status = logic->GetResult()->status;
    run.time = logic->GetResult()->time;
    run.tokens = logic->GetResult()->tokens;
    run.faults = logic->GetResult()->faults;
    logic->FreeLevel();
  }
  return run;
}

struct COURSE_RUN {
  int32_t mode;
  int32_t course;
  bool repeat;  // run twice and compare (every race course, the first of the other modes)
};

void PrintTo(const COURSE_RUN& run, std::ostream* out) { *out << LevelName(run.mode, run.course); }

class PellorinRace : public ::testing::TestWithParam<COURSE_RUN> {
 protected:
  void SetUp() override { SelectTitle(PellorinTitle); }
  void TearDown() override { SelectTitle(KaltaroTitle); }
};

TEST_P(PellorinRace, FinishesAndRepeatsBitForBit) {
  const COURSE_RUN& course = GetParam();
  const RACE_RUN first = RunRace(course.mode, course.course);
  EXPECT_EQ(first.state, RACE_STATE_OVER) << first.Describe();
  EXPECT_EQ(first.status, RACE_STATUS_FINISHED) << first.Describe();
  EXPECT_GT(first.time, 10.0f) << first.Describe();
  if (!course.repeat) return;
  const RACE_RUN second = RunRace(course.mode, course.course);
  EXPECT_EQ(second.frames, first.frames);
  ASSERT_EQ(second.trace.size(), first.trace.size());
  EXPECT_EQ(std::memcmp(second.trace.data(), first.trace.data(), first.trace.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(&second.time, &first.time, sizeof(float)), 0);
}

// ---- Level loading without the snow-machine cache

using LOADER = decltype(GAME_TITLE::load_level);
using VEHICLES = std::vector<std::array<float, 8>>;  // position, angles

bool HoldsASnowCache(const std::string& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string extension = entry.path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".sno") return true;
  }
  return false;
}

// Loads the first race course with a loader, with or without a snow cache
// (one machine at (1, 2, 3)) in the current folder, and lists the vehicles.
VEHICLES LoadVehicles(LOADER loader, bool with_cache, bool* cache_left) {
  RACE_ENVIRONMENT environment;
  if (with_cache) {
    // Sealed for the course, as the ski title's loader writes its caches.
    const Bytes cache =
        SealLevelCache(SnowCacheRecords({{{1, 2, 3, 0, 0, 0}}}), kSnowCacheTag, StampOfLevel(LevelName(0, 0).c_str()));
    environment.CurrentFolder().WriteFile("levels/level1sp.sno", cache);
  }
  VEHICLES vehicles;
  {
    GameLogicRace logic(nullptr);
    loader(logic, nullptr, LevelName(0, 0).c_str(), RACE_SETUP{0, 1, 0, 0}, &environment.input);
    for (int32_t i = 0; i < logic.snow_vehicles.Count(); ++i) {
      const GameLogic::snowVehiclePositions& v = logic.snow_vehicles[i];
      vehicles.push_back({v.position.x, v.position.y, v.position.z, v.angles.x, v.angles.y, v.angles.z,
                          v.angles.w, static_cast<float>(v.kind)});
    }
    logic.FreeLevel();
  }
  *cache_left = HoldsASnowCache(environment.CurrentFolder().Path());
  return vehicles;
}

bool HasMachineAt123(const VEHICLES& vehicles) {
  for (const auto& v : vehicles) {
    if (v[7] == 1.0f && v[0] == 1.0f && v[1] == 2.0f && v[2] == 3.0f) return true;
  }
  return false;
}

class PellorinLevelLoading : public ::testing::Test {
 protected:
  void SetUp() override { SelectTitle(PellorinTitle); }
  void TearDown() override { SelectTitle(KaltaroTitle); }
};

TEST_F(PellorinLevelLoading, NeitherReadsNorWritesASnowMachineCache) {
  bool cache_left = true;
  const VEHICLES fresh = LoadVehicles(PellorinLoadLevel, false, &cache_left);
  EXPECT_FALSE(cache_left) << "no cache is written";
  int machines = 0;
  for (const auto& v : fresh) machines += v[7] == 1.0f;
  EXPECT_GT(machines, 0) << "the course's snow machines come from its scene";

  const VEHICLES cached = LoadVehicles(PellorinLoadLevel, true, &cache_left);
  EXPECT_EQ(cached, fresh) << "a cache in the level's folder changes nothing";
  EXPECT_FALSE(HasMachineAt123(cached));

  // The same cache file is one the ski title's loader does read, and the
  // folder is one where it writes its own.
  const VEHICLES ski = LoadVehicles(LoadLevelWithSnowCache, true, &cache_left);
  EXPECT_TRUE(HasMachineAt123(ski));
  LoadVehicles(LoadLevelWithSnowCache, false, &cache_left);
  EXPECT_TRUE(cache_left);
}

std::string RaceName(const ::testing::TestParamInfo<COURSE_RUN>& info) {
  static const char* const kModes[3] = {"Race", "TokenDash", "Slalom"};
  return std::string(kModes[info.param.mode]) + "Course" + std::to_string(info.param.course + 1);
}

const COURSE_RUN kCourseRuns[] = {
    {0, 0, true},  {0, 1, true},  {0, 2, true},   // race
    {1, 0, true},  {1, 1, false}, {1, 2, false},  // token dash
    {2, 0, true},  {2, 1, false}, {2, 2, false},  // slalom
};

INSTANTIATE_TEST_SUITE_P(EachCourse, PellorinRace, ::testing::ValuesIn(kCourseRuns), RaceName);

}  // namespace
