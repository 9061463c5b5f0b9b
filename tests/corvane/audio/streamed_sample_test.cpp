#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "corvane/audio/sound_loader.h"
#include "corvane/audio/streamed_sample.h"
#include "corvane/foundation/file_system.h"
#include "tests/support/fatal.h"
#include "tests/support/sound_files.h"
#include "tests/support/sound_test_fixture.h"

namespace {

// 8-bit mono at 200 Hz: a 400-byte buffer, refilled 200 bytes at a time.
PcmFormat SmallFormat() { return PcmFormat{1, 1, 200, 8}; }

std::vector<uint8_t> Pattern(size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(1 + i % 251);
  return data;
}

class StreamTest : public SoundTest {
 protected:
  void Load(size_t data_bytes) {
    data = Pattern(data_bytes);
    WriteFile("TRACK.SDP", SdpFile(SmallFormat(), data));
    stream.Load("track.sdp", true);
    stream.CreateBuffer();
    buffer = device.buffers.back();
  }

  void ServeAll() {
    while (g_sound_loader.ServeOne()) {
    }
  }

  // Moves the play cursor and runs the stream's per-frame service.
  void PlayTo(DWORD cursor) {
    buffer->play_cursor = cursor;
    stream.Update();
    ServeAll();
  }

  std::vector<uint8_t> Half(int which) const {
    return std::vector<uint8_t>(buffer->bytes->begin() + which * 200, buffer->bytes->begin() + (which + 1) * 200);
  }
  std::vector<uint8_t> Data(size_t from, size_t bytes, size_t zeros = 0) const {
    std::vector<uint8_t> expected(data.begin() + from, data.begin() + from + bytes);
    expected.resize(bytes + zeros, 0);
    return expected;
  }

  STREAMED_SAMPLE stream;
  FakeSoundBuffer* buffer = nullptr;
  std::vector<uint8_t> data;
};

}  // namespace

TEST(StreamBuffer, SizeIsTwoWholeHalvesOfFrames) {
  struct Case {
    PcmFormat format;
    uint32_t bytes;
  };
  const Case cases[] = {
      {PcmFormat{1, 1, 22050, 16}, 88200},   // two seconds of 16-bit mono
      {PcmFormat{1, 2, 44100, 16}, 176400},  // one second of 16-bit stereo
      {PcmFormat{1, 2, 11025, 16}, 44096},   // 44100 rounded down to whole 4-byte frames per half
  };
  for (const Case& c : cases) {
    WAVEFORMATEX format = {};
    format.nChannels = c.format.channels;
    format.nSamplesPerSec = c.format.samples_per_second;
    format.wBitsPerSample = c.format.bits_per_sample;
    format.nBlockAlign = static_cast<WORD>(c.format.channels * c.format.bits_per_sample / 8);
    const uint32_t bytes = STREAMED_SAMPLE::BufferBytesFor(format);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ((bytes / 2) % format.nBlockAlign, 0u);
  }
}

TEST_F(StreamTest, ThreeHalvesLoopWithoutSilence) {
  Load(600);
  EXPECT_EQ(stream.data, nullptr);  // a stream keeps no data
  stream.Play();
  ServeAll();
  EXPECT_EQ(Half(0), Data(0, 200));
  EXPECT_EQ(Half(1), Data(200, 200));
  PlayTo(250);
  EXPECT_EQ(Half(0), Data(400, 200));
  PlayTo(50);
  EXPECT_EQ(Half(1), Data(0, 200));
}

TEST_F(StreamTest, TwoAndAHalfHalvesEndInSilenceThenRestart) {
  Load(500);
  stream.Play();
  ServeAll();
  PlayTo(250);
  EXPECT_EQ(Half(0), Data(400, 100, 100));
  PlayTo(50);
  EXPECT_EQ(Half(1), Data(0, 200));
}

TEST_F(StreamTest, DataShorterThanAHalfNeverReadsPastItsEnd) {
  Load(150);
  stream.Play();
  ServeAll();
  EXPECT_EQ(Half(0), Data(0, 150, 50));
  EXPECT_EQ(Half(1), Data(0, 150, 50));
}

TEST_F(StreamTest, StopDropsQueuedReadsAndPlayStartsAgain) {
  Load(600);
  stream.Play();
  EXPECT_EQ(g_sound_loader.queue.count, 2);
  stream.Stop();
  EXPECT_EQ(g_sound_loader.queue.count, 0);
  EXPECT_EQ(stream.file, nullptr);
  EXPECT_FALSE(g_sound_loader.ServeOne());

  stream.Play();
  ServeAll();
  PlayTo(250);
  stream.Stop();
  stream.Play();
  ServeAll();
  EXPECT_EQ(Half(0), Data(0, 200));
  EXPECT_EQ(Half(1), Data(200, 200));
}

// An error raised on the main thread closes every open file while the worker
// may still hold reads of the stream (a quit from the menus while the music
// plays): those reads read nothing, and a stop and a new start read again.
TEST_F(StreamTest, ReadsOfAFileClosedUnderTheStreamReadNothing) {
  Load(600);
  stream.Play();
  ASSERT_EQ(g_sound_loader.queue.count, 2);
  FileSystem().CloseAll();
  ServeAll();
  EXPECT_EQ(Half(0), Data(0, 0, 200));
  EXPECT_EQ(Half(1), Data(0, 0, 200));

  stream.Stop();
  stream.Play();
  ServeAll();
  EXPECT_EQ(Half(0), Data(0, 200));
  EXPECT_EQ(Half(1), Data(200, 200));
}

TEST_F(StreamTest, ACopyForASecondChannelHasItsOwnBufferAndFile) {
  Load(600);
  stream.Play();
  {
    STREAMED_SAMPLE copy(stream);
    EXPECT_EQ(copy.state, STREAMED_SAMPLE::kNotStarted);
    EXPECT_EQ(copy.file, nullptr);
    EXPECT_NE(copy.buffer, stream.buffer);
    EXPECT_EQ(static_cast<FakeSoundBuffer*>(copy.buffer)->bytes->size(), 400u);
    copy.Play();
    EXPECT_EQ(g_sound_loader.queue.count, 4);
  }  // deleting the copy drops its two reads
  EXPECT_EQ(g_sound_loader.queue.count, 2);
  ServeAll();
  EXPECT_EQ(Half(0), Data(0, 200));
}

TEST_F(StreamTest, TheWorkerThreadServesQueuedReadsInOrder) {
  Load(600);
  g_sound_loader.stop_requested.store(0);
  g_sound_loader.Start(2);
  stream.Play();
  // The queue is read under the worker's lock; the buffer only once the
  // worker has been joined, which also waits out a read still in progress.
  auto queued = [] {
    g_sound_loader.mutex.Lock(-1.0f);
    const int32_t count = g_sound_loader.queue.count;
    g_sound_loader.mutex.Unlock();
    return count;
  };
  for (int wait = 0; wait < 5000 && queued() > 0; ++wait) THREAD::Sleep(0.001f);
  g_sound_loader.Stop(true);
  EXPECT_EQ(g_sound_loader.queue.count, 0);
  EXPECT_EQ(Half(0), Data(0, 200));
  EXPECT_EQ(Half(1), Data(200, 200));
}

TEST_F(StreamTest, AStopWhileTheWorkerRunsLeavesNothingToReadAFreedSample) {
  Load(600);
  g_sound_loader.stop_requested.store(0);
  g_sound_loader.Start(2);
  for (int round = 0; round < 50; ++round) {
    STREAMED_SAMPLE copy(stream);
    copy.Play();
    copy.Stop();
  }
  g_sound_loader.Stop(true);
  EXPECT_EQ(g_sound_loader.queue.count, 0);
}

// A fatal error inside a streamed read (here the buffer cannot be locked)
// ends the worker; stopping the stream and shutting the worker down must
// still return. A regression would hang, so the shut-down runs on its own
// thread and the test ends the process when it has not returned in time.
TEST_F(StreamTest, ShutDownReturnsAfterAFatalErrorInAStreamedRead) {
  Load(600);
  buffer->lock_result = DSERR_BUFFERLOST;
  g_sound_loader.stop_requested.store(0);
  g_sound_loader.Start(2);
  stream.Play();
  for (int wait = 0; wait < 5000 && !ThreadErrorPending(); ++wait) THREAD::Sleep(0.001f);
  ASSERT_TRUE(ThreadErrorPending());
  EXPECT_NE(FatalMessage([] { RethrowThreadError(); }), "<returned>");

  std::packaged_task<void()> shut_down([&] {
    stream.Stop();
    g_sound_loader.Stop(true);
    g_sound_loader.ClearQueue();
  });
  std::future<void> done = shut_down.get_future();
  std::thread worker(std::move(shut_down));
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "Shut-down after a fatal error in a streamed read did not return\n");
    std::_Exit(1);
  }
  worker.join();
  buffer->lock_result = DS_OK;
}
