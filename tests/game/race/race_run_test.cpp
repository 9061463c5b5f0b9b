// Whole races, headless, in-process, on the generated data with the virtual
// clock and the recording fake device (whose log is emptied every frame): a driver holds accelerate and steers toward the centre line ahead
// (from the track query) on each race course of each title. The run must
// finish within a bound, the same run twice must be bit-identical, and the
// finish must reach the tables and the result screen as the game's race end
// says, and the run recorded up to 5 s past the finish must play back behind
// the result screen as it was ridden. A disqualified run enters nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sound3d.h"
#include "corvane/foundation/angles.h"
#include "corvane/foundation/matrix.h"
#include "corvane/foundation/quaternion.h"
#include "kaltaro/kaltaro_title.h"
#include "tools/soak/centre_line_driver.h"
#include "game/game.h"
#include "game/race/game_logic.h"
#include "game/race/game_logic_slalom.h"
#include "game/game_sounds.h"
#include "game/career/game_save.h"
#include "game/world/mesh_geom.h"
#include "game/world/player_contact.h"
#include "game/world/track_query.h"
#include "game/rider/player.h"
#include "game/menus/menu.h"
#include "game/menus/result_menus.h"
#include "game/program_entry.h"
#include "game/title.h"
#include "pellorin/pellorin_title.h"
#include "platform/d3d8/fake_d3d8.h"
#include "corvane/render/video_card.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fake_input.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/title_data_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLeftKey = 203, kRightKey = 205, kAccelerateKey = 30;
// A run that has not finished after this many frames (25 a second) fails.
constexpr int kFrameBound = 25 * 400;
constexpr const char* kDone = "RACE RUN DONE";

// The player's model as the last frame drew it.
struct MODEL_POSE {
  MATRIX matrix;
  float animation_time = 0.0f;
};

// A frame of the replay: its playback clock and the pose drawn.
struct SHOWN_POSE {
  float clock = 0.0f;
  MODEL_POSE pose;
};

MODEL_POSE DrawnPose(GameLogic& logic) {
  return MODEL_POSE{logic.player->model.world_matrix, logic.player->model.GetTime()};
}

// Watches the replay through the race: while the run is recorded it keeps,
// for each slot the recording fills, the pose the model was drawn with in
// the frame that filled it; once the replay plays it notes what is drawn,
// moving the playback clock to chosen times (slot starts across the run,
// midway between slots whose stored rotations have opposite signs, just
// before the end) and then letting it run over the end.
class REPLAY_WATCH {
 public:
  static constexpr float kFrameStep = 0.04f;  // the virtual clock's frame

  std::vector<MODEL_POSE> recorded;  // by slot
  std::vector<bool> filled;
  std::vector<SHOWN_POSE> shown;
  std::vector<int32_t> sign_changes;  // slots whose rotation is stored with the other sign from the next's
  float interval = 0.0f;
  float end_time = -1.0f;  // when playback began
  int32_t last_index = -1;
  float last_time = -1.0f;
  bool recorded_during_playback = false;
  size_t chosen_frames = 0;  // frames of `shown` whose clock the watch chose

  // At the start of a frame; true once the checks have what they need.
  bool Frame(GameLogic& logic) {
    if (!logic.replay || !logic.player) return false;
    const ReplayData& replay = *logic.replay;
    if (!logic.replay_playing) {
      NoteRecording(logic);
      return false;
    }
    if (shown.empty()) {
      interval = replay.interval;
      end_time = replay.end_time;
      last_index = replay.last_index;
      last_time = replay.last_time;
      ChooseClocks();
    } else if (replay.last_index != last_index || replay.last_time != last_time) {
      recorded_during_playback = true;
    }
    shown.push_back(SHOWN_POSE{logic.after_finish_clock, DrawnPose(logic)});
    const size_t step = shown.size() - 1;
    if (step < targets_.size()) logic.after_finish_clock = targets_[step] - kFrameStep;
    // The chosen clocks, then two frames that run on over the end.
    return shown.size() == targets_.size() + 3;
  }

 private:
  void NoteRecording(GameLogic& logic) {
    const ReplayData& replay = *logic.replay;
    if (logic.GetState() == RACE_STATE_COUNTDOWN) return;
    if (replay.last_index == seen_index_ && replay.last_time == seen_time_) return;
    if (replay.last_index < 0) return;
    const size_t size = static_cast<size_t>(replay.last_index) + 1;
    if (recorded.size() < size) {
      recorded.resize(size);
      filled.resize(size, false);
    }
    // The slot just filled and any the frame's step skipped.
    for (int32_t k = std::max(std::min(seen_index_ + 1, replay.last_index), 0); k <= replay.last_index; ++k) {
      recorded[k] = DrawnPose(logic);
      filled[k] = true;
    }
    seen_index_ = replay.last_index;
    seen_time_ = replay.last_time;
  }

  void ChooseClocks() {
    const int32_t n = last_index;
    for (int32_t slot : {1, n / 4, n / 2, 3 * n / 4, n - 1}) targets_.push_back(static_cast<float>(slot) * interval);
    for (int32_t k = 0; k + 1 < static_cast<int32_t>(recorded.size()); ++k) {
      const QUATERNION a = QuaternionFromMatrix(recorded[k].matrix), b = QuaternionFromMatrix(recorded[k + 1].matrix);
      if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f) sign_changes.push_back(k);
    }
    for (size_t i = 0; i < sign_changes.size() && i < 3; ++i)
      targets_.push_back((static_cast<float>(sign_changes[i]) + 0.5f) * interval);
    targets_.push_back(end_time - 1e-4f);
    // The last chosen clock: the next frame passes the end.
    targets_.push_back(end_time - 0.5f * kFrameStep);
    chosen_frames = targets_.size();
  }

  int32_t seen_index_ = -1;
  float seen_time_ = -1.0f;
  std::vector<float> targets_;
};

double Distance(const MATRIX& a, const MATRIX& b) {
  const double dx = a.m[3][0] - b.m[3][0], dy = a.m[3][1] - b.m[3][1], dz = a.m[3][2] - b.m[3][2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The angle of the turn from one rotation (upper 3 x 3) to the other.
double TurnAngle(const MATRIX& a, const MATRIX& b) {
  double trace = 0.0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) trace += static_cast<double>(a.m[r][c]) * b.m[r][c];
  return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0));
}

// The replay's end follows the finish by 5 s; every frame of playback draws
// the model between the two recorded poses around its clock, on a slot's
// start exactly the pose recorded there; the playback never runs past the
// end and starts again just after 0.
void CheckReplay(const REPLAY_WATCH& watch, float race_time) {
  ASSERT_FALSE(watch.shown.empty()) << "the replay never played";
  EXPECT_FLOAT_EQ(watch.interval, 1.0f / 15.0f);
  // Recorded at the race time and then for 5 s of the after-finish clock,
  // which moves a frame at a time; the end is the start of the last slot.
  EXPECT_LE(watch.end_time, race_time + 5.0f + 1e-3f);
  EXPECT_GT(watch.end_time, race_time + 5.0f - watch.interval - REPLAY_WATCH::kFrameStep - 1e-3f);
  EXPECT_FLOAT_EQ(watch.end_time, static_cast<float>(watch.last_index) * watch.interval);
  EXPECT_FALSE(watch.recorded_during_playback);
  ASSERT_EQ(watch.recorded.size(), static_cast<size_t>(watch.last_index) + 1);
  for (size_t k = 0; k < watch.filled.size(); ++k) ASSERT_TRUE(watch.filled[k]) << "slot " << k << " never recorded";

  int on_slot = 0;
  for (size_t i = 0; i < watch.shown.size(); ++i) {
    const SHOWN_POSE& s = watch.shown[i];
    SCOPED_TRACE("playback frame " + std::to_string(i) + " at " + std::to_string(s.clock) + " s");
    ASSERT_GE(s.clock, 0.0f);
    ASSERT_LE(s.clock, watch.end_time);
    const float at = s.clock / watch.interval;
    const int32_t lo = std::min(static_cast<int32_t>(std::floor(at)), watch.last_index);
    const int32_t hi = std::min(static_cast<int32_t>(std::ceil(at)), watch.last_index);
    const MODEL_POSE& a = watch.recorded[lo];
    const MODEL_POSE& b = watch.recorded[hi];
    const MATRIX& drawn = s.pose.matrix;
    EXPECT_LE(Distance(drawn, a.matrix) + Distance(drawn, b.matrix), Distance(a.matrix, b.matrix) + 2e-3)
        << "off the path between the slots";
    const double turn = TurnAngle(a.matrix, b.matrix);
    EXPECT_LE(TurnAngle(drawn, a.matrix), turn + 2e-3) << "turned outside the recorded turn of " << turn;
    EXPECT_LE(TurnAngle(drawn, b.matrix), turn + 2e-3) << "turned outside the recorded turn of " << turn;
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(drawn.m[c][3], c == 3 ? 1.0f : 0.0f);

    const int32_t slot = static_cast<int32_t>(std::lround(at));
    const double off = std::fabs(at - slot);
    if (off > 0.01) continue;
    ++on_slot;
    const MODEL_POSE& recorded = watch.recorded[slot];
    EXPECT_LE(Distance(drawn, recorded.matrix), 1e-3 + off * Distance(a.matrix, b.matrix)) << "slot " << slot;
    EXPECT_LE(TurnAngle(drawn, recorded.matrix), 2e-3 + off * turn) << "slot " << slot;
    EXPECT_EQ(s.pose.animation_time, recorded.animation_time) << "slot " << slot;
  }
  // Slot 1, three across the run and the last two; then over the end.
  EXPECT_GE(on_slot, 6);
  ASSERT_EQ(watch.shown.size(), watch.chosen_frames + 3);
  const SHOWN_POSE& before_end = watch.shown[watch.chosen_frames];
  const SHOWN_POSE& looped = watch.shown[watch.chosen_frames + 1];
  EXPECT_NEAR(before_end.clock, watch.end_time - 0.5f * REPLAY_WATCH::kFrameStep, 1e-4f);
  EXPECT_EQ(looped.clock, 0.01f) << "the playback starts again just after 0 once it passes the end";
  EXPECT_FLOAT_EQ(watch.shown.back().clock, 0.01f + REPLAY_WATCH::kFrameStep);
}

struct RUN_RESULT {
  int frames = 0;
  int finish_frame = 0;
  int32_t status = -1;
  float time = 0.0f;
  uint64_t path_hash = 1469598103934665603ull;  // of the player's position bits, frame by frame
  int32_t row = -2;
  SCORE_ENTRY entry{};
  bool result_menu = false;
  bool score_menu = false;
  float finish_parameter = 0.0f;
  std::string profile_name;
};

void HashFloat(uint64_t& hash, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int b = 0; b < 4; ++b) {
    hash ^= (bits >> (8 * b)) & 0xFF;
    hash *= 1099511628211ull;
  }
}

void Steer(GameLogic& logic, BYTE* keys) {
  SteerTowardCentreLine(logic, keys, DRIVER_KEYS{kAccelerateKey, kLeftKey, kRightKey});
}

class RACE_RUN_TEST : public ::testing::TestWithParam<std::tuple<const GAME_TITLE*, int>> {
 protected:
  void SetUp() override {
    data_.emplace(FRONT_END_DATA_ROOT, (Title() == &KaltaroTitle ? "kaltaro" : "pellorin"), "race_run_");
    folder_ = data_->path();
    FAKE_GRAPHICS::UseSmallWindowIn(folder_);
  }
  void TearDown() override {
    d3d8::SetDirect3DCreate8Override(nullptr);
    data_.reset();
    SelectTitle(KaltaroTitle);
  }
  const GAME_TITLE* Title() const { return std::get<0>(GetParam()); }
  int Course() const { return std::get<1>(GetParam()); }

  // One race from the level request to a second after the finish, or with
  // `replay` until the replay has been watched; `disqualify_at` ends the
  // race as disqualified at that frame of racing.
  RUN_RESULT Run(int disqualify_at = -1, REPLAY_WATCH* replay = nullptr) {
    VirtualClockScope clock;
    FakeInputBackend input;
    const int keyboard = input.AddKeyboard();
    RUN_RESULT out;
    const int course = Course();
    int racing_frames = 0;
    float over_since = -1.0f;
    auto hook = [&](Game& game, int frame) {
      out.frames = frame;
      for (VIDEO_CARD* card : VideoCards) {
        if (card && card->device) d3d8::AsFakeDevice(card->device)->ClearCalls();
      }
      if (frame == 0) {
        *game.GetRaceSetup() = RACE_SETUP{0, CurrentTitle().sport, 0, course};
        char name[32];
        std::snprintf(name, sizeof name, "levels\\level%dsp", course + 1);
        game.RequestLevel(name, course);
        return;
      }
      if (frame > kFrameBound) throw "race run over its bound";
      GameLogic* logic = game.GetLogic();
      if (!logic) return;
      BYTE* keys = input.device(keyboard).keys;
      if (replay && replay->Frame(*logic)) throw kDone;
      if (logic->GetState() != RACE_STATE_OVER) {
        HashFloat(out.path_hash, logic->player_position.x);
        HashFloat(out.path_hash, logic->player_position.y);
        HashFloat(out.path_hash, logic->player_position.z);
        Steer(*logic, keys);
        if (logic->GetState() == RACE_STATE_RACING && ++racing_frames == disqualify_at)
          logic->EndRace(RACE_STATUS_DISQUALIFIED);
        return;
      }
      // Over: the race end has run in the frame that turned it.
      if (over_since < 0.0f) {
        std::memset(keys, 0, 256);
        over_since = logic->time_since_finish;
        out.finish_frame = frame;
        out.status = game.GetRaceResult()->status;
        out.time = game.GetRaceResult()->time;
        out.finish_parameter = logic->track_parameter;
        PLAYER_PROFILE* profile = game.GetProfile();
        out.row = profile->last_row;
        out.profile_name = profile->name;
        if (out.row >= 0) out.entry = profile->GetTable(CurrentTitle().sport, 0, course)[out.row];
        MENU* top = game.GetMenus()->Top();
        out.result_menu = dynamic_cast<RESULT_MENU*>(top) != nullptr;
        out.score_menu = dynamic_cast<SCORE_MENU*>(top) != nullptr;
        return;
      }
      if (!replay && logic->time_since_finish > 1.0f) throw kDone;
    };
    const int exit_code = RunProgram(*Title(), std::ref(hook));
    EXPECT_STREQ(LastExitText(), kDone);
    EXPECT_EQ(exit_code, 1);
    return out;
  }

  std::optional<TITLE_DATA_FOLDER> data_;
  fs::path folder_;  // the data folder, current during the test
};

TEST_P(RACE_RUN_TEST, TheDriverFinishesTheSameRunTwiceAndItEntersTheTableAndTheReplay) {
  REPLAY_WATCH replay;
  const RUN_RESULT first = Run(-1, &replay);
  ASSERT_EQ(first.status, RACE_STATUS_FINISHED) << "frames " << first.frames;
  RecordProperty("race_time", std::to_string(first.time));
  RecordProperty("frames", first.finish_frame);
  RecordProperty("replay_end", std::to_string(replay.end_time));
  RecordProperty("replay_sign_changes", static_cast<int>(replay.sign_changes.size()));
  CheckReplay(replay, first.time);
  EXPECT_GE(first.finish_parameter, 0.99999f);
  EXPECT_GT(first.time, 20.0f);
  EXPECT_LT(first.time, 390.0f);
  EXPECT_TRUE(first.result_menu);
  // The run enters the table above the first row it beats.
  if (first.row >= 0) {
    EXPECT_EQ(first.entry.time, first.time);
    EXPECT_EQ(first.entry.score, 0);
    EXPECT_EQ(std::string(first.entry.name), first.profile_name);
  }

  const RUN_RESULT second = Run();
  EXPECT_EQ(second.finish_frame, first.finish_frame);
  EXPECT_EQ(std::memcmp(&second.time, &first.time, 4), 0);
  EXPECT_EQ(second.path_hash, first.path_hash);
  EXPECT_EQ(second.row, first.row);
}

// Under the sanitizers a run costs some ten times as much: there the first
// course of each title stands for the three (the plain build runs them all).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCoursesRun = 1;
#else
constexpr int kCoursesRun = 3;
#endif

INSTANTIATE_TEST_SUITE_P(EveryRaceCourse, RACE_RUN_TEST,
                         ::testing::Combine(::testing::Values(&KaltaroTitle, &PellorinTitle),
                                            ::testing::Range(0, kCoursesRun)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)->name) + "_course" +
                                  std::to_string(std::get<1>(info.param) + 1);
                         });

class RACE_DISQUALIFIED_TEST : public RACE_RUN_TEST {};

TEST_P(RACE_DISQUALIFIED_TEST, ADisqualifiedRunEntersNothingAndShowsTheScores) {
  const RUN_RESULT run = Run(50);
  EXPECT_EQ(run.status, RACE_STATUS_DISQUALIFIED);
  EXPECT_EQ(run.row, -1);
  EXPECT_TRUE(run.score_menu);
  // The hook sees the first racing frame before any race time is counted.
  EXPECT_NEAR(run.time, 49 / 25.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(FirstCourse, RACE_DISQUALIFIED_TEST,
                         ::testing::Values(std::make_tuple(&KaltaroTitle, 0)),
                         [](const auto&) { return std::string("Kaltaro"); });

}  // namespace

namespace {

// The first tree along the course (past its start) that stands within 6
// units of the track's edge (trees stand beside it): the centre of a low
// triangle of its trunk in the collision mesh, and the track there.
struct TREE_SPOT {
  VECTOR4 trunk;
  float parameter = -1.0f;
  TRACK_INFO track;
};

TREE_SPOT FirstTreeBesideTheTrack(const GameLogic& logic) {
  const MeshGeom& mesh = logic.collision_mesh;
  TREE_SPOT best;
  for (int32_t i = 0; i < mesh.triangle_count; ++i) {
    const MESH_TRIANGLE& t = mesh.triangles[i];
    if (t.kind != SURFACE_THIN_OBSTACLE) continue;
    const MESH_VERTEX &a = mesh.vertices[t.a], &b = mesh.vertices[t.b], &c = mesh.vertices[t.c];
    const VECTOR4 centre((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3, 1.0f);
    const float parameter = logic.NearestTrackParameter(centre, -1.0f);
    if (parameter < 0.05f || (best.parameter >= 0.0f && parameter >= best.parameter)) continue;
    TRACK_INFO info;
    QueryTrack(logic.track, parameter, centre, info);
    // Low on the trunk, measured from the trunk's foot: the valley's sides
    // rise away from the track.
    const float dy = centre.y - std::min({a.y, b.y, c.y});
    if (dy < 0.5f || dy > 2.5f) continue;
    // How far beyond the track's edge it stands.
    const float dx = centre.x - info.centre.x, dz = centre.z - info.centre.z;
    const float wx = info.left.x - info.centre.x, wz = info.left.z - info.centre.z;
    const float overhang = std::sqrt(dx * dx + dz * dz) - std::sqrt(wx * wx + wz * wz);
    if (overhang > 20.0f) continue;  // trees stand clear of the chase camera's path
    best = TREE_SPOT{centre, parameter, info};
  }
  return best;
}

// Accelerate held, steering at a point as a player would.
void SteerAt(const GameLogic& logic, const VECTOR4& target, BYTE* keys) {
  keys[kAccelerateKey] = 0x80;
  keys[kLeftKey] = keys[kRightKey] = 0;
  MATRIX turn;
  turn.Rotation(0.0f, logic.player_yaw, 0.0f);
  const VECTOR4 forward = turn.TransformPoint(VECTOR3(1.0f, 0.0f, 0.0f));
  const float tx = target.x - logic.player_position.x, tz = target.z - logic.player_position.z;
  const float turn_needed = std::atan2(forward.z * tx - forward.x * tz, forward.x * tx + forward.z * tz);
  // The right key turns the heading toward +y of this turn.
  if (turn_needed > 0.02f) keys[kRightKey] = 0x80;
  if (turn_needed < -0.02f) keys[kLeftKey] = 0x80;
}

// The obstacle-hit sound now playing, or -1.
int32_t PlayingHitSound() {
  for (int32_t i = 0; i < g_channel_controller.sound3d_list.Count(); ++i) {
    const int32_t id = g_channel_controller.sound3d_list[i]->sample_index;
    if (id == SOUND_HIT || id == SOUND_HIT2 || id == SOUND_HIT3) return id;
  }
  return -1;
}

// A whole program run, parameterised like the race runs so that it runs
// with them, after the tests that expect no program's state left behind.
class RACE_OBSTACLE : public ::testing::TestWithParam<const GAME_TITLE*> {};

}  // namespace

// The first course as raced: the rider goes down the centre line and, 40
// units before the first tree beside the track, steers straight at it. The
// obstacle box meets the obstacle's triangles in the obstacle space (the
// tree's, or a rock's on the way): the contact rule flags a hit of their
// kind, the rider crashes with that kind's sound and, once the crash is
// over, is put back on the track 30 units behind.
TEST_P(RACE_OBSTACLE, ARiderSteeredAtATreeCrashesWithTheObstaclesSoundAndRespawnsBehind) {
  TITLE_DATA_FOLDER data(FRONT_END_DATA_ROOT, "kaltaro", "race_tree_");
  FAKE_GRAPHICS::UseSmallWindowIn(data.path());
  VirtualClockScope clock;
  FakeInputBackend input;
  const int keyboard = input.AddKeyboard();

  TREE_SPOT tree;
  bool tree_chosen = false;
  int32_t hit_sound = -1;
  int hit_frames = 0, hit_kind = -1, crash_frame = -1, sound_frame = -1;
  int respawn_frame = -1;
  VECTOR4 respawned;
  float respawned_parameter = -1.0f, crash_parameter = -1.0f, length = 0.0f;
  TRACK_INFO respawn_track;
  auto hook = [&](Game& game, int frame) {
    for (VIDEO_CARD* card : VideoCards) {
      if (card && card->device) d3d8::AsFakeDevice(card->device)->ClearCalls();
    }
    if (frame == 0) {
      // The level is asked for without the menus, which would have set the
      // player's volumes: the effects are turned up as a player would.
      SaveImage.effects_volume = 1.0f;
      *game.GetRaceSetup() = RACE_SETUP{0, 0, 0, 0};
      game.RequestLevel("levels\\level1sp", 0);
      return;
    }
    if (frame > 25 * 40) throw "no respawn after the tree";
    GameLogic* logic = game.GetLogic();
    if (!logic || logic->GetState() != RACE_STATE_RACING) return;
    BYTE* keys = input.device(keyboard).keys;
    PLAYER* player = logic->player;
    if (!tree_chosen) {
      tree = FirstTreeBesideTheTrack(*logic);
      if (tree.parameter < 0.0f) throw "no tree beside the track";
      tree_chosen = true;
    }
    // Down the centre line, then from 40 units before the tree straight at it.
    if (crash_frame >= 0) {
      std::memset(keys, 0, 256);
    } else if (logic->track_parameter < tree.parameter - 40.0f / logic->TrackLength()) {
      Steer(*logic, keys);
    } else {
      SteerAt(*logic, tree.trunk, keys);
    }
    // What the frame before did.
    if (PlayerContact.obstacle_hit && PlayerContact.obstacle_kind != 0) {
      ++hit_frames;
      if (hit_kind < 0) hit_kind = PlayerContact.obstacle_kind;
    }
    if (crash_frame < 0 && (player->crashed_on_ground || player->crash_time > 0.0f)) {
      crash_frame = frame;
    }
    // Where the rider lies when the crash is over and the respawn is asked for.
    if (crash_frame >= 0 && !logic->fade_active) crash_parameter = logic->track_parameter;
    if (sound_frame < 0 && PlayingHitSound() >= 0) {
      sound_frame = frame;
      hit_sound = PlayingHitSound();
    }
    if (crash_frame >= 0 && respawn_frame < 0 && logic->fade_active && !logic->reset_pending) {
      respawn_frame = frame;
      player->GetPosition(respawned);
      respawned_parameter = logic->track_parameter;
      length = logic->TrackLength();
      QueryTrack(logic->track, respawned_parameter, respawned, respawn_track);
      throw kDone;
    }
  };
  const float effects_volume = SaveImage.effects_volume;
  const int exit_code = RunProgram(*GetParam(), std::ref(hook));
  SaveImage.effects_volume = effects_volume;
  d3d8::SetDirect3DCreate8Override(nullptr);
  EXPECT_STREQ(LastExitText(), kDone);
  EXPECT_EQ(exit_code, 1);
  EXPECT_EQ(GameListener, nullptr) << "the race's listener went with the program's sound system";
  RecordProperty("tree_parameter", std::to_string(tree.parameter));
  RecordProperty("hit_frames", hit_frames);
  ASSERT_TRUE(tree_chosen);
  RecordProperty("hit_kind", hit_kind);
  EXPECT_GT(hit_frames, 0) << "the obstacle box never flagged an obstacle";
  // The tree, or a rock or fence on the way to it: each has its sound.
  ASSERT_GE(hit_kind, SURFACE_ROCK);
  ASSERT_LE(hit_kind, SURFACE_LARGE_OBSTACLE);
  const int32_t kind_sounds[] = {-1, SOUND_HIT, SOUND_HIT2, SOUND_HIT3};
  EXPECT_EQ(hit_sound, kind_sounds[hit_kind]);
  ASSERT_GE(crash_frame, 0) << "no crash";
  EXPECT_GE(sound_frame, crash_frame - 1) << "the hit sound plays with the crash";
  EXPECT_LE(sound_frame, crash_frame + 1);
  ASSERT_GE(respawn_frame, 0);
  RecordProperty("crash_to_respawn_frames", respawn_frame - crash_frame);
  // Put back on the track's centre line 30 units behind where the crash
  // left the rider (further back by 20 units for each blocked spot), once
  // the crash is over.
  EXPECT_GT(respawn_frame - crash_frame, 2.0f * 25) << "the crash lasts its time first";
  const float back = (crash_parameter - respawned_parameter) * length;
  EXPECT_GT(back, 29.0f);
  EXPECT_LT(back, 31.0f + 3 * 20.0f);
  EXPECT_NEAR(respawned.x, respawn_track.centre.x, 0.5f);
  EXPECT_NEAR(respawned.z, respawn_track.centre.z, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(FirstCourse, RACE_OBSTACLE, ::testing::Values(&KaltaroTitle),
                         [](const auto&) { return std::string("Kaltaro"); });

namespace {

class SLALOM_FINISH : public ::testing::TestWithParam<const GAME_TITLE*> {};

}  // namespace

// A slalom run of the first course, ended as the game ends a run: once it
// races, the rider goes straight through the poles of the next two gates
// (two faults, whose three seconds each are still flying to the HUD) and is
// then put past the finish line. The frame that crosses the line lands the
// penalties, and the game's race end enters the run in the course's table
// with its penalty seconds added to the clock's time.
TEST_P(SLALOM_FINISH, AFinishedRunEntersTheTableWithItsPenaltySeconds) {
  TITLE_DATA_FOLDER data(FRONT_END_DATA_ROOT, GetParam() == &KaltaroTitle ? "kaltaro" : "pellorin", "slalom_end_");
  FAKE_GRAPHICS::UseSmallWindowIn(data.path());
  VirtualClockScope clock;
  FakeInputBackend input;
  input.AddKeyboard();

  const int32_t sport = GetParam()->sport;
  int faulted_frame = -1, moved_frame = -1;
  float penalty_before_finish = -1.0f;
  int32_t faults_before_finish = -1, row = -2;
  RACE_RESULT result;
  SCORE_ENTRY entry{}, old_first{};
  std::string name;
  bool result_menu = false;
  auto hook = [&](Game& game, int frame) {
    for (VIDEO_CARD* card : VideoCards) {
      if (card && card->device) d3d8::AsFakeDevice(card->device)->ClearCalls();
    }
    if (frame == 0) {
      *game.GetRaceSetup() = RACE_SETUP{MODE_SLALOM, sport, 0, 0};
      old_first = game.GetProfile()->GetTable(sport, MODE_SLALOM, 0)[0];
      game.RequestLevel("levels\\level1sl", 0);
      return;
    }
    if (frame > 25 * 60) throw "the slalom run did not end";
    auto* slalom = dynamic_cast<GameLogicSlalom*>(game.GetLogic());
    if (!slalom) return;
    if (faulted_frame < 0) {
      if (slalom->GetState() != RACE_STATE_RACING || slalom->result.time < 1.0f) return;
      ASSERT_GE(slalom->gates.Count() - slalom->next_gate, 2) << "two gates ahead";
      for (int i = 0; i < 2; ++i) {
        const GameLogicSlalom::Gate& gate = slalom->gates[slalom->next_gate];
        slalom->player_position = gate.position;
        slalom->TestGate(gate);
        ++slalom->next_gate;
      }
      faulted_frame = frame;
      return;
    }
    if (moved_frame < 0) {
      // A frame later, the faults still flying: five units past the line.
      faults_before_finish = slalom->result.faults;
      penalty_before_finish = slalom->result.penalty_time;
      VECTOR4 direction;
      slalom->track.centre.DirectionAt(direction, 1.0f);
      TRACK_INFO end;
      QueryTrack(slalom->track, 1.0f, slalom->player_position, end);
      slalom->player->Reset(VECTOR3(end.centre.x + 5.0f * direction.x, end.centre.y + 5.0f * direction.y + 0.2f,
                                    end.centre.z + 5.0f * direction.z),
                            VECTOR3(0.0f, 0.0f, 0.0f));
      moved_frame = frame;
      return;
    }
    if (slalom->GetState() != RACE_STATE_OVER) throw "the run did not end at the line";
    // The race end ran in the frame that turned it.
    result = *game.GetRaceResult();
    PLAYER_PROFILE& profile = *game.GetProfile();
    row = profile.last_row;
    name = profile.name;
    if (row >= 0 && row < kTableRows) entry = profile.GetTable(sport, MODE_SLALOM, 0)[row];
    result_menu = dynamic_cast<RESULT_MENU*>(game.GetMenus()->Top()) != nullptr;
    throw kDone;
  };
  const int exit_code = RunProgram(*GetParam(), std::ref(hook));
  d3d8::SetDirect3DCreate8Override(nullptr);
  EXPECT_STREQ(LastExitText(), kDone);
  EXPECT_EQ(exit_code, 1);

  ASSERT_GE(moved_frame, 0);
  EXPECT_EQ(faults_before_finish, 0) << "the faults were still on their way";
  EXPECT_EQ(penalty_before_finish, 0.0f);
  EXPECT_EQ(result.status, 3) << "finished";
  EXPECT_EQ(result.faults, 2);
  EXPECT_EQ(result.penalty_time, 6.0f);
  EXPECT_GT(result.time, 1.0f);
  EXPECT_LT(result.time, 10.0f);
  EXPECT_TRUE(result_menu);
  // A few seconds and six of penalty beat every row of the default table.
  ASSERT_EQ(row, 0);
  EXPECT_EQ(entry.time, result.time + result.penalty_time);
  EXPECT_EQ(entry.score, 0);
  EXPECT_EQ(std::string(entry.name), name);
  EXPECT_GT(old_first.time, entry.time);
}

INSTANTIATE_TEST_SUITE_P(FirstCourse, SLALOM_FINISH, ::testing::Values(&KaltaroTitle),
                         [](const auto&) { return std::string("Kaltaro"); });

// A level whose model bank is not one: the load ends in the fatal error,
// which unwinds past the loading thread (stopped and joined on the way) and
// the half-built race to the program's exit.
TEST(RACE_LOAD_FAILURE, AFatalErrorDuringTheLoadStopsTheLoadingThreadAndEndsTheProgram) {
  const fs::path previous = fs::current_path();
  const fs::path folder = fs::temp_directory_path() / ("race_fail_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::copy(fs::path(FRONT_END_DATA_ROOT) / "kaltaro", folder, fs::copy_options::recursive);
  {
    std::ofstream broken(folder / "levels" / "level1sp.3df", std::ios::binary | std::ios::trunc);
    broken << "not a model bank, only some bytes of text that run on for a while";
  }
  fs::current_path(folder);
  d3d8::SetDirect3DCreate8Override(
      [](UINT) -> IDirect3D8* { return d3d8::CreateFakeDirect3D8({d3d8::FakeAdapter()}); });
  VirtualClockScope clock;
  FakeInputBackend input;
  input.AddKeyboard();
  bool started = false;
  const int exit_code = RunProgram(KaltaroTitle, [&](Game& game, int frame) {
    if (frame > 100) throw "the load did not fail";
    if (frame != 0) return;
    *game.GetRaceSetup() = RACE_SETUP{0, 0, 0, 0};
    game.RequestLevel("levels\\level1sp", 0);
    started = true;
  });
  d3d8::SetDirect3DCreate8Override(nullptr);
  fs::current_path(previous);
  fs::remove_all(folder);
  EXPECT_TRUE(started);
  EXPECT_EQ(exit_code, 1);
  EXPECT_NE(std::string(LastExitText()).find("level1sp"), std::string::npos) << LastExitText();
}
