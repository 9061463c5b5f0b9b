// The menu controller's stack, ownership, deferred deletion, transitions and
// fades, on menus that record what happens to them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvane/audio/channel_controller.h"
#include "corvane/render/interface_space.h"
#include "game/career/game_save.h"
#include "game/menus/menu.h"
#include "tests/support/fatal.h"
#include "tests/support/sound_files.h"
#include "tests/support/sound_test_fixture.h"

namespace {

std::vector<std::string> events;

class RECORDING_MENU : public MENU {
 public:
  explicit RECORDING_MENU(std::string menu_name) : name(std::move(menu_name)) {}
  ~RECORDING_MENU() override { events.push_back("delete " + name); }
  void Init() override { events.push_back("init " + name); }
  void Release() override { events.push_back("release " + name); }
  void Update(bool active, float) override {
    events.push_back(std::string(active ? "active " : "update ") + name);
    if (active && on_active) on_active(*this);
  }
  std::string name;
  std::function<void(RECORDING_MENU&)> on_active;
};

class MENU_CONTROLLER_TEST : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    saved_width_ = InterfaceWidth;
    saved_height_ = InterfaceHeight;
    InterfaceWidth = 640.0f;
    InterfaceHeight = 480.0f;
  }
  void TearDown() override {
    events.clear();
    InterfaceWidth = saved_width_;
    InterfaceHeight = saved_height_;
  }
  float saved_width_ = 0, saved_height_ = 0;
  // A stack of n menus "m0".."m(n-1)" with no transition running.
  void Fill(int n) {
    for (int i = 0; i < n; ++i) controller.Push(new RECORDING_MENU("m" + std::to_string(i)), TRANSITION_NONE);
    controller.ReleaseCurrent();
    events.clear();
  }
  std::string TopName() { return static_cast<RECORDING_MENU*>(controller.Top())->name; }
  MENU_CONTROLLER controller;
};

TEST_F(MENU_CONTROLLER_TEST, PushKeepsTheCoveredMenuAliveAndPopDeletesTheTopAtTheEndOfItsTransition) {
  Fill(1);
  controller.Push(new RECORDING_MENU("a"), TRANSITION_FORWARD);
  EXPECT_EQ(events, (std::vector<std::string>{"init a"}));
  EXPECT_EQ(controller.menu_count, 2);
  events.clear();
  controller.Update(0.6f);  // the slide ends: the covered menu is released, not deleted
  EXPECT_EQ(events, (std::vector<std::string>{"release m0", "active a"}));
  events.clear();
  controller.Pop(TRANSITION_BACK);
  EXPECT_EQ(events, (std::vector<std::string>{"init m0"}));
  controller.Update(0.1f);  // still sliding: nobody is active
  controller.Update(0.5f);
  EXPECT_EQ(events, (std::vector<std::string>{"init m0", "update a", "update m0", "release a", "active m0",
                                              "delete a"}));
}

// The menu scene (the 3D backdrop) runs on the menus' clock, transitions or not.
TEST_F(MENU_CONTROLLER_TEST, UpdatesAdvanceTheMenuScene) {
  Fill(1);
  controller.Update(0.25f);
  controller.Push(new RECORDING_MENU("a"), TRANSITION_FORWARD);
  controller.Update(0.5f);
  EXPECT_FLOAT_EQ(controller.scene.time, 0.75f);
}

TEST_F(MENU_CONTROLLER_TEST, PopNReleasesTheMiddleMenusAtOnce) {
  Fill(5);
  controller.PopN(3, TRANSITION_BACK);
  EXPECT_EQ(events, (std::vector<std::string>{"release m3", "delete m3", "release m2", "delete m2", "init m1"}));
  EXPECT_EQ(controller.menu_count, 2);
  EXPECT_EQ(static_cast<RECORDING_MENU*>(controller.outgoing)->name, "m4");
}

TEST_F(MENU_CONTROLLER_TEST, PopsThatWouldEmptyTheStackOrPopNothingChangeNothing) {
  struct CASE {
    int menus, n, count_after;
  } cases[] = {{3, 0, 3}, {3, -2, 3}, {1, 1, 1}, {3, 5, 1}, {2, 1, 1}};
  for (const CASE& c : cases) {
    MENU_CONTROLLER fresh;
    for (int i = 0; i < c.menus; ++i) fresh.Push(new RECORDING_MENU("x"), TRANSITION_NONE);
    fresh.PopN(c.n, TRANSITION_NONE);
    EXPECT_EQ(fresh.menu_count, c.count_after) << c.menus << " menus, pop " << c.n;
    EXPECT_NE(fresh.Top(), nullptr);
  }
}

TEST_F(MENU_CONTROLLER_TEST, PushOntoAFullStackIsFatal) {
  Fill(MENU_CONTROLLER::kMaxMenus);
  RECORDING_MENU* extra = new RECORDING_MENU("extra");
  EXPECT_FATAL(controller.Push(extra, TRANSITION_NONE), "MENU_CONTROLLER::Push - too many menus");
  delete extra;
  EXPECT_EQ(controller.menu_count, MENU_CONTROLLER::kMaxMenus);
}

TEST_F(MENU_CONTROLLER_TEST, AMenuThatReplacesItselfInItsUpdateIsDeletedAfterTheUpdate) {
  Fill(1);
  RECORDING_MENU* self = static_cast<RECORDING_MENU*>(controller.Top());
  self->on_active = [this](RECORDING_MENU& menu) {
    controller.Replace(new RECORDING_MENU("next"), TRANSITION_NONE);
    controller.ReleaseCurrent();  // leaves the replaced menu to be deleted
    events.push_back("still here " + menu.name);  // the menu is still alive
  };
  controller.Update(0.02f);
  EXPECT_EQ(events, (std::vector<std::string>{"active m0", "init next", "release m0", "still here m0", "delete m0"}));
  EXPECT_EQ(TopName(), "next");
}

TEST_F(MENU_CONTROLLER_TEST, FadesFollowTheTransitionKindAndSide) {
  struct CASE {
    MENU_TRANSITION kind;
    float progress;
    float outgoing, incoming;
  } cases[] = {
      {TRANSITION_NONE, 0.3f, 1, 1},
      {TRANSITION_FORWARD, 0.3f, 1, 1},
      {TRANSITION_CROSS_FADE, 0.25f, 0.5f, 0},
      {TRANSITION_CROSS_FADE, 0.75f, 0, 0.5f},
      {TRANSITION_MENU_CROSS_FADE, 0.5f, 0, 0},
      {TRANSITION_FADE_IN, 0.3f, 0, 0.3f},
      {TRANSITION_FADE_OUT, 0.3f, 0.7f, 0},
  };
  for (const CASE& c : cases) {
    controller.transition_kind = c.kind;
    controller.transition_progress = c.progress;
    controller.side = 1;
    EXPECT_NEAR(controller.GetFade(), c.outgoing, 1e-6f) << "kind " << int(c.kind);
    controller.side = 0;
    EXPECT_NEAR(controller.GetFade(), c.incoming, 1e-6f) << "kind " << int(c.kind);
  }
}

TEST_F(MENU_CONTROLLER_TEST, SlidesMoveTheViewsAndEase) {
  Fill(1);
  controller.Push(new RECORDING_MENU("a"), TRANSITION_FORWARD);
  EXPECT_FLOAT_EQ(controller.incoming_view.OffsetX(), 640.0f);
  controller.Update(0.25f);  // progress 0.5, eased 0.75
  EXPECT_FLOAT_EQ(controller.incoming_view.OffsetX(), 160.0f);
  EXPECT_FLOAT_EQ(controller.outgoing_view.OffsetX(), -480.0f);
  controller.Update(1.0f);
  EXPECT_EQ(controller.transition_kind, TRANSITION_NONE);
  EXPECT_FLOAT_EQ(controller.incoming_view.OffsetX(), 0.0f);
}

// The race moves the menu controller's listener with its camera; once the
// controller (and the game that owns it) is gone, nothing may reach that
// listener, and the channel controller no longer holds it.
TEST_F(MENU_CONTROLLER_TEST, TheListenerIsGivenBackWithTheController) {
  const int32_t listeners_before = g_channel_controller.listener_list.Count();
  {
    MENU_CONTROLLER owner;
    owner.AttachListener();
    ASSERT_NE(owner.listener, nullptr);
    EXPECT_EQ(GameListener, owner.listener);
    owner.AttachListener();  // a second start holds one listener still
    EXPECT_EQ(GameListener, owner.listener);
    EXPECT_EQ(g_channel_controller.listener_list.Count(), listeners_before + 1);
  }
  EXPECT_EQ(GameListener, nullptr);
  EXPECT_EQ(g_channel_controller.listener_list.Count(), listeners_before);
}

// The menu sounds and two music tracks loaded on the recording DirectSound.
class MENU_SOUND_TEST : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    saved_ = SaveImage;
    for (int i = 0; i < 8; ++i) AddSample(controller.sounds, "s" + std::to_string(i) + ".sdp");
    for (int i = 0; i < 2; ++i) AddSample(controller.music, "m" + std::to_string(i) + ".sdp");
    controller.sounds.CreateBuffers();
    controller.music.CreateBuffers();
    g_channel_controller.Init(8);
  }
  void TearDown() override {
    controller.StopMusic();
    g_channel_controller.StopAll();
    controller.sounds.Release();
    controller.music.Release();
    SaveImage = saved_;
    SoundTest::TearDown();
  }
  void AddSample(SAMPLE_BANK& bank, const std::string& name) {
    WriteFile(name, SdpFile(PcmFormat(), Bytes(400, 0)));
    bank.Load(name.c_str(), false);
  }
  MENU_CONTROLLER controller;
  GAME_SAVE saved_;
};

// A menu sound plays at the effects volume when the volume is up and the
// index names a loaded sound; otherwise nothing starts.
TEST_F(MENU_SOUND_TEST, WithoutSoundsOrVolumeNothingPlays) {
  ASSERT_EQ(controller.sounds.Count(), 8);
  struct CASE {
    float volume;
    int index;
    bool plays;
  } cases[] = {
      {0.0f, 0, false}, {0.0f, 7, false}, {0.7f, -1, false}, {0.7f, 8, false},
      {0.7f, 0, true},  {0.7f, 7, true},  {1.0f, 3, true},
  };
  for (const CASE& c : cases) {
    SaveImage.effects_volume = c.volume;
    const int32_t channel = controller.PlaySound(c.index);
    if (!c.plays) {
      EXPECT_EQ(channel, -1) << "volume " << c.volume << " sound " << c.index;
      continue;
    }
    ASSERT_GE(channel, 0) << "volume " << c.volume << " sound " << c.index;
    EXPECT_TRUE(g_channel_controller.channels[channel].playing);
    EXPECT_FLOAT_EQ(g_channel_controller.channels[channel].volume, c.volume);
  }
  // An empty bank plays nothing at any volume.
  controller.sounds.Release();
  SaveImage.effects_volume = 1.0f;
  EXPECT_EQ(controller.PlaySound(0), -1);
}

// Music starts silent and takes the music volume times the fade factor; a
// track that finds no free channel is asked for once by the next volume
// change, which then returns without a channel.
TEST_F(MENU_SOUND_TEST, MusicWithoutAChannelAsksOnceAndReturns) {
  SaveImage.music_volume = 0.8f;
  controller.PlayMusic(1);
  ASSERT_GE(controller.music_channel, 0);
  EXPECT_EQ(controller.current_track, 1);
  EXPECT_FLOAT_EQ(g_channel_controller.channels[controller.music_channel].volume, 0.0f);
  controller.SetMusicVolume(0.5f);
  EXPECT_FLOAT_EQ(g_channel_controller.channels[controller.music_channel].volume, 0.4f);
  controller.StopMusic();

  // Every 2D channel busy at the music's priority: no channel for it.
  SaveImage.effects_volume = 1.0f;
  while (g_channel_controller.CountFree() > 0) ASSERT_GE(controller.sounds.Play(0, true, 0), 0);
  controller.PlayMusic(0);
  EXPECT_EQ(controller.music_channel, -1);
  controller.SetMusicVolume(0.25f);
  EXPECT_EQ(controller.music_channel, -1);
  EXPECT_EQ(controller.current_track, 0);
  EXPECT_FLOAT_EQ(controller.music_factor, 0.25f);
  // A free channel again: the next volume change starts the track.
  g_channel_controller.Stop(0);
  controller.SetMusicVolume(0.5f);
  ASSERT_GE(controller.music_channel, 0);
  EXPECT_FLOAT_EQ(g_channel_controller.channels[controller.music_channel].volume, 0.0f);
  // Without music volume no track starts at all.
  controller.StopMusic();
  SaveImage.music_volume = 0.0f;
  controller.PlayMusic(1);
  EXPECT_EQ(controller.music_channel, -1);
}

}  // namespace
