#pragma once
// Sound tests run against the recording DirectSound, in a fresh current
// folder that is the file system's one search path.
#include <gtest/gtest.h>

#include <string>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sample_bank.h"
#include "corvane/audio/sound_system.h"
#include "tests/support/fake_direct_sound.h"
#include "tests/support/file_system_sandbox.h"

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSoundDeviceForTests(&device); }
  void TearDown() override {
    bank.Release();
    g_channel_controller.Reset();
    SetSoundDeviceForTests(nullptr);
  }

  void WriteFile(const std::string& name, const Bytes& bytes) { sandbox.folder.WriteFile(name, bytes); }

  // Started sound: a bank of the one sample file, its buffers made, and the
  // controller with eight 3D channels.
  void StartWithSample(const std::string& name, const Bytes& file) {
    WriteFile(name, file);
    bank.Load(name.c_str(), false);
    bank.CreateBuffers();
    g_channel_controller.Init(8);
  }

  FILE_SYSTEM_SANDBOX sandbox;
  FakeDirectSound device;
  SAMPLE_BANK bank;
};
