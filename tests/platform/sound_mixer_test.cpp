// The software mixer driven by pull: gains, pan, resampling, looping, the end
// of a one-shot buffer, duplicates and the mute.
#include <cmath>

#include "tests/platform/dsound_test_fixture.h"

namespace {

using SoundMixerTest = PulledSound;

TEST_F(SoundMixerTest, NothingPlayingMixesSilence) {
  // The buffer is made but never played, so it adds nothing and every mixed frame is zero on both
  // sides.
  MakeConstant16(44100, 10000, 64);
  for (const Frame& frame : Pull(32)) {
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.right, 0);
  }
}

// Volume and pan are in hundredths of a decibel, giving a gain of 10^(value/2000): -1000 gives
// 0.3162 and -2000 gives 0.1. Pan lowers only the opposite side, so volume -1000 with pan +2000
// leaves left at -3000 (0.03162) and right at -1000 (0.3162).
TEST_F(SoundMixerTest, VolumeAndPanScaleEachSide) {
  struct Case {
    LONG volume;
    LONG pan;
    double left_gain;
    double right_gain;
  };
  const Case cases[] = {
      {0, 0, 1.0, 1.0},
      {-1000, 0, 0.3162, 0.3162},
      {-2000, 0, 0.1, 0.1},
      {-10000, 0, 0.0, 0.0},
      {0, -1000, 1.0, 0.3162},
      {0, 1000, 0.3162, 1.0},
      {0, -10000, 1.0, 0.0},
      {0, 10000, 0.0, 1.0},
      {-1000, 2000, 0.03162, 0.3162},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    IDirectSoundBuffer* buffer = MakeConstant16(44100, 10000, 64);
    ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Frame 4 of 8 lies well inside the looping run, and a tolerance of 1 allows for rounding.
    const Frame frame = Pull(8)[4];
    EXPECT_NEAR(frame.left, 10000 * c.left_gain, 1.0);
    EXPECT_NEAR(frame.right, 10000 * c.right_gain, 1.0);
    ASSERT_EQ(buffer->Stop(), DS_OK);
  }
}

// Cases worked through: 8-bit 0xC0 is 0x40 above the 0x80 centre, shifted up 8 bits to 16384, and
// 0x00 gives -32768. 16-bit bytes are little-endian, so 0x00,0xF0 is 0xF000, that is -4096.
TEST_F(SoundMixerTest, SampleFormatsMapToSixteenBitStereo) {
  // 8-bit is unsigned around 0x80; a stereo buffer keeps its sides apart;
  // mono plays on both.
  struct Case {
    WORD channels;
    WORD bits;
    std::vector<uint8_t> frame;
    Frame expected;
  };
  const Case cases[] = {
      {1, 8, {0xC0}, {16384, 16384}},
      {1, 8, {0x00}, {-32768, -32768}},
      {2, 8, {0x80, 0x40}, {0, -16384}},
      {1, 16, {0x34, 0x12}, {0x1234, 0x1234}},
      {2, 16, {0x00, 0x10, 0x00, 0xF0}, {4096, -4096}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
    std::vector<uint8_t> bytes;
    // The frame is repeated 16 times, so the looping buffer holds the same value wherever frame 2
    // is read.
    for (int i = 0; i < 16; ++i) bytes.insert(bytes.end(), c.frame.begin(), c.frame.end());
    IDirectSoundBuffer* buffer = MakeBuffer(MakePcmFormat(44100, c.channels, c.bits), bytes);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const Frame frame = Pull(4)[2];
    EXPECT_EQ(frame.left, c.expected.left);
    EXPECT_EQ(frame.right, c.expected.right);
    ASSERT_EQ(buffer->Stop(), DS_OK);
  }
}

TEST_F(SoundMixerTest, BuffersAddUpAndClip) {
  IDirectSoundBuffer* first = MakeConstant16(44100, 1000, 64);
  IDirectSoundBuffer* second = MakeBuffer16(44100, 2, std::vector<int16_t>(128, -3000));
  ASSERT_EQ(first->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(second->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // 1000 + (-3000) gives -2000.
  EXPECT_EQ(Pull(4)[1].left, -2000);

  IDirectSoundBuffer* loud = MakeConstant16(44100, 30000, 64);
  IDirectSoundBuffer* louder = MakeConstant16(44100, 30000, 64);
  ASSERT_EQ(second->Stop(), DS_OK);
  ASSERT_EQ(loud->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(louder->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // First is still playing, so 1000 + 30000 + 30000 = 61000, which clips to 32767.
  EXPECT_EQ(Pull(4)[1].right, 32767);
}

// A one-shot ramp played at each rate lasts length x 44100 / rate output
// frames, each the linear interpolation of the ramp at that instant.
TEST_F(SoundMixerTest, ResamplesLinearlyToTheOutputRate) {
  constexpr int kFrames = 64;
  constexpr int kStep = 100;
  std::vector<int16_t> ramp;
  for (int i = 0; i < kFrames; ++i) ramp.push_back(static_cast<int16_t>(i * kStep));
  for (DWORD rate : {11025u, 22050u, 33075u, 44100u, 88200u}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    IDirectSoundBuffer* buffer = MakeBuffer16(rate, 1, ramp);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    // The output frame count is ceil(64 × 44100 / rate): 256 at 11025 Hz and 86 at 33075 Hz, where
    // 85.33 rounds up.
    const int expected_frames = static_cast<int>(std::ceil(kFrames * 44100.0 / rate));
    const std::vector<Frame> mixed = Pull(expected_frames + 4);
    for (int i = 0; i < expected_frames; ++i) {
      // Output frame i sits at i × rate / 44100 source frames and is clamped to the last frame,
      // 63, since nothing follows it to interpolate with.
      const double source_position = i * static_cast<double>(rate) / 44100.0;
      const double expected = std::min(source_position, kFrames - 1.0) * kStep;
      ASSERT_NEAR(mixed[i].left, expected, 1.0) << "frame " << i;
    }
    // Once the one-shot is past its end the mix is silent and its status has cleared.
    EXPECT_EQ(mixed[expected_frames].left, 0);
    EXPECT_EQ(Status(buffer), 0u);
  }
}

TEST_F(SoundMixerTest, SetFrequencyChangesThePitchWhilePlaying) {
  std::vector<int16_t> ramp;
  for (int i = 0; i < 400; ++i) ramp.push_back(static_cast<int16_t>(i * 10));
  IDirectSoundBuffer* buffer = MakeBuffer16(44100, 1, ramp);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  Pull(100);
  // After 100 frames at 44100 Hz the source is at frame 100 (1000). At 22050 Hz each output frame
  // moves half a source frame, giving 1000, 1005 and 1010.
  ASSERT_EQ(buffer->SetFrequency(22050), DS_OK);
  const std::vector<Frame> slow = Pull(4);
  EXPECT_EQ(slow[0].left, 1000);
  EXPECT_EQ(slow[1].left, 1005);
  EXPECT_EQ(slow[2].left, 1010);
  ASSERT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  DWORD frequency = 0;
  ASSERT_EQ(buffer->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 44100u);
  // Four half-speed frames leave the source at frame 102, so the original rate plays 1020 next.
  EXPECT_EQ(Pull(1)[0].left, 1020);
}

TEST_F(SoundMixerTest, LoopingBufferWrapsAndKeepsPlaying) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 100; ++i) samples.push_back(static_cast<int16_t>(i * 7));
  IDirectSoundBuffer* buffer = MakeBuffer16(44100, 1, samples);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  const std::vector<Frame> mixed = Pull(250);
  // Output frame i plays sample i % 100, and after 250 frames the cursor is 50 frames in, 100
  // bytes of 16-bit mono.
  for (int i = 0; i < 250; ++i) ASSERT_EQ(mixed[i].left, (i % 100) * 7) << "frame " << i;
  EXPECT_EQ(Status(buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_EQ(PlayCursor(buffer), 50u * 2);
}

TEST_F(SoundMixerTest, LoopingInterpolatesAcrossTheWrap) {
  IDirectSoundBuffer* buffer = MakeBuffer16(22050, 1, {0, 1000, 2000, 3000});
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  const std::vector<Frame> mixed = Pull(10);
  // At 22050 Hz each output frame is half a source frame. Between the last sample, 3000, and the
  // first after the wrap, 0, the midpoint 1500 shows interpolation reading across the loop's end.
  const int expected[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 1500, 0, 500};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(mixed[i].left, expected[i]) << "frame " << i;
}

TEST_F(SoundMixerTest, OneShotEndsClearsPlayingAndRewinds) {
  IDirectSoundBuffer* buffer = MakeConstant16(44100, 2000, 100);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  std::vector<Frame> mixed = Pull(99);
  EXPECT_EQ(mixed[98].left, 2000);
  EXPECT_EQ(Status(buffer), DSBSTATUS_PLAYING);
  // The 100th frame is the first one pulled here; after it the buffer is silent, stopped and
  // rewound to byte 0.
  mixed = Pull(10);
  EXPECT_EQ(mixed[0].left, 2000);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(mixed[i].left, 0) << "frame " << i;
  EXPECT_EQ(Status(buffer), 0u);
  EXPECT_EQ(PlayCursor(buffer), 0u);

  // Playing again starts from the beginning, plays exactly 100 frames, and stops by itself.
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(100)[99].left, 2000);
  EXPECT_EQ(Status(buffer), 0u);
}

TEST_F(SoundMixerTest, StopKeepsTheCursorAndPlayGoesOnFromIt) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 100; ++i) samples.push_back(static_cast<int16_t>(i * 3));
  IDirectSoundBuffer* buffer = MakeBuffer16(44100, 1, samples);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  Pull(30);
  ASSERT_EQ(buffer->Stop(), DS_OK);
  EXPECT_EQ(Status(buffer), 0u);
  // 30 frames of 16-bit mono are 60 bytes; resuming plays sample 30, which is 90.
  EXPECT_EQ(PlayCursor(buffer), 60u);
  EXPECT_EQ(Pull(5)[0].left, 0);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(1)[0].left, 90);
}

TEST_F(SoundMixerTest, SetCurrentPositionMovesThePlayCursor) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 100; ++i) samples.push_back(static_cast<int16_t>(i * 3));
  IDirectSoundBuffer* buffer = MakeBuffer16(44100, 1, samples);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  Pull(30);
  // Rewinding a playing buffer restarts it; an offset inside a frame starts
  // at that frame.
  ASSERT_EQ(buffer->SetCurrentPosition(0), DS_OK);
  EXPECT_EQ(Pull(1)[0].left, 0);
  // Byte 41 falls inside frame 20, so the cursor rounds down to byte 40 and the next frame plays
  // 20 × 3 = 60.
  ASSERT_EQ(buffer->SetCurrentPosition(41), DS_OK);
  EXPECT_EQ(PlayCursor(buffer), 40u);
  EXPECT_EQ(Pull(1)[0].left, 60);
  // 200 bytes is the buffer's full size, one past its last valid byte, so it is refused and the
  // cursor stays where the last pull left it, at byte 42.
  EXPECT_EQ(buffer->SetCurrentPosition(200), DSERR_INVALIDPARAM);
  EXPECT_EQ(PlayCursor(buffer), 42u);
}

TEST_F(SoundMixerTest, WriteCursorLeadsWhilePlaying) {
  IDirectSoundBuffer* buffer = MakeConstant16(44100, 0, 2000);
  DWORD play = 1;
  DWORD write = 1;
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Pull(1990);
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 1990u * 2);
  // The write cursor leads the play cursor by 441 frames and wraps at the 2000-frame end: 1990 +
  // 441 - 2000 = 431 frames, 862 bytes.
  EXPECT_EQ(write, (1990u + 441 - 2000) * 2);
}

TEST_F(SoundMixerTest, DuplicateSharesBytesButNotCursorOrControls) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 100; ++i) samples.push_back(static_cast<int16_t>(i * 5));
  IDirectSoundBuffer* original = MakeBuffer16(44100, 1, samples);
  ASSERT_EQ(original->SetVolume(-1000), DS_OK);
  ASSERT_EQ(original->Play(0, 0, 0), DS_OK);
  Pull(50);

  IDirectSoundBuffer* duplicate = nullptr;
  // The duplicate starts stopped at byte 0 but copies the original's volume.
  ASSERT_EQ(device_->DuplicateSoundBuffer(original, &duplicate), DS_OK);
  buffers_.push_back(duplicate);
  EXPECT_EQ(Status(duplicate), 0u);
  EXPECT_EQ(PlayCursor(duplicate), 0u);
  LONG volume = 0;
  ASSERT_EQ(duplicate->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, -1000);

  // Bytes written through the original play in the duplicate.
  Write(original, 0, {0x10, 0x27});
  // Bytes 0x10,0x27 are 10000 little-endian, written at byte 0 through the original. The
  // duplicate, set back to full volume, plays them from its own first frame.
  ASSERT_EQ(original->Stop(), DS_OK);
  ASSERT_EQ(duplicate->SetVolume(0), DS_OK);
  ASSERT_EQ(duplicate->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Pull(1)[0].left, 10000);
  LONG original_volume = 0;
  ASSERT_EQ(original->GetVolume(&original_volume), DS_OK);
  EXPECT_EQ(original_volume, -1000);
  EXPECT_EQ(PlayCursor(original), 100u);

  // Both play at once from their own cursors; the duplicate outlives the original.
  ASSERT_EQ(original->Play(0, 0, 0), DS_OK);
  // The original resumes at frame 50, where 250 × 0.316228 rounds to 79, and the duplicate's frame
  // 1 adds 5.
  EXPECT_EQ(Pull(1)[0].left, 5 + std::lround(250 * 0.316228));
  original->Release();
  buffers_.erase(buffers_.begin());
  // With the original released, only the duplicate's frame 2, which is 10, is heard.
  EXPECT_EQ(Pull(1)[0].left, 10);
}

TEST_F(SoundMixerTest, MuteSilencesOutputWhileBuffersAdvance) {
  IDirectSoundBuffer* buffer = MakeConstant16(44100, 3000, 100);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  platform::dsound::SetMuted(true);
  const std::vector<Frame> muted = Pull(30);
  platform::dsound::SetMuted(false);
  for (const Frame& frame : muted) {
    ASSERT_EQ(frame.left, 0);
    ASSERT_EQ(frame.right, 0);
  }
  // While muted the buffer still moves on: 30 frames are 60 bytes, and it plays 3000 again once
  // unmuted.
  EXPECT_EQ(PlayCursor(buffer), 60u);
  EXPECT_EQ(Pull(1)[0].left, 3000);
}

TEST_F(SoundMixerTest, GlobalFocusBuffersStayAudibleWhileMuted) {
  IDirectSoundBuffer* focused = MakeConstant16(44100, 3000, 100);
  IDirectSoundBuffer* global =
      MakeBuffer(MakePcmFormat(44100, 1, 16), std::vector<uint8_t>(200, 0x01), kControlFlags | DSBCAPS_GLOBALFOCUS);
  ASSERT_EQ(focused->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(global->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  platform::dsound::SetMuted(true);
  const Frame frame = Pull(2)[1];
  platform::dsound::SetMuted(false);
  EXPECT_EQ(frame.left, 0x0101);
  EXPECT_EQ(Pull(1)[0].left, 3000 + 0x0101);
}

}  // namespace
