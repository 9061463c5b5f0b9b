// The menus' rules as a player meets them, in-process on the generated data
// with a scripted keyboard (and pad) and the virtual clock: the boot menu's
// volumes, the ends of a list and its disabled items, the yes/no box, locked
// characters and courses, the pickers' wobble, options back and the redefine
// menu. Also the loading screen's trail of dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sample.h"
#include "corvane/render/current_view.h"
#include "corvane/render/prim_buffer.h"
#include "game/career/game_save.h"
#include "game/game.h"
#include "game/loading_thread.h"
#include "game/menus/list_menu.h"
#include "game/menus/main_menus.h"
#include "game/menus/menu.h"
#include "game/menus/pause_menus.h"
#include "game/menus/redefine_menu.h"
#include "game/menus/startup_menus.h"
#include "game/program_entry.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "tests/support/fake_input.h"
#include "tests/support/menu_script.h"
#include "tests/support/title_data_folder.h"
#include "tests/support/virtual_clock.h"

namespace fs = std::filesystem;

// Named inside: the unity build puts other scripted tests (with their own
// STEP) in the same translation unit.
namespace {
namespace menu_behaviour {

// ---- The loading screen's trail

// Draws one loading frame at a load progress (in 256ths, approached as the
// thread does) and returns the trail's dots: the centres of the rectangles
// on the trail's layer.
std::vector<float> TrailDots(int32_t progress) {
  CurrentViewState = CURRENT_VIEW_STATE();
  PRIM_BUFFER::Init();
  LOADING_THREAD loading;
  loading.SetProgress(progress);
  for (int i = 0; i < 3000; ++i) loading.SmoothProgress(0.04f);
  loading.Draw();
  std::vector<float> centres;
  for (PRIM* prim = PrimBuffer.lists[15][PRIM_SCREEN_TRIANGLES]; prim; prim = prim->next) {
    const auto* v = static_cast<const PRIM_SCREEN_VERTEX*>(prim->vertices);
    for (uint32_t i = 0; i + 6 <= prim->vertex_count; i += 6) {
      float left = v[i].x, right = v[i].x, top = v[i].y, bottom = v[i].y;
      for (uint32_t k = i; k < i + 6; ++k) {
        left = std::min(left, v[k].x);
        right = std::max(right, v[k].x);
        top = std::min(top, v[k].y);
        bottom = std::max(bottom, v[k].y);
      }
      EXPECT_FLOAT_EQ(right - left, 4.0f);
      EXPECT_FLOAT_EQ(top, CurrentTitle().loading_trail_top);
      EXPECT_FLOAT_EQ(bottom, CurrentTitle().loading_trail_top + 4.0f);
      EXPECT_EQ(v[i].colour, CurrentTitle().loading_trail_colour);
      centres.push_back((left + right) * 0.5f);
    }
  }
  PRIM_BUFFER::Release();
  std::sort(centres.begin(), centres.end(), std::greater<float>());
  return centres;
}

TEST(LOADING_SCREEN_TRAIL, DotsFollowTheFigureTwoHundredthsBehind) {
  struct CASE {
    const GAME_TITLE* title;
    int32_t progress;  // 256ths
    size_t dots;       // trunc(shown x 100) - 2, none below 3 %
  } cases[] = {
      {&KaltaroTitle, 0, 0},     {&KaltaroTitle, 5, 0},     {&KaltaroTitle, 8, 1},  {&KaltaroTitle, 128, 48},
      {&KaltaroTitle, 256, 98},  {&PellorinTitle, 128, 48}, {&PellorinTitle, 256, 98},
  };
  for (const CASE& c : cases) {
    SelectTitle(*c.title);
    const std::vector<float> dots = TrailDots(c.progress);
    ASSERT_EQ(dots.size(), c.dots) << c.title->name << " at " << c.progress;
    // From the right edge leftwards, one hundredth of the walk apart.
    for (size_t i = 0; i < dots.size(); ++i) {
      EXPECT_NEAR(dots[i], 624.0f - float(i) * 6.08f, 1e-3f) << c.title->name << " dot " << i;
    }
  }
  SelectTitle(KaltaroTitle);
}

// ---- A scripted player

// One step of the script: wait until `ready`, run `then` (checks, set-up),
// then press `key` for two frames and release it for two. A key of 0
// presses nothing; kPadButton + n presses button n of the pad.
constexpr int kPadButton = 1000;
struct STEP {
  std::function<bool(Game&)> ready;
  int key = 0;
  std::function<void(Game&)> then = nullptr;
};

// The program quits once every step is done.
class MENU_SCRIPT {
 public:
  MENU_SCRIPT(FakeInputBackend& input, int keyboard, int pad, std::vector<STEP> steps)
      : input_(input), keyboard_(keyboard), pad_(pad), steps_(std::move(steps)) {}

  void operator()(Game& game, int frame) {
    if (frame > 5000) throw "menu script stalled";
    if (observer) observer(game);
    if (phase_ > 0) {
      if (--phase_ == 2) Set(held_, 0);
      return;
    }
    if (next_ >= steps_.size()) throw "";
    const STEP& step = steps_[next_];
    if (!step.ready(game)) return;
    ++next_;
    if (step.then) step.then(game);
    if (step.key == 0) return;
    held_ = step.key;
    Set(held_, 0x80);
    phase_ = 4;
  }

  size_t StepsDone() const { return next_; }
  std::function<void(Game&)> observer;

 private:
  void Set(int key, uint8_t value) {
    if (key >= kPadButton) {
      input_.device(pad_).joystick.buttons[key - kPadButton] = value;
    } else {
      input_.device(keyboard_).keys[key] = value;
    }
  }
  FakeInputBackend& input_;
  int keyboard_, pad_;
  std::vector<STEP> steps_;
  size_t next_ = 0;
  int phase_ = 0;
  int held_ = 0;
};

// The save a test starts from, written through the game's own save at the
// first frame; the boot menu loads it when the logos are over.
struct SEED {
  float music = 1.0f, effects = 1.0f;
  bool profile = false;
  bool damaged = false;  // one byte of the record changed after the write
};

class MENU_BEHAVIOUR_TEST : public ::testing::TestWithParam<const GAME_TITLE*> {
 protected:
  void SetUp() override {
    data_.emplace(FRONT_END_DATA_ROOT, (GetParam() == &KaltaroTitle ? "kaltaro" : "pellorin"), "menu_behaviour_");
    folder_ = data_->path();
    // The save image outlives a program run: each test starts from defaults.
    image_before_ = SaveImage;
    SaveImage = GAME_SAVE();
    keyboard_ = input_.AddKeyboard();
    pad_ = input_.AddJoystick(0, 12, 0);
  }
  void TearDown() override {
    data_.reset();
    SelectTitle(KaltaroTitle);
    SaveImage = image_before_;
  }

  // Runs the program through the steps (after the seed, when given) and
  // expects it to quit once they are done.
  void Run(std::vector<STEP> steps, std::optional<SEED> seed = std::nullopt,
           std::function<void(Game&)> observer = nullptr) {
    if (seed) steps.insert(steps.begin(), STEP{[](Game&) { return true; }, 0, [this, seed](Game&) { Seed(*seed); }});
    const size_t count = steps.size();
    MENU_SCRIPT script(input_, keyboard_, pad_, std::move(steps));
    script.observer = std::move(observer);
    VirtualClockScope clock;
    const int result = RunProgram(*GetParam(), std::ref(script));
    EXPECT_EQ(result, 0) << LastExitText();
    EXPECT_EQ(script.StepsDone(), count);
  }

  void Seed(const SEED& seed) const {
    GAME_SAVE record;
    record.music_volume = seed.music;
    record.effects_volume = seed.effects;
    record.profile.ResetToDefaults();
    record.profile.has_profile = seed.profile ? 1 : 0;
    ASSERT_EQ(record.Save(), 0u);
    if (!seed.damaged) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (!entry.is_regular_file() || entry.file_size() != 4 + sizeof(GAME_SAVE)) continue;
      std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(4 + 100);
      file.put('\x5a');
      return;
    }
    FAIL() << "no save file was written";
  }

  GAME_SAVE image_before_;
  FakeInputBackend input_;
  int keyboard_ = 0, pad_ = 0;
  std::optional<TITLE_DATA_FOLDER> data_;
  fs::path folder_;
};

// A step that presses `key` once `T` is the settled top menu.
template <typename T>
STEP On(int key, std::function<void(Game&)> then = nullptr) {
  return STEP{TopIs<T>, key, std::move(then)};
}

// The menu sound `index` is playing (it started at most a few frames ago).
// Whether a channel plays the sound: the sample itself, or the copy a
// channel makes of it while the sample still sounds on another (the copy
// keeps the sample's file name).
bool ChannelPlays(const CHANNEL& channel, const SAMPLE* sample) {
  if (!channel.playing || !channel.voice) return false;
  if (channel.voice == sample) return true;
  return channel.owns_voice && sample->file_name[0] != '\0' &&
         std::strcmp(channel.voice->file_name, sample->file_name) == 0;
}

// What every channel plays and for how long, to see later which started.
struct CHANNELS_SEEN {
  const SAMPLE* voice[CHANNEL_CONTROLLER::kChannelCount] = {};
  float age[CHANNEL_CONTROLLER::kChannelCount] = {};
};

CHANNELS_SEEN SeeChannels() {
  CHANNELS_SEEN seen;
  for (int32_t i = 0; i < CHANNEL_CONTROLLER::kChannelCount; ++i) {
    const CHANNEL& channel = g_channel_controller.channels[i];
    seen.voice[i] = channel.playing ? channel.voice : nullptr;
    seen.age[i] = channel.age;
  }
  return seen;
}

// Whether the menus' sound started on some channel since `before` (a
// channel that played it then is counted only when it started it again).
bool SoundStartedSince(Game& game, int32_t index, const CHANNELS_SEEN& before) {
  const SAMPLE* sample = game.GetMenus()->sounds.Get(index);
  if (!sample) return false;
  for (int32_t i = 0; i < CHANNEL_CONTROLLER::kChannelCount; ++i) {
    const CHANNEL& channel = g_channel_controller.channels[i];
    if (ChannelPlays(channel, sample) && (channel.voice != before.voice[i] || channel.age < before.age[i])) return true;
  }
  return false;
}

// ---- Boot menu

TEST_P(MENU_BEHAVIOUR_TEST, BootKeepsTheSavedVolumesAndGivesFullVolumeWithoutAGoodSave) {
  struct CASE {
    const char* name;
    std::optional<SEED> seed;
    float music, effects;
  } cases[] = {
      {"no save", std::nullopt, 1.0f, 1.0f},
      {"saved silence", SEED{0.0f, 0.4f}, 0.0f, 0.4f},
      {"damaged save", SEED{0.0f, 0.4f, false, true}, 1.0f, 1.0f},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    SaveImage.music_volume = SaveImage.effects_volume = 0.5f;
    float music = -1, effects = -1;
    Run({On<MAIN_MENU>(0,
                       [&](Game&) {
                         music = SaveImage.music_volume;
                         effects = SaveImage.effects_volume;
                       })},
        c.seed);
    EXPECT_FLOAT_EQ(music, c.music);
    EXPECT_FLOAT_EQ(effects, c.effects);
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (entry.is_regular_file() && entry.file_size() == 4 + sizeof(GAME_SAVE)) fs::remove(entry.path());
    }
  }
}

// ---- List ends and disabled items

// Items 0 and 2 of four are enabled; choices are never taken.
class GAPPED_LIST : public LIST_MENU_OF<4, 34, 35, 40> {
 public:
  bool IsItemEnabled(int32_t index) override { return index % 2 == 0; }
  bool OnSelect(int32_t) override { return false; }
};

TEST_P(MENU_BEHAVIOUR_TEST, ListSelectionStopsAtBothEndsAndSkipsDisabledItems) {
  std::vector<int> seen;
  auto record = [&seen](Game& g) { seen.push_back(TopMenu<LIST_MENU>(g)->selected); };
  auto gapped = [](Game& g) { return TopIs<GAPPED_LIST>(g); };
  Run({
      // Without a profile "continue" (item 0) is disabled: the list opens on 1
      // and up finds nothing above it.
      On<MAIN_MENU>(DIK_UP, record),
      On<MAIN_MENU>(DIK_DOWN, record),
      On<MAIN_MENU>(DIK_DOWN, record),
      On<MAIN_MENU>(DIK_DOWN, record),
      On<MAIN_MENU>(DIK_DOWN, record),
      On<MAIN_MENU>(0, record),  // down at the last item stays there
      On<MAIN_MENU>(0, [](Game& g) { g.GetMenus()->Push(new GAPPED_LIST, TRANSITION_FORWARD); }),
      {gapped, DIK_DOWN, record},  // over the disabled 1 to 2
      {gapped, DIK_DOWN, record},  // 3 is disabled and the last: stays on 2
      {gapped, DIK_UP, record},    // over 1 to 0
      {gapped, DIK_UP, record},    // stays on 0
      {gapped, DIK_ESCAPE, record},
      On<MAIN_MENU>(0, record),
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 3, 4, 4, 0, 2, 2, 0, 0, 1}));
}

// ---- The yes/no box of "new game" over a profile

TEST_P(MENU_BEHAVIOUR_TEST, NewGameQuestionAnswersNoUnlessYesIsChosen) {
  auto asking = [](Game& g) { return TopIs<MAIN_MENU>(g) && TopMenu<MAIN_MENU>(g)->question == 1; };
  auto answered = [](Game& g) { return TopIs<MAIN_MENU>(g) && TopMenu<MAIN_MENU>(g)->question == 0; };
  std::vector<int> choices, selections;
  auto choice = [&choices](Game& g) { choices.push_back(TopMenu<MAIN_MENU>(g)->box.choice); };
  auto selection = [&selections](Game& g) { selections.push_back(TopMenu<MAIN_MENU>(g)->selected); };
  // Nothing was pushed: the main menu is alone on the stack.
  auto one_menu = [](Game& g) { EXPECT_EQ(g.GetMenus()->menu_count, 1); };
  Run(
      {
          On<MAIN_MENU>(DIK_DOWN, selection),  // "continue" is enabled: the list opens on it
          On<MAIN_MENU>(DIK_RETURN),
          {asking, DIK_RETURN, choice},  // the box opens on "no"
          {answered, DIK_DOWN, [&](Game& g) { selection(g); one_menu(g); }},
          On<MAIN_MENU>(DIK_RETURN),
          {asking, DIK_LEFT},
          {asking, DIK_RIGHT, choice},
          {asking, DIK_RETURN, choice},  // yes, then no again
          {answered, DIK_DOWN, one_menu},
          On<MAIN_MENU>(DIK_RETURN),
          {asking, DIK_LEFT},
          {asking, DIK_ESCAPE, choice},  // back says no whatever is chosen
          {answered, DIK_DOWN, one_menu},
          On<MAIN_MENU>(DIK_RETURN),
          {asking, DIK_LEFT},
          {asking, DIK_RETURN, choice},
          On<NAME_MENU>(0),
      },
      SEED{1.0f, 1.0f, true});
  EXPECT_EQ(selections, (std::vector<int>{0, 0}));
  EXPECT_EQ(choices, (std::vector<int>{0, 1, 0, 1, 1}));
}

// ---- Locked characters and courses

TEST_P(MENU_BEHAVIOUR_TEST, LockedCharacterAndCourseAreRefusedWithTheErrorSound) {
  int menus_before = 0;
  CHANNELS_SEEN channels_before;
  std::vector<std::string> refusals;
  auto remember = [&](Game& g) {
    menus_before = g.GetMenus()->menu_count;
    channels_before = SeeChannels();
  };
  // The frame after the press: still on the same menu, nothing pushed, the
  // error sound started and no level asked for.
  auto refused = [&](const char* what) {
    return [&, what](Game& g) {
      EXPECT_EQ(g.GetMenus()->menu_count, menus_before) << what;
      EXPECT_TRUE(SoundStartedSince(g, SOUND_ERROR, channels_before)) << what;
      EXPECT_STREQ(g.LastLevelName(), "") << what;
      refusals.push_back(what);
    };
  };
  Run(
      {
          On<MAIN_MENU>(DIK_RETURN),  // continue
          On<CHARACTER_MENU>(DIK_RIGHT),
          On<CHARACTER_MENU>(DIK_RIGHT),
          On<CHARACTER_MENU>(DIK_RETURN, remember),  // the third character is locked
          On<CHARACTER_MENU>(DIK_LEFT, refused("character")),
          On<CHARACTER_MENU>(DIK_RETURN),  // the second is not
          On<MODE_MENU>(DIK_RETURN),
          On<LEVEL_MENU>(DIK_RIGHT),
          On<LEVEL_MENU>(DIK_RETURN, remember),  // course 2 before course 1 is won
          On<LEVEL_MENU>(0, refused("course")),
      },
      SEED{1.0f, 1.0f, true});
  EXPECT_EQ(refusals, (std::vector<std::string>{"character", "course"}));
}

// ---- The pickers' wobble

TEST_P(MENU_BEHAVIOUR_TEST, PickerWobblesInsideTheTitlesRangesAndFreezesWhileSliding) {
  const GAME_TITLE& title = *GetParam();
  struct SPREAD {
    float low = 0, high = 0;
    void Add(float v) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  } scale, rotation, x, y;
  int active_frames = 0, changes = 0, frozen_frames = 0, thawed = 0;
  float last[4] = {};
  auto values = [](const PICK_MENU& m, float* out) {
    out[0] = m.wobble_scale;
    out[1] = m.wobble_rotation;
    out[2] = m.wobble_x;
    out[3] = m.wobble_y;
  };
  auto same = [](const float* a, const float* b) { return std::equal(a, a + 4, b); };
  // Sliding in, sliding out under the mode menu, and settled on top.
  std::optional<std::vector<float>> at_leaving;
  auto observe = [&](Game& g) {
    MENU_CONTROLLER* menus = g.GetMenus();
    float now[4];
    if (auto* picker = dynamic_cast<CHARACTER_MENU*>(menus->Top())) {
      values(*picker, now);
      if (menus->transition_kind != TRANSITION_NONE) {
        ++frozen_frames;
        const float zero[4] = {};
        if (!same(now, zero)) ++thawed;
        return;
      }
      ++active_frames;
      if (!same(now, last)) ++changes;
      std::copy(now, now + 4, last);
      scale.Add(now[0]);
      rotation.Add(now[1]);
      x.Add(now[2]);
      y.Add(now[3]);
    } else if (auto* leaving = dynamic_cast<CHARACTER_MENU*>(menus->outgoing)) {
      values(*leaving, now);
      ++frozen_frames;
      if (!at_leaving) at_leaving = std::vector<float>(now, now + 4);
      if (!std::equal(now, now + 4, at_leaving->begin())) ++thawed;
    }
  };
  int waited = 0;
  Run(
      {
          On<MAIN_MENU>(DIK_RETURN),
          {[&waited](Game& g) { return TopIs<CHARACTER_MENU>(g) && ++waited > 300; }, DIK_RETURN},
          On<MODE_MENU>(0),
      },
      SEED{1.0f, 1.0f, true}, observe);
  EXPECT_GT(frozen_frames, 4);
  EXPECT_EQ(thawed, 0);
  ASSERT_GT(active_frames, 290);
  // A fresh draw every 0.01 to 0.08 s: many changes, never one per frame for long.
  EXPECT_GT(changes, 10);
  EXPECT_LT(changes, active_frames);
  const struct {
    const char* name;
    const SPREAD& spread;
    float range;
  } ranges[] = {{"scale", scale, title.wobble_scale},
                {"rotation", rotation, title.wobble_rotation},
                {"x", x, title.wobble_x},
                {"y", y, title.wobble_y}};
  for (const auto& r : ranges) {
    EXPECT_GE(r.spread.low, -r.range) << r.name;
    EXPECT_LE(r.spread.high, r.range) << r.name;
    // Drawn over the whole range, both signs.
    EXPECT_LT(r.spread.low, -0.5f * r.range) << r.name;
    EXPECT_GT(r.spread.high, 0.5f * r.range) << r.name;
  }
}

// ---- Options: back undoes the volumes, not the bindings

TEST_P(MENU_BEHAVIOUR_TEST, OptionsBackRestoresTheVolumesChangedSinceItOpened) {
  std::vector<float> music, effects;
  auto volumes = [&](Game&) {
    music.push_back(SaveImage.music_volume);
    effects.push_back(SaveImage.effects_volume);
  };
  Run(
      {
          On<MAIN_MENU>(DIK_DOWN),  // from "continue" to "options"
          On<MAIN_MENU>(DIK_DOWN),
          On<MAIN_MENU>(DIK_DOWN),
          On<MAIN_MENU>(DIK_RETURN),
          On<OPTIONS_MENU>(DIK_LEFT),  // music 0.5 -> 0.4
          On<OPTIONS_MENU>(DIK_DOWN),
          On<OPTIONS_MENU>(DIK_RIGHT),  // effects 0.7 -> 0.9
          On<OPTIONS_MENU>(DIK_RIGHT),
          On<OPTIONS_MENU>(DIK_ESCAPE, volumes),
          On<MAIN_MENU>(0, volumes),
      },
      SEED{0.5f, 0.7f, true});
  ASSERT_EQ(music.size(), 2u);
  EXPECT_NEAR(music[0], 0.4f, 1e-6f);
  EXPECT_NEAR(effects[0], 0.9f, 1e-6f);
  EXPECT_NEAR(music[1], 0.5f, 1e-6f);
  EXPECT_NEAR(effects[1], 0.7f, 1e-6f);
}

// ---- The redefine menu

TEST_P(MENU_BEHAVIOUR_TEST, RedefineCapturesKeysAndPadButtonsOnTheirRowsOnly) {
  std::vector<int> rows;
  auto row = [&rows](Game& g) { rows.push_back(TopMenu<REDEFINE_MENU>(g)->row); };
  auto waiting = [](Game& g) { return TopIs<REDEFINE_MENU>(g) && TopMenu<REDEFINE_MENU>(g)->waiting; };
  auto idle = [](Game& g) { return TopIs<REDEFINE_MENU>(g) && !TopMenu<REDEFINE_MENU>(g)->waiting; };
  std::vector<int> captured;  // after each capture: keys and pad of the rows used
  auto bindings = [&captured](Game&) {
    for (int action : {8, 11, 13}) {
      captured.push_back(SaveImage.keys[action]);
      captured.push_back(SaveImage.joystick[action]);
    }
  };
  const int select_key = DIK_RETURN;
  Run({
      On<MAIN_MENU>(DIK_DOWN),  // no profile: from "new game" to "options"
      On<MAIN_MENU>(DIK_DOWN),
      On<MAIN_MENU>(DIK_RETURN),
      On<OPTIONS_MENU>(DIK_DOWN),
      On<OPTIONS_MENU>(DIK_DOWN),
      On<OPTIONS_MENU>(DIK_RETURN),
      {idle, DIK_UP, row},  // at the top row
      {idle, DIK_DOWN, row},
      {idle, DIK_DOWN, row},
      {idle, DIK_DOWN, row},
      {idle, select_key, row},  // accelerate
      {waiting, DIK_Q},
      {idle, DIK_UP, bindings},
      {idle, DIK_UP},
      {idle, DIK_UP, row},
      {idle, select_key, row},  // "select": a key ends the capture and binds nothing
      {waiting, DIK_W},
      {idle, select_key, bindings},
      {waiting, kPadButton + 5},  // a pad button does bind it
      {idle, DIK_DOWN, bindings},
      {idle, DIK_DOWN},
      {idle, DIK_DOWN},
      {idle, DIK_DOWN},
      {idle, DIK_DOWN},
      {idle, DIK_DOWN},  // past the last row
      {idle, DIK_DOWN, row},
      {idle, kPadButton + 5, row},  // jump; the pad's new select starts the capture
      {waiting, DIK_ESCAPE},        // back is captured like any key
      {idle, DIK_ESCAPE, bindings},
      On<OPTIONS_MENU>(DIK_ESCAPE),
      On<MAIN_MENU>(0, bindings),  // back out of the options keeps them
  });
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 1, 2, 3, 1, 0, 5, 5}));
  // Defaults: select RETURN / pad 2, accelerate A / pad 2, jump LSHIFT / pad 1.
  const std::vector<int> after_q = {DIK_RETURN, 2, DIK_Q, 2, DIK_LSHIFT, 1};
  const std::vector<int> after_w = after_q;
  const std::vector<int> after_pad = {DIK_RETURN, 5, DIK_Q, 2, DIK_LSHIFT, 1};
  const std::vector<int> after_escape = {DIK_RETURN, 5, DIK_Q, 2, DIK_ESCAPE, 1};
  std::vector<int> expected;
  for (const auto* part : {&after_q, &after_w, &after_pad, &after_escape, &after_escape}) {
    expected.insert(expected.end(), part->begin(), part->end());
  }
  EXPECT_EQ(captured, expected);
}

INSTANTIATE_TEST_SUITE_P(BothTitles, MENU_BEHAVIOUR_TEST, ::testing::Values(&KaltaroTitle, &PellorinTitle),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace menu_behaviour
}  // namespace
