// The menus' own rules that need no screen: name entry, volume steps,
// level names and the loading screen's progress.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "corvane/foundation/thread.h"
#include "corvane/render/video_card.h"
#include "game/game_title.h"
#include "game/loading_thread.h"
#include "game/menus/main_menus.h"
#include "game/menus/pause_menus.h"
#include "game/menus/startup_menus.h"
#include "kaltaro/kaltaro_title.h"
#include "platform/d3d8/fake_d3d8.h"
#include "tests/support/fake_graphics.h"

namespace {

TEST(NAME_ENTRY, CharacterCycleSteps) {
  struct CASE {
    char from;
    bool forwards;
    char to;
  } cases[] = {
      {'A', false, ' '}, {' ', true, 'A'}, {'9', true, ','}, {'Z', true, 'a'},
      {'z', true, '0'},  {'*', true, ' '}, {'_', true, '`'}, {'A', true, 'B'},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(NAME_MENU::StepCharacter(c.from, c.forwards), c.to) << c.from << (c.forwards ? " down" : " up");
  }
}

TEST(NAME_ENTRY, FinishingTrimsBlanksAndEmptyCells) {
  struct CASE {
    const char* typed;  // '0' marks an empty cell
    int length;
    const char* name;
  } cases[] = {
      {"A00000", 6, "A"},        {"AB    ", 6, "AB"},      {"      ", 6, " "},
      {"A0B000", 6, "A B"},      {"ABCDEF", 6, "ABCDEF"},  {"ABC000000", 9, "ABC"},
  };
  for (const CASE& c : cases) {
    char name[NAME_MENU::kNameRoom + 1] = {};
    for (int i = 0; c.typed[i]; ++i) name[i] = c.typed[i] == '0' ? '\0' : c.typed[i];
    NAME_MENU::FinishName(name, c.length);
    EXPECT_STREQ(name, c.name) << c.typed;
  }
}

TEST(OPTIONS, VolumeStepsStayInRange) {
  struct CASE {
    float from;
    int direction;
    float to;
  } cases[] = {{0.1f, -1, 0.0f}, {0.0f, -1, 0.0f}, {1.0f, 1, 1.0f}, {0.5f, 1, 0.6f},
               {2.0f, 0, 1.0f},  {-1.0f, 0, 0.0f}, {std::nanf(""), 0, 0.0f}};
  for (const CASE& c : cases) EXPECT_NEAR(OPTIONS_MENU::StepVolume(c.from, c.direction), c.to, 1e-6f);
  float volume = 0.0f;
  for (int i = 0; i < 11; ++i) volume = OPTIONS_MENU::StepVolume(volume, 1);
  EXPECT_FLOAT_EQ(volume, 1.0f);
}

TEST(LEVEL_MENU_NAMES, CourseAndModeMakeTheLevelName) {
  struct CASE {
    int mode, course;
    const char* name;
  } cases[] = {{0, 0, "levels\\level1sp"}, {1, 1, "levels\\level2to"}, {2, 2, "levels\\level3sl"}};
  for (const CASE& c : cases) {
    char name[35];
    LEVEL_MENU::LevelName(c.mode, c.course, name, sizeof name);
    EXPECT_STREQ(name, c.name);
  }
}

TEST(LOADING_SCREEN, ProgressApproachesTheTargetWithoutPassingIt) {
  LOADING_THREAD loading;
  loading.SetProgress(256);
  loading.SmoothProgress(0.04f);
  EXPECT_GT(loading.shown, 0.0f);
  EXPECT_LT(loading.shown, 0.02f);
  for (int i = 0; i < 2000; ++i) loading.SmoothProgress(0.04f);
  EXPECT_FLOAT_EQ(loading.shown, 1.0f);
  EXPECT_EQ(loading.frame, 0);  // 100 modulo 4
  loading.SetProgress(128);
  for (int i = 0; i < 2000; ++i) loading.SmoothProgress(0.04f);
  EXPECT_FLOAT_EQ(loading.shown, 0.5f);
}

TEST(LOADING_SCREEN, TheLoaderPausesWithoutAThread) {
  // Level loading also runs without a loading thread: pausing returns at once.
  LOADING_THREAD loading;
  loading.RequestPause();
  loading.ReleasePause();
  loading.Finish();
  EXPECT_EQ(loading.pause_request.load(), 0);
}

// The rest after each frame gives way at once to the loader's pause request
// and to the stop, which the loader waits for (an hour's rest that did not
// give way would end the test by its time limit).
TEST(LOADING_SCREEN, TheRestBetweenFramesGivesWayToAPauseOrTheStop) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop" : "pause");
    LOADING_THREAD loading;
    (stop ? loading.stop_requested : loading.pause_request).store(1);
    loading.SleepUnlessAsked(3600.0f);
    loading.pause_request.store(0);
  }
}

// The load's end comes as a pause ends: the thread answers the stop without
// drawing or showing another pass, so that the loader's join does not wait
// for one.
TEST(LOADING_SCREEN, NoPassAfterTheStopThatEndsAPause) {
  SelectTitle(KaltaroTitle);  // the passes before the pause draw the title's word
  FAKE_GRAPHICS graphics;
  graphics.Start();
  platform::d3d8::FakeDevice* device = FAKE_GRAPHICS::Fake(VideoCards[0]);
  ASSERT_NE(device, nullptr);
  LOADING_THREAD loading;
  loading.Launch();
  loading.RequestPause();  // the body rests in the pause from here on
  const size_t clears = device->CountCalls("Clear"), presents = device->CountCalls("Present");
  loading.Finish();  // the pause's end and the stop at once
  EXPECT_EQ(device->CountCalls("Clear"), clears) << "a pass was drawn after the stop";
  EXPECT_EQ(device->CountCalls("Present"), presents) << "a pass was shown after the stop";
  // Nor did a pass fail and leave its error to whatever pumps the messages next.
  EXPECT_FALSE(ThreadErrorPending());
}

// The thread must be stopped before its object goes (checked under the sanitizers).
TEST(LOADING_SCREEN, AFatalErrorDuringTheLoadStopsAndJoinsTheThread) {
  SelectTitle(KaltaroTitle);
  try {
    LOADING_THREAD loading;
    loading.Launch();
    loading.SetProgress(100);
    loading.RequestPause();  // the body answers: it runs
    EXPECT_EQ(loading.pause_acknowledge.load(), 1);
    loading.ReleasePause();
    throw "load failed";
  } catch (const char* text) {
    EXPECT_STREQ(text, "load failed");
  }
  EXPECT_FALSE(ThreadErrorPending());
}

}  // namespace
