#pragma once
// Sound tests run against the recording DirectSound, in a fresh current
// folder that is the file system's one search path.
#include <gtest/gtest.h>

#include <string>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sound_system.h"
#include "tests/support/fake_direct_sound.h"
#include "tests/support/file_system_sandbox.h"

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSoundDeviceForTests(&device); }
  void TearDown() override {
    g_channel_controller.Reset();
    SetSoundDeviceForTests(nullptr);
  }

  void WriteFile(const std::string& name, const Bytes& bytes) { sandbox.folder.WriteFile(name, bytes); }

  FILE_SYSTEM_SANDBOX sandbox;
  FakeDirectSound device;
};
