// A race starts from the same state whatever raced before it in the same
// program: each mode on each course of a title, raced without a key from the
// level request to a second of racing, leaves the same trace of the rider
// (every frame's race clock, position, velocity, heading and place along the
// track, bit for bit), and finds the same replay table as it starts (no
// frame of an earlier run), when it is the program's first race and when it
// comes after the other levels, raced in turn and left through the game's
// quit.
// Headless, in-process, on the generated data with the virtual clock and the
// recording fake device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/render/video_card.h"
#include "game/game.h"
#include "game/program_entry.h"
#include "game/race/game_logic.h"
#include "game/race/replay_data.h"
#include "game/rider/player.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "platform/d3d8/fake_d3d8.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fake_input.h"
#include "tests/support/title_data_folder.h"
#include "tests/support/virtual_clock.h"

namespace {

constexpr const char* kSequenceDone = "RACE SEQUENCE DONE";
// Racing frames traced after the countdown (25 a second).
constexpr int32_t kTracedRacingFrames = 25;
constexpr int32_t kSequenceFrameBound = 25 * 60;

// Under the sanitizers a frame and a level load cost some ten times as much:
// there each level is traced through the first second of its countdown (a
// state left by an earlier race shows from the first frame), and one level
// of each course, each of another mode, stands for the nine.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kShortForm = true;
#else
constexpr bool kShortForm = false;
#endif
constexpr int32_t kShortFormFrames = 25;

struct RACED_LEVEL {
  int32_t mode, course;
};

std::string LevelName(const RACED_LEVEL& level) {
  constexpr const char* kSuffix[3] = {"sp", "to", "sl"};
  return "level" + std::to_string(level.course + 1) + kSuffix[level.mode];
}

void HashBits(uint64_t& hash, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int b = 0; b < 4; ++b) {
    hash ^= (bits >> (8 * b)) & 0xFF;
    hash *= 1099511628211ull;
  }
}

// The rider's state as a frame begins.
void HashFrame(uint64_t& hash, GameLogic& logic) {
  HashBits(hash, logic.race_clock);
  HashBits(hash, logic.result.time);
  HashBits(hash, static_cast<float>(logic.GetState()));
  HashBits(hash, logic.track_parameter);
  HashBits(hash, logic.player_yaw);
  VECTOR4 position, velocity;
  logic.GetPlayer()->GetPosition(position);
  logic.GetPlayer()->GetVelocity(velocity);
  for (float v : {position.x, position.y, position.z, velocity.x, velocity.y, velocity.z}) HashBits(hash, v);
}

// The replay table as the level starts: its frames and where recording
// stands.
void HashReplay(uint64_t& hash, const ReplayData& replay) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(replay.frames);
  const size_t size = replay.frames ? size_t(replay.frame_count) * sizeof(REPLAY_FRAME) : 0;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  HashBits(hash, static_cast<float>(replay.last_index));
  HashBits(hash, replay.last_time);
  HashBits(hash, replay.end_time);
}

// Races the levels in turn in one program run; each level's trace hash.
std::vector<uint64_t> RaceInTurn(const GAME_TITLE& title, const std::vector<RACED_LEVEL>& levels) {
  VirtualClockScope clock;
  FakeInputBackend input;
  input.AddKeyboard();  // no key is pressed
  std::vector<uint64_t> hashes;
  size_t next = 0;
  bool racing = false, replay_hashed = false;
  int32_t frames = 0, racing_frames = 0;
  auto hook = [&](Game& game, int) {
    for (VIDEO_CARD* card : VideoCards) {
      if (card && card->device) d3d8::AsFakeDevice(card->device)->ClearCalls();
    }
    if (!racing) {
      if (next >= levels.size()) throw kSequenceDone;
      const RACED_LEVEL& level = levels[next];
      *game.GetRaceSetup() = RACE_SETUP{level.mode, title.sport, 0, level.course};
      game.RequestLevel(("levels\\" + LevelName(level)).c_str(), level.course);
      hashes.push_back(14695981039346656037ull);
      racing = true;
      replay_hashed = false;
      frames = racing_frames = 0;
      return;
    }
    if (++frames > kSequenceFrameBound) throw "a level did not reach its traced racing frames";
    GameLogic* logic = game.GetLogic();
    if (!logic || !logic->GetPlayer()) return;
    if (!replay_hashed && game.GetReplay()) HashReplay(hashes.back(), *game.GetReplay());
    replay_hashed = true;
    HashFrame(hashes.back(), *logic);
    const int32_t state = logic->GetState();
    if (kShortForm) {
      if (frames < kShortFormFrames) return;
    } else {
      if (state == RACE_STATE_COUNTDOWN) return;
      if (state == RACE_STATE_RACING && ++racing_frames < kTracedRacingFrames) return;
    }
    game.QuitLevel();
    racing = false;
    ++next;
  };
  RunProgram(title, std::ref(hook));
  EXPECT_STREQ(LastExitText(), kSequenceDone);
  EXPECT_EQ(hashes.size(), levels.size());
  return hashes;
}

class RACE_SEQUENCE_TEST : public ::testing::TestWithParam<const GAME_TITLE*> {
 protected:
  void SetUp() override {
    data_.emplace(FRONT_END_DATA_ROOT, GetParam() == &KaltaroTitle ? "kaltaro" : "pellorin", "race_sequence_");
    FAKE_GRAPHICS::UseSmallWindowIn(data_->path());
  }
  void TearDown() override {
    d3d8::SetDirect3DCreate8Override(nullptr);
    data_.reset();
    SelectTitle(KaltaroTitle);
  }

  std::optional<TITLE_DATA_FOLDER> data_;
};

// Every mode on every course, each after a level of another mode or course,
// and the first again at the end after all the others; then each level but
// the first as the program's only race.
TEST_P(RACE_SEQUENCE_TEST, EachLevelRacesTheSameAloneAndAfterOtherRaces) {
  std::vector<RACED_LEVEL> in_turn;
  for (int32_t course = 0; course < 3; ++course)
    for (int32_t mode = 0; mode < 3; ++mode)
      if (!kShortForm || mode == course) in_turn.push_back({mode, course});
  in_turn.push_back(in_turn.front());
  const std::vector<uint64_t> after_others = RaceInTurn(*GetParam(), in_turn);
  ASSERT_EQ(after_others.size(), in_turn.size());
  EXPECT_EQ(after_others.back(), after_others.front()) << LevelName(in_turn.front()) << " after all the others";
  for (size_t i = 1; i + 1 < in_turn.size(); ++i) {
    const std::vector<uint64_t> alone = RaceInTurn(*GetParam(), {in_turn[i]});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(after_others[i], alone[0]) << LevelName(in_turn[i]) << " after " << LevelName(in_turn[i - 1]);
  }
}

INSTANTIATE_TEST_SUITE_P(BothTitles, RACE_SEQUENCE_TEST, ::testing::Values(&KaltaroTitle, &PellorinTitle),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
