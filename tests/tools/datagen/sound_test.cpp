// The generated sounds load through the engine's sample banks in the order the
// game and the menus load them, as mono 16-bit PCM; the race music streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/audio/streamed_sample.h"
#include "tests/support/sound_test_fixture.h"
#include "tests/tools/datagen/generated_set.h"

namespace {

// Bank indices follow this list: the test below checks sample i against the name at index i, so
// entries must keep their order and count (32).
const char* const kGameSounds[32] = {
    "Audio\\Char\\idle.sdp",       "Audio\\Char\\push_SB.sdp",     "Audio\\Char\\push_ski.sdp",  "Audio\\Char\\stop.sdp",
    "Audio\\Char\\air.sdp",        "Audio\\Char\\jump.sdp",        "Audio\\Char\\edge.sdp",      "Audio\\Char\\celb.sdp",
    "Audio\\Char\\hit.sdp",        "Audio\\Char\\hit2.sdp",        "Audio\\Char\\hit3.sdp",      "Audio\\Char\\hitpole.sdp",
    "Audio\\Char\\boost.sdp",      "Audio\\Surface\\ramp.sdp",     "Audio\\Gates\\start.sdp",    "Audio\\Gates\\finish.sdp",
    "Audio\\Gates\\gatemiss.sdp",  "Audio\\Gates\\gatemade.sdp",   "Audio\\Pickups\\pick_up.sdp", "Audio\\Pickups\\token.sdp",
    "Audio\\Pickups\\token5.sdp",  "Audio\\Inter\\cheer.sdp",      "Audio\\Inter\\boo.sdp",      "Audio\\Inter\\bells.sdp",
    "Audio\\Ambient\\wind.sdp",    "Audio\\Ambient\\flare.sdp",    "Audio\\Ambient\\horn.sdp",   "Audio\\Ambient\\yodel.sdp",
    "Audio\\Ambient\\wolf.sdp",    "Audio\\Ambient\\bell.sdp",     "Audio\\Ambient\\engine.sdp", "Audio\\Ambient\\snow.sdp",
};

// The seven menu effects take indices 0 to 6 and the jingle index 7, in this order.
const char* const kMenuSounds[8] = {
    "Audio\\Menu\\move.sdp", "Audio\\Menu\\select.sdp", "Audio\\Menu\\back.sdp",   "Audio\\Menu\\error.sdp",
    "Audio\\Menu\\course.sdp", "Audio\\Menu\\record.sdp", "Audio\\Menu\\rank.sdp", "Audio\\Jingles\\top3.sdp",
};

class GeneratedSoundTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // Only the Kaltaro set is searched, so every sound here comes from that title's generated
    // files.
    SearchSet(GeneratedSet(TITLE::kKaltaro));
  }

  // Format tag 1 is plain PCM; at 22050 Hz mono with 16 bits a frame is 2 bytes, so one second is
  // 22050 * 2 = 44100 bytes.
  static void ExpectMono16(const SAMPLE& sample, const std::string& name) {
    EXPECT_EQ(sample.format.wFormatTag, 1) << name;
    EXPECT_EQ(sample.format.nChannels, 1) << name;
    EXPECT_EQ(sample.format.wBitsPerSample, 16) << name;
    EXPECT_EQ(sample.format.nSamplesPerSec, 22050u) << name;
    EXPECT_EQ(sample.format.nBlockAlign, 2) << name;
    EXPECT_EQ(sample.format.nAvgBytesPerSec, 44100u) << name;
  }

  // Loudest sample, so a silent file shows up.
  static int Peak(const SAMPLE& sample) {
    int peak = 0;
    const int16_t* pcm = reinterpret_cast<const int16_t*>(sample.data);
    // data_size / 2 counts whole 16-bit samples, dropping any odd trailing byte; casting to int
    // before abs lets -32768 read as 32768 rather than overflow.
    for (uint32_t i = 0; i < sample.data_size / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    return peak;
  }
};

TEST_F(GeneratedSoundTest, TheGameSoundsLoadInTheirListOrder) {
  for (const char* name : kGameSounds) bank.Load(name, false);
  // Buffers are created only after every Load, and Count reflects all queued files.
  bank.CreateBuffers();
  ASSERT_EQ(bank.Count(), 32);
  for (int i = 0; i < 32; ++i) {
    const SAMPLE& sample = *bank.Get(i);
    ExpectMono16(sample, kGameSounds[i]);
    // At 44100 bytes a second, 2000 bytes is about 45 ms and 500000 bytes about 11.3 s.
    EXPECT_GT(sample.data_size, 2000u) << kGameSounds[i];
    EXPECT_LT(sample.data_size, 500000u) << kGameSounds[i] << ": short effects stay short";
    // 8000 is roughly a quarter of the 16-bit full scale of 32767.
    EXPECT_GT(Peak(sample), 8000) << kGameSounds[i];
  }
}

TEST_F(GeneratedSoundTest, TheMenuSoundsAndTheJingleLoad) {
  for (const char* name : kMenuSounds) bank.Load(name, false);
  bank.CreateBuffers();
  ASSERT_EQ(bank.Count(), 8);
  for (int i = 0; i < 8; ++i) {
    ExpectMono16(*bank.Get(i), kMenuSounds[i]);
    EXPECT_GT(Peak(*bank.Get(i)), 8000) << kMenuSounds[i];
  }
}

TEST_F(GeneratedSoundTest, TheRaceMusicStreamsAndLoopsWithoutAGap) {
  bank.Load("Audio\\Music\\race.sdp", true);
  // The same file loaded twice, both streamed, gives two separate bank entries, which the count of
  // 2 confirms; only the first is inspected.
  bank.Load("Audio\\Music\\race.sdp", true);
  bank.CreateBuffers();
  ASSERT_EQ(bank.Count(), 2);
  // The cast relies on a streamed load producing a STREAMED_SAMPLE.
  const auto& music = static_cast<const STREAMED_SAMPLE&>(*bank.Get(0));
  ExpectMono16(music, "race.sdp");
  // Longer than the stream buffer, and a whole number of its halves: the
  // last refill ends exactly at the data's end, so no silence is queued
  // before the start plays again.
  ASSERT_GT(music.buffer_bytes, 0u);
  EXPECT_GT(music.data_size, 10 * music.buffer_bytes);
  // For example, a 8192-byte buffer is refilled 4096 bytes at a time, so the data must be a
  // multiple of 4096 bytes.
  EXPECT_EQ(music.data_size % (music.buffer_bytes / 2), 0u);
}

}  // namespace
