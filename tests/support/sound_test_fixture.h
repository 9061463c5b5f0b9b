#pragma once
// Sound tests run against the recording DirectSound, in a fresh current
// folder that is the file system's one search path.
#include <gtest/gtest.h>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sound_system.h"
#include "corvane/foundation/file_system.h"
#include "tests/support/fake_direct_sound.h"
#include "tests/support/temp_folder.h"

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSoundDeviceForTests(&device);
    FileSystem().AddPath(".");
  }
  void TearDown() override {
    g_channel_controller.Reset();
    FileSystem().CloseAll();
    FileSystem().ClearPaths();
    SetSoundDeviceForTests(nullptr);
  }

  TempFolder folder;
  FakeDirectSound device;
};
