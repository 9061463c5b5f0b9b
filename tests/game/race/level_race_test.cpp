// A generated course of the first title raced through the race logic's own
// frame (GameLogic::Tick) after the game's own level loading: the chase
// camera's sight line past the course's trees; the wind and the ambient
// sounds as the race runs, pauses and ends, on the recording DirectSound with
// the title's sound bank; the snow ploughs heard where they stand; and the
// scene's flags by object name (the course's fences drawn two-sided).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sample.h"
#include "corvane/audio/sample_bank.h"
#include "corvane/audio/sound3d.h"
#include "corvane/audio/sound_system.h"
#include "corvane/foundation/controller_map.h"
#include "corvane/foundation/matrix.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/material.h"
#include "corvane/scene/object.h"
#include "corvane/scene/prs.h"
#include "corvane/scene/scene.h"
#include "game/career/game_save.h"
#include "game/game_sounds.h"
#include "game/world/mesh_geom.h"
#include "game/world/track_query.h"
#include "tests/game/race/loaded_level.h"
#include "tests/support/fake_direct_sound.h"
#include "tests/support/file_system_sandbox.h"
#include "tools/file_writer/model_bank_writer.h"

namespace {

constexpr float kGameFrame = 0.04f;  // the game's frame step
constexpr float kTwoPi = 6.2831853f;
const VECTOR4 kChaseOffset(-5.0f, 2.7f, 0.0f, 1.0f);

VECTOR4 Above(const VECTOR4& p, float up) { return VECTOR4(p.x, p.y + up, p.z, 1.0f); }

float HorizontalDistance(const VECTOR4& a, const VECTOR4& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Where the chase camera wants to stand for a rider at p heading `yaw`.
VECTOR4 WantedCamera(const VECTOR4& p, float yaw) {
  MATRIX turn;
  turn.Rotation(0.0f, yaw, 0.0f);
  const VECTOR4 r = turn.TransformPoint(kChaseOffset);
  return VECTOR4(p.x + r.x, p.y + r.y, p.z + r.z, 1.0f);
}

// Whether the level lies between the camera's wanted point (from just
// beyond it) and the point it looks at above the rider.
bool ViewBlocked(const MeshGeom& mesh, const VECTOR4& p, float yaw) {
  const VECTOR4 wanted = WantedCamera(p, yaw), look = Above(p, 1.5f);
  VECTOR3 away(wanted.x - look.x, wanted.y - look.y, wanted.z - look.z);
  away.Normalize();
  VECTOR4 hit, normal;
  return mesh.RayCast(VECTOR4(wanted.x + away.x, wanted.y + away.y, wanted.z + away.z, 1.0f), look, hit, normal);
}

// A rider on the snow beside a tree of the course: heading `blocked_yaw`
// the camera would stand behind the trunk; heading `clear_yaw` (the other
// way) or `side_yaw` (a quarter turn) it sees the rider.
struct TREE_SIDE {
  VECTOR4 rider;
  float blocked_yaw = 0.0f, clear_yaw = 0.0f, side_yaw = 0.0f;
  bool found = false;
};

TREE_SIDE FindTreeSide(const MeshGeom& mesh) {
  TREE_SIDE spot;
  for (int32_t i = 0; i < mesh.triangle_count && !spot.found; i += 5) {
    const MESH_TRIANGLE& t = mesh.triangles[i];
    if (t.kind != SURFACE_THIN_OBSTACLE) continue;
    const MESH_VERTEX &a = mesh.vertices[t.a], &b = mesh.vertices[t.b], &c = mesh.vertices[t.c];
    const VECTOR4 trunk((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3, 1.0f);
    for (int d = 0; d < 8 && !spot.found; ++d) {
      const float angle = kTwoPi * float(d) / 8.0f;
      // Down from the trunk point's height, under the crown.
      const VECTOR4 probe(trunk.x + 3.0f * std::cos(angle), trunk.y, trunk.z + 3.0f * std::sin(angle), 1.0f);
      VECTOR4 ground, normal;
      const bool hit_ground = mesh.RayCast(probe, Above(probe, -20.0f), ground, normal);
      if (!hit_ground) continue;
      // On the snow, with the trunk point at the height of the camera's
      // sight line.
      if (std::fabs(normal.y) < 0.8f || trunk.y - ground.y < 1.0f || trunk.y - ground.y > 3.5f) continue;
      float best = -2.0f, toward = 0.0f;
      for (int k = 0; k < 72; ++k) {
        const float yaw = kTwoPi * float(k) / 72.0f;
        const VECTOR4 camera = WantedCamera(ground, yaw);
        const float dx = camera.x - ground.x, dz = camera.z - ground.z;
        const float tx = trunk.x - ground.x, tz = trunk.z - ground.z;
        const float cosine = (dx * tx + dz * tz) / (std::hypot(dx, dz) * std::hypot(tx, tz));
        if (cosine > best) {
          best = cosine;
          toward = yaw;
        }
      }
      const float clear = toward + kTwoPi / 2.0f, side = toward + kTwoPi / 4.0f;
      if (!ViewBlocked(mesh, ground, toward) || ViewBlocked(mesh, ground, clear) || ViewBlocked(mesh, ground, side)) {
        continue;
      }
      spot = TREE_SIDE{ground, toward, clear, side, true};
    }
  }
  return spot;
}

class LEVEL_RACE_TEST : public LOADED_LEVEL_FIXTURE {};

// The rider stands beside a tree (the race is paused, so the rider stays
// put while the race's frame still moves the camera). Turned so that the
// camera's place would lie behind the trunk, the camera stays where it last
// saw the rider instead of swinging behind the tree; turned on to where the
// view is clear, it follows again.
TEST_F(LEVEL_RACE_TEST, TheChaseCameraDoesNotSwingBehindATreeThatWouldHideTheRider) {
  auto logic = Load();
  const MeshGeom& mesh = logic->collision_mesh;
  const TREE_SIDE spot = FindTreeSide(mesh);
  ASSERT_TRUE(spot.found) << "no tree with open snow beside it";
  logic->paused = 1;
  logic->player_position = spot.rider;
  logic->player_yaw = spot.clear_yaw;
  logic->camera_snap = 1;
  auto camera_at = [&](float yaw, float tolerance, const char* what) {
    const VECTOR4 expected = WantedCamera(spot.rider, yaw);
    const VECTOR4 camera = logic->camera.placement.prs.position;
    EXPECT_NEAR(camera.x, expected.x, tolerance) << what;
    EXPECT_NEAR(camera.y, expected.y, tolerance) << what;
    EXPECT_NEAR(camera.z, expected.z, tolerance) << what;
  };
  for (int frame = 0; frame < 10; ++frame) logic->Tick(kGameFrame);
  camera_at(spot.clear_yaw, 1e-3f, "settled behind the rider");

  logic->player_yaw = spot.blocked_yaw;
  for (int frame = 0; frame < 75; ++frame) {
    logic->Tick(kGameFrame);
    SCOPED_TRACE("frame " + std::to_string(frame) + " turned toward the tree");
    camera_at(spot.clear_yaw, 1e-3f, "stays where it saw the rider");
    VECTOR4 hit, normal;
    EXPECT_FALSE(mesh.RayCast(logic->camera.placement.prs.position, Above(spot.rider, 1.5f), hit, normal))
        << "the rider is in sight";
  }

  logic->player_yaw = spot.side_yaw;
  for (int frame = 0; frame < 100; ++frame) logic->Tick(kGameFrame);
  camera_at(spot.side_yaw, 0.05f, "follows to the clear heading");
}

// The sample of the game's bank a channel plays (its buffer shares the
// bank's bytes), or -1.
int32_t SoundOf(const CHANNEL& channel) {
  if (!channel.playing || !channel.voice || !channel.voice->buffer) return -1;
  const auto* bytes = static_cast<FakeSoundBuffer*>(channel.voice->buffer)->bytes.get();
  for (int32_t id = 0; id < GAME_SOUND_COUNT; ++id) {
    const SAMPLE* sample = GameSounds.bank->Get(id);
    if (sample && sample->buffer && static_cast<FakeSoundBuffer*>(sample->buffer)->bytes.get() == bytes) return id;
  }
  return -1;
}

bool IsAmbient(int32_t id) { return id == SOUND_HORN || id == SOUND_YODEL || id == SOUND_WOLF || id == SOUND_BELL; }

// The course with the title's own sounds on the recording DirectSound, at
// the effects volume a player set.
class LEVEL_SOUND_TEST : public LOADED_LEVEL_FIXTURE {
 protected:
  static constexpr float kEffects = 0.8f;

  void SetUp() override {
    LOADED_LEVEL_FIXTURE::SetUp();
    SetSoundDeviceForTests(&device_);
    GameSounds.Load();
    g_channel_controller.Init(8);
    SaveImage.effects_volume = kEffects;
    // The game's input map, nothing pressed: the race's frames run the rider.
    input_.inputs.Add()->actions.Add(14);
    input_.snapshots.Add();
  }
  void TearDown() override {
    g_channel_controller.Reset();
    GameSounds.Release();
    SetSoundDeviceForTests(nullptr);
    SaveImage = GAME_SAVE();
    LOADED_LEVEL_FIXTURE::TearDown();
  }

  struct STARTED {
    float clock;
    int32_t id;
    float volume;
  };

  // One race frame. The 2D sounds that started in it are noted; one-shots
  // then end at once (the recording device plays a buffer until told), and
  // the controller's update frees their channels, as the game loop's does.
  void Frame(GameLogic& logic) {
    logic.Tick(kGameFrame);
    for (int32_t c = 0; c < g_channel_controller.count_2d; ++c) {
      CHANNEL& channel = g_channel_controller.channels[c];
      if (!channel.playing) continue;
      if (!was_playing_[c] || voice_[c] != channel.voice) {
        started_.push_back(STARTED{logic.race_clock, SoundOf(channel), channel.volume});
      }
      if (!(channel.voice->play_flags & SAMPLE::kPlayLoop)) {
        static_cast<FakeSoundBuffer*>(channel.voice->buffer)->playing = false;
      }
    }
    g_channel_controller.Update();
    for (int32_t c = 0; c < g_channel_controller.count_2d; ++c) {
      was_playing_[c] = g_channel_controller.channels[c].playing;
      voice_[c] = g_channel_controller.channels[c].voice;
    }
  }

  std::vector<STARTED> Ambient() const {
    std::vector<STARTED> ambient;
    for (const STARTED& s : started_) {
      if (IsAmbient(s.id)) ambient.push_back(s);
    }
    return ambient;
  }

  // The 2D channels now playing the wind.
  static int WindChannels() {
    int n = 0;
    for (int32_t c = 0; c < g_channel_controller.count_2d; ++c)
      n += SoundOf(g_channel_controller.channels[c]) == SOUND_WIND;
    return n;
  }

  LOGIC LoadWithInput() { return Load("levels\\level1sp", 0, 0, &input_); }

  FakeDirectSound device_;
  CONTROLLER_MAP input_;
  std::vector<STARTED> started_;
  bool was_playing_[CHANNEL_CONTROLLER::kChannelCount] = {};
  const SAMPLE* voice_[CHANNEL_CONTROLLER::kChannelCount] = {};
};

// While the race runs the wind loops on one channel, its volume rising and
// falling with the race clock, and every 4 to 14 s one of the four ambient
// sounds plays once (the bell at half the others' volume). A pause silences
// both; so does the finish, which the rider reaches by sliding down the
// course. A run hears six to ten ambient sounds: runs from other starts of
// the C library's generator hear all four kinds.
TEST_F(LEVEL_SOUND_TEST, TheWindAndTheAmbientSoundsPlayWhileTheRaceRuns) {
  std::set<int32_t> kinds;
  for (unsigned seed = 1; seed <= 4 && kinds.size() < 4; ++seed) {
    SCOPED_TRACE("generator started at " + std::to_string(seed));
    started_.clear();
    auto logic = LoadWithInput();
    std::srand(seed);
    const float first = logic->next_ambient_time;
    ASSERT_GE(first, 5.0f);
    // Frames of the running race: the wind, each frame.
    auto run = [&](float seconds) {
      for (int frame = 0; frame < int(seconds / kGameFrame) && logic->GetState() != RACE_STATE_OVER; ++frame) {
        Frame(*logic);
        if (logic->GetState() == RACE_STATE_OVER) break;
        SCOPED_TRACE("race clock " + std::to_string(logic->race_clock));
        ASSERT_GE(logic->wind_channel, 0);
        const CHANNEL& wind = g_channel_controller.channels[logic->wind_channel];
        ASSERT_EQ(SoundOf(wind), SOUND_WIND);
        EXPECT_NE(wind.voice->play_flags & SAMPLE::kPlayLoop, 0u);
        EXPECT_NEAR(wind.volume, 0.25f * std::sin(0.05f * logic->race_clock) + 0.25f, 1e-5f);
        ASSERT_EQ(WindChannels(), 1);
      }
    };
    // Frames of silence: no wind, no new ambient sound.
    auto silent = [&](float seconds) {
      const size_t before = Ambient().size();
      for (int frame = 0; frame < int(seconds / kGameFrame); ++frame) {
        Frame(*logic);
        ASSERT_EQ(logic->wind_channel, -1);
        ASSERT_EQ(WindChannels(), 0);
      }
      EXPECT_EQ(Ambient().size(), before);
    };

    run(40.0f);
    ASSERT_EQ(logic->GetState(), RACE_STATE_RACING);
    // Paused for longer than any gap.
    logic->Pause();
    silent(20.0f);
    const float paused_until = logic->race_clock;
    // Resumed: the wind is back at once, and so is the ambient sound whose time
    // the race clock passed during the pause.
    const size_t before_resume = Ambient().size();
    logic->ResumeSounds();
    Frame(*logic);
    EXPECT_EQ(WindChannels(), 1);
    EXPECT_EQ(Ambient().size(), before_resume + 1);
    run(120.0f);
    ASSERT_EQ(logic->GetState(), RACE_STATE_OVER) << "the rider slid down to the finish";
    silent(20.0f);

    const std::vector<STARTED> ambient = Ambient();
    ASSERT_GE(ambient.size(), 6u);
    EXPECT_GT(ambient[0].clock, first);
    EXPECT_LE(ambient[0].clock, first + kGameFrame + 1e-4f);
    for (size_t i = 0; i < ambient.size(); ++i) {
      SCOPED_TRACE("ambient sound " + std::to_string(i) + " at " + std::to_string(ambient[i].clock));
      kinds.insert(ambient[i].id);
      EXPECT_FLOAT_EQ(ambient[i].volume, kEffects * (ambient[i].id == SOUND_BELL ? 0.3f : 0.6f));
      if (i == 0 || (ambient[i].clock > paused_until - 1e-4f && ambient[i].clock < paused_until + kGameFrame + 1e-4f))
        continue;
      const float gap = ambient[i].clock - ambient[i - 1].clock;
      EXPECT_GT(gap, 4.0f);
      EXPECT_LE(gap, 14.0f + kGameFrame + 1e-3f);
    }
  }
  EXPECT_EQ(kinds.size(), 4u) << "horn, yodel, wolf and bell";
}

// The course's snow ploughs stand where their models are drawn, parked on
// the snow beside the track facing down it; with the camera beside one, its
// engine is the vehicle heard, from where the plough stands.
TEST_F(LEVEL_SOUND_TEST, ASnowPloughIsHeardFromWhereItStands) {
  auto logic = Load();
  int ploughs = 0;
  for (int32_t i = 0; i < logic->snow_vehicles.Count(); ++i) {
    if (logic->snow_vehicles[i].kind != 0) continue;
    ++ploughs;
    const VECTOR4 at = logic->snow_vehicles[i].position;
    SCOPED_TRACE(std::string("plough ") + std::to_string(i));
    // The model: its bounds' centre, placed by its node, lies at the plough.
    INSTANCE* instance = nullptr;
    for (int k = 0; k < 100 && !instance; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "SNOWPLOUGH%02d", k);
      INSTANCE* candidate = logic->scene.FindInstance(name);
      if (candidate && HorizontalDistance(candidate->GetNodePos(0), at) < 1e-3f) instance = candidate;
    }
    ASSERT_NE(instance, nullptr);
    MATRIX world;
    instance->GetNodeMatrix(world, false, 0);
    const VECTOR4 model_centre = world.TransformPoint(EntityAt(instance->RootEntity())->centre);
    EXPECT_LT(HorizontalDistance(model_centre, at), 3.0f) << "the plough's body is around its place";
    // On the snow, beside the track.
    VECTOR4 ground, normal;
    ASSERT_TRUE(logic->collision_mesh.RayCast(Above(at, 0.5f), Above(at, -20.0f), ground, normal));
    EXPECT_LT(at.y - ground.y, 0.6f);
    TRACK_INFO track;
    logic->QueryTrack(logic->NearestTrackParameter(at, 0.0f), track);
    EXPECT_GT(HorizontalDistance(at, track.centre), 15.0f);
    EXPECT_LT(HorizontalDistance(at, track.centre), 40.0f);
    // Parked facing down the track: its blade (at the front of its own
    // frame) lies ahead of it.
    const VECTOR4 blade = world.TransformPoint(VECTOR3(0.0f, 0.55f, 3.0f));
    EXPECT_GT((blade.x - at.x) * track.direction.x + (blade.z - at.z) * track.direction.z, 2.5f);

    logic->camera.placement.prs.position = VECTOR4(at.x + 3.0f, at.y + 2.0f, at.z, 1.0f);
    logic->UpdateSnowVehicles(kGameFrame);
    EXPECT_EQ(logic->sound_vehicle, i);
    ASSERT_NE(logic->vehicle_sound, nullptr);
    EXPECT_EQ(logic->vehicle_sound->sample_index, SOUND_ENGINE);
    EXPECT_LT(HorizontalDistance(logic->vehicle_sound->Point(), model_centre), 3.0f);
  }
  EXPECT_EQ(ploughs, 3);
}

// The course's own objects after loading: nothing of it ignores the view's
// ambient light; the jumps and the snow receive shadows; the fences are drawn from both
// sides (their instances not culled in reverse, their materials two-sided).
TEST_F(LEVEL_RACE_TEST, TheCoursesJumpsAndSnowReceiveShadowsAndItsFencesAreTwoSided) {
  auto logic = Load();
  int fences = 0, jumps = 0;
  std::set<int32_t> fence_materials, other_materials;
  for (int32_t i = 0; i < logic->scene.free_instances.Count(); ++i) {
    INSTANCE* instance = logic->scene.free_instances[i];
    const ENTITY* root = instance ? EntityAt(instance->RootEntity()) : nullptr;
    if (!root || root->type != ENTITY_TYPE_OBJECT) continue;
    const std::string name = root->name;
    SCOPED_TRACE(name);
    EXPECT_EQ(instance->flags & INSTANCE_NO_AMBIENT, 0u);
    const bool fence = name.find("FENCE") != std::string::npos;
    const bool jump = name.find("JUMP") != std::string::npos;
    fences += fence;
    jumps += jump;
    const bool snow = name.rfind("GROUND", 0) == 0;
    EXPECT_EQ((instance->flags & INSTANCE_RECEIVES_SHADOWS) != 0, jump || snow);
    if (fence) {
      EXPECT_EQ(instance->flags & INSTANCE_CULL_REVERSE, 0u);
    }
    const auto* mesh = static_cast<const OBJECT*>(root);
    for (int32_t g = 0; g < mesh->group_count; ++g)
      (fence ? fence_materials : other_materials).insert(mesh->groups[g].material);
  }
  EXPECT_GT(fences, 0);
  EXPECT_GT(jumps, 0);
  ASSERT_FALSE(fence_materials.empty());
  for (int32_t index : fence_materials) {
    const MATERIAL* material = MaterialAt(index);
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->flags & MATERIAL_TWO_SIDED, 0u) << "fence material " << index;
  }
}

// Scene flags by object name, on a scene of one small mesh per name (each
// with its own material) and a marker, every instance coming in with the
// full-ambient and reverse-culling flags set: which keep them, which are
// made two-sided, which receive shadows, and which the skier's race hides.
class SCENE_FLAGS_TEST : public ::testing::Test {
 protected:
  struct CASE {
    const char* name;
    bool full_ambient, shadows, two_sided, hidden_for_ski;
  };
  static constexpr CASE kCases[] = {
      {"GROUND01", false, false, false, false},   {"JUMP01", false, true, false, false},
      {"FENCE01", false, false, true, false},     {"BILLBOARD01", true, false, false, false},
      {"STARTBANNER", true, false, false, false}, {"ARROW01", true, false, false, false},
      {"OCCLUDER01", true, false, true, false},   {"STARTHANDLE01", false, false, false, true},
      {"JUMPFENCE01", false, true, true, false},  {"BIGARROWSIGN", true, false, false, false},
  };
  static constexpr size_t kCount = sizeof kCases / sizeof kCases[0];

  void SetUp() override {
    Entities.Reset();
    MODEL_BANK_WRITER writer;
    BANK_ENTITY& root = writer.AddEntity("ROOT", 1);
    for (size_t i = 0; i < kCount; ++i) {
      writer.AddMaterial(std::string("M") + std::to_string(i));
      root.children.push_back(int32_t(i + 1));
    }
    root.children.push_back(int32_t(kCount + 1));
    for (size_t i = 0; i < kCount; ++i) {
      BANK_ENTITY& quad = writer.AddEntity(kCases[i].name, 0);
      quad.flags = 1u << 4;  // positions and normals
      for (const auto& corner : {VECTOR3(0, 0, 0), VECTOR3(1, 0, 0), VECTOR3(1, 1, 0), VECTOR3(0, 1, 0)}) {
        for (float v : {corner.x, corner.y, corner.z, 0.0f, 0.0f, -1.0f}) {
          uint8_t b[4];
          std::memcpy(b, &v, 4);
          quad.vertex_data.insert(quad.vertex_data.end(), b, b + 4);
        }
      }
      quad.vertex_count = 4;
      quad.indices = {0, 2, 1, 0, 3, 2};
      BANK_MESH_GROUP group;
      group.index_count = 6;
      group.material = uint32_t(i);
      quad.groups.push_back(group);
      quad.SetBox(VECTOR3(0, 0, 0), VECTOR3(1, 1, 0));
      quad.position = VECTOR3(float(i) * 3.0f, 0.0f, 0.0f);
    }
    writer.AddEntity("STARTPOINT", 1);
    sandbox_.folder.WriteFile("NAMES.3DF", writer.Write().file);
    bank_.Load("NAMES.3DF", false);
    bank_.Init();
    bank_.Free();
    logic_.scene.AddInstance(&bank_, false);
    logic_.scene.UpdateTransforms();
  }
  void TearDown() override {
    logic_.scene.Clear();
    bank_.Release();
    Entities.Reset();
  }

  INSTANCE* Find(const char* name) { return logic_.scene.FindInstance(name); }
  static bool NodesHidden(INSTANCE* instance) {
    for (int n = 0; n < instance->NodeCount(); ++n) {
      if (!(instance->Node(n)->flags & PRS_HIDDEN)) return false;
    }
    return instance->NodeCount() > 0;
  }

  FILE_SYSTEM_SANDBOX sandbox_;
  ENTITY_BANK bank_;
  GameLogicRace logic_{nullptr};
};

TEST_F(SCENE_FLAGS_TEST, EachNamePartSetsItsFlagsAndOnlyTheSkiersRaceHidesTheStartHandle) {
  for (bool ski : {true, false}) {
    SCOPED_TRACE(ski ? "ski" : "snowboard");
    for (int32_t i = 0; i < logic_.scene.free_instances.Count(); ++i) {
      INSTANCE* instance = logic_.scene.free_instances[i];
      instance->flags |= INSTANCE_NO_AMBIENT | INSTANCE_CULL_REVERSE;
      instance->flags &= ~INSTANCE_RECEIVES_SHADOWS;
      for (int n = 0; n < instance->NodeCount(); ++n) instance->ShowNode(n);
    }
    for (size_t i = 0; i < kCount; ++i) MaterialAt(bank_.first_material + int32_t(i))->flags &= ~MATERIAL_TWO_SIDED;

    logic_.ProcessScene(&logic_.scene, ski);

    for (size_t i = 0; i < kCount; ++i) {
      const CASE& c = kCases[i];
      SCOPED_TRACE(c.name);
      INSTANCE* instance = Find(c.name);
      ASSERT_NE(instance, nullptr);
      EXPECT_EQ((instance->flags & INSTANCE_NO_AMBIENT) != 0, c.full_ambient);
      EXPECT_EQ((instance->flags & INSTANCE_RECEIVES_SHADOWS) != 0, c.shadows);
      EXPECT_EQ((instance->flags & INSTANCE_CULL_REVERSE) == 0, c.two_sided);
      EXPECT_EQ((MaterialAt(bank_.first_material + int32_t(i))->flags & MATERIAL_TWO_SIDED) != 0, c.two_sided);
      EXPECT_EQ(NodesHidden(instance), c.hidden_for_ski && ski);
    }
    // Not a mesh: left as it came.
    INSTANCE* marker = Find("STARTPOINT");
    ASSERT_NE(marker, nullptr);
    EXPECT_NE(marker->flags & INSTANCE_NO_AMBIENT, 0u);
    EXPECT_NE(marker->flags & INSTANCE_CULL_REVERSE, 0u);
  }
}

}  // namespace
