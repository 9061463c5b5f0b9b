#include <gtest/gtest.h>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sound_loader.h"
#include "corvane/audio/sound_system.h"
#include "corvane/audio/streamed_sample.h"
#include "corvane/foundation/file_handle.h"
#include "corvane/foundation/window.h"
#include "platform/dsound/sound_control.h"
#include "tests/support/fatal.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/sound_files.h"

namespace {

// Sound start-up needs the application window; the output is mixed by pull.
class SoundSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::dsound::SetOutputEnabled(false);
    AppWindow = new APP_WINDOW;
  }
  void TearDown() override {
    delete AppWindow;
    AppWindow = nullptr;
    platform::dsound::SetForceNoDriver(false);
    platform::dsound::SetOutputEnabled(true);
  }
  FILE_SYSTEM_SANDBOX sandbox;
};

}  // namespace

TEST_F(SoundSystemTest, StartUpMakesThreeDChannelsAndShutDownDropsQueuedReads) {
  SfxInit();
  ASSERT_NE(SoundDevice(), nullptr);
  EXPECT_EQ(g_channel_controller.count_3d, 8);
  EXPECT_EQ(g_channel_controller.count_2d, 24);

  // Shut-down joins the worker, then deletes whatever it had not served yet.
  sandbox.folder.WriteFile("TRACK.SDP", SdpFile(PcmFormat{1, 1, 200, 8}, Bytes(600, 1)));
  STREAMED_SAMPLE stream;
  stream.Load("track.sdp", true);
  stream.CreateBuffer();
  stream.Play();
  // The worker is stopped first, so the reads queued now are left for the
  // shut-down; a served read would move the stream's file on from here.
  g_sound_loader.Stop(true);
  const int32_t position = stream.file->Tell();
  for (int i = 0; i < 100; ++i) stream.QueueBlock(0, 200);
  EXPECT_GE(g_sound_loader.queue.count, 100);
  SfxShutdown();
  EXPECT_EQ(g_sound_loader.queue.count, 0);
  EXPECT_EQ(stream.file->Tell(), position) << "queued reads are dropped, not served";
  EXPECT_TRUE(g_sound_loader.finished.load());
  EXPECT_EQ(SoundDevice(), nullptr);
  stream.Stop();
}

TEST_F(SoundSystemTest, NoSoundDriverEndsStartUp) {
  platform::dsound::SetForceNoDriver(true);
  EXPECT_FATAL(SfxInit(), "DSound Error: No sound driver is available for use");
}
