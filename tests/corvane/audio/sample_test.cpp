/*
 * Drives SAMPLE and SAMPLE_BANK through the SoundTest fixture: each test writes SDP, WAV or MP3
 * bytes into the sandbox with WriteFile, loads them by a name whose case may differ, and checks
 * the parsed format, the data block and the buffers recorded by the fake device. Failing loads are
 * run inside FatalMessage, and the exact fatal text is compared, since that text is all a refused
 * file leaves behind. Archive entries are loaded through a mounted .OVK built from the same bytes,
 * because their reads stop short at the end without an error. The static level mappings, playback
 * state and bank indexing are checked alongside.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/audio/sample.h"
#include "corvane/audio/sample_bank.h"
#include "corvane/foundation/file_system.h"
#include "tests/corvane/audio/mp3_test_files.h"
#include "tests/support/archive_writer.h"
#include "tests/support/fatal.h"
#include "tests/support/sound_files.h"
#include "tests/support/sound_test_fixture.h"

// Each halving of the volume costs 1000 in attenuation: 0.5 gives -1000, and 1/32 is five
// halvings, so -5000. Both 0.02 and silence end at the floor of -10000.
TEST(SoundLevels, VolumePanAndFrequencyMappings) {
  struct VolumeCase {
    float volume;
    LONG expected;
  };
  for (const VolumeCase& c : {VolumeCase{1.0f, 0}, VolumeCase{0.5f, -1000}, VolumeCase{1.0f / 32, -5000},
                              VolumeCase{0.02f, -10000}, VolumeCase{0.0f, -10000}}) {
    EXPECT_EQ(SAMPLE::VolumeToAttenuation(c.volume), c.expected) << c.volume;
  }
  struct PanCase {
    float pan;
    LONG expected;
  };
  // A pan of ±0.5 maps to ±1000, the same size as the attenuation for volume 0.5. Full pan gives
  // ±10000, and -3 is held to that same end.
  for (const PanCase& c : {PanCase{0.0f, 0}, PanCase{-0.5f, -1000}, PanCase{0.5f, 1000}, PanCase{-1.0f, -10000},
                           PanCase{1.0f, 10000}, PanCase{-3.0f, -10000}}) {
    EXPECT_EQ(SAMPLE::PanToDirectSound(c.pan), c.expected) << c.pan;
  }
  // The result is the rate times the ratio, held to a range. 22050 × 0.001 is about 22, which
  // rises to 100, and 44100 × 10 = 441000, which falls to 200000.
  EXPECT_EQ(SAMPLE::FrequencyFor(22050, 0.001f), 100u);
  EXPECT_EQ(SAMPLE::FrequencyFor(22050, 1.0f), 22050u);
  EXPECT_EQ(SAMPLE::FrequencyFor(44100, 10.0f), 200000u);
}

using SampleTest = SoundTest;

// Ten data bytes are stored in a block rounded up to 12, a multiple of four. data_offset adds up
// the headers ahead of the data, with the 18-byte format record among them.
TEST_F(SampleTest, SdpDataIsPaddedToFourBytesWithZeros) {
  const std::vector<uint8_t> pcm = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  WriteFile("CLICK.SDP", SdpFile(PcmFormat{}, pcm));
  SAMPLE sample;
  sample.Load("click.SDP", true);  // the extension in capitals loads the same
  EXPECT_EQ(sample.format.nSamplesPerSec, 22050u);
  EXPECT_EQ(sample.format.wBitsPerSample, 16);
  EXPECT_EQ(sample.data_size, 10u);
  EXPECT_EQ(sample.allocated_size, 12u);
  EXPECT_EQ(sample.data_offset, 8u + 8u + 18u + 8u);
  EXPECT_EQ(std::vector<uint8_t>(sample.data, sample.data + 12),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}));

  // The buffer copy takes all 12 allocated bytes, so the two padding zeros go to the device as
  // well.
  sample.CreateBuffer();
  ASSERT_EQ(device.buffers.size(), 1u);
  EXPECT_EQ(device.buffers[0]->flags, 0xE2u);
  EXPECT_EQ(*device.buffers[0]->bytes, std::vector<uint8_t>(sample.data, sample.data + 12));
}

// A 3-byte LIST chunk lies between fmt and data. The loader must skip it together with its pad
// byte, or the data chunk is read at the wrong place.
TEST_F(SampleTest, WavChunksAfterTheFormatAreSkippedAndOddChunksPadded) {
  const Bytes chunks = BYTE_WRITER()
                           .Append(SoundChunk("fmt ", FormatRecord(PcmFormat{1, 2, 44100, 16}, false)))
                           .Append(SoundChunk("LIST", {1, 2, 3}))
                           .U8(0)  // an odd chunk is followed by a pad byte
                           .Append(SoundChunk("data", {9, 8, 7, 6}))
                           .Get();
  WriteFile("MUSIC.WAV", WavFile(chunks));
  SAMPLE sample;
  sample.Load("music.wav", true);
  EXPECT_EQ(sample.format.nChannels, 2);
  EXPECT_EQ(sample.format.nSamplesPerSec, 44100u);
  EXPECT_EQ(sample.format.cbSize, 0);
  EXPECT_EQ(sample.data_size, 4u);
  EXPECT_EQ(std::vector<uint8_t>(sample.data, sample.data + 4), (std::vector<uint8_t>{9, 8, 7, 6}));
}

// Only the last data chunk survives: data_size is 2 and the first byte is the second chunk's.
TEST_F(SampleTest, SecondDataChunkReplacesTheFirst) {
  const Bytes chunks = BYTE_WRITER()
                           .Append(SoundChunk("fmt ", FormatRecord(PcmFormat{})))
                           .Append(SoundChunk("data", {1, 1, 1, 1, 1, 1, 1, 1}))
                           .Append(SoundChunk("data", {2, 2}))
                           .Get();
  WriteFile("TWICE.WAV", WavFile(chunks));
  SAMPLE sample;
  sample.Load("twice.wav", true);  // the first block must not leak
  EXPECT_EQ(sample.data_size, 2u);
  EXPECT_EQ(sample.data[0], 2);
}

// Each case is written to disk and loaded into a fresh SAMPLE. EMPTY.SDP fails inside the disk
// file read before the loader sees a byte, and SOUND.OGG fails on its extension alone.
TEST_F(SampleTest, RefusedFiles) {
  PcmFormat adpcm;
  adpcm.format_tag = 2;
  adpcm.bits_per_sample = 4;

  const Bytes list_first =
      BYTE_WRITER().Append(SoundChunk("LIST", {0, 0, 0, 0})).Append(SoundChunk("fmt ", FormatRecord(PcmFormat{}))).Get();
  const Bytes adpcm_chunks = SoundChunk("fmt ", FormatRecord(adpcm));

  // An entry whose size runs past the bytes the header counts.
  std::vector<uint8_t> overlong = SdpFile(PcmFormat{}, {1, 2, 3, 4});
  overlong[overlong.size() - 8] = 0xFF;

  // A count that covers more than the file holds: the read runs out.
  std::vector<uint8_t> truncated = SdpFile(PcmFormat{}, std::vector<uint8_t>(64, 1));
  // Twenty of the 64 data bytes are cut off while the counts still claim all of them.
  truncated.resize(truncated.size() - 20);


  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  const Case cases[] = {
      {"LISTFIRST.WAV", WavFile(list_first), "Unable to load LISTFIRST.WAV, 'WAVEfmt ' chunk corrupt"},
      {"ADPCM.WAV", WavFile(adpcm_chunks), "SAMPLE::Load, ADPCM.WAV Less than 8 bits per sample"},
      {"ADPCM.SDP", SdpFile(adpcm, {0, 0}), "SAMPLE::Load, ADPCM.SDP Less than 8 bits per sample"},
      {"OVERLONG.SDP", overlong, "SAMPLE::Load, OVERLONG.SDP is possible corrupt"},
      {"TRUNCATED.SDP", truncated, "SAMPLE::Load, TRUNCATED.SDP is possible corrupt"},
      {"BIGHEADER.SDP", SdpFileOf(SoundChunk("SFXH", Bytes(300, 0))), "SAMPLE::Load BIGHEADER.SDP Bad header format"},
      {"EMPTY.SDP", {}, "FILE_HANDLE_DISK::Read, Unable to read file EMPTY.SDP"},
      {"SOUND.OGG", {0}, "SAMPLE::Load(\"SOUND.OGG\") - Unknown file extension"},
  };
  for (const Case& c : cases) {
    WriteFile(c.name, c.bytes);
    SAMPLE sample;
    EXPECT_EQ(FatalMessage([&] { sample.Load(c.name, true); }), c.message) << c.name;
  }
}

// A format the sound device refuses is found when the sample's buffer is
// made, away from the load: the fatal error still names the file, for a
// static and a streamed sample alike.
TEST_F(SampleTest, AFormatTheDeviceRefusesNamesTheFile) {
  PcmFormat floating;
  floating.format_tag = 3;
  floating.bits_per_sample = 32;
  WriteFile("FLOAT.SDP", SdpFile(floating, std::vector<uint8_t>(64, 0)));
  WriteFile("FLOAT.WAV", WavFile(SoundChunk("fmt ", FormatRecord(floating))));
  // Every buffer the fake device creates from here on is refused with this result.
  device.create_result = static_cast<HRESULT>(0x88780064);  // DSERR_BADFORMAT
  const std::string refused = "DSound Error: The specified WAVE format is not supported";
  // Each of the four runs (two file types, static and streamed) uses its own bank and releases it,
  // so no buffer carries into the next run.
  for (const char* name : {"FLOAT.SDP", "FLOAT.WAV"}) {
    for (bool streamed : {false, true}) {
      SAMPLE_BANK samples;
      samples.Load(name, streamed);
      EXPECT_EQ(FatalMessage([&] { samples.CreateBuffers(); }), refused + " (in " + name + ")")
          << name << (streamed ? " streamed" : "");
      samples.Release();
    }
  }
  // Restores the device's normal result before the fixture is torn down.
  device.create_result = DS_OK;
}

// Archive entries come through memory handles, whose reads come back short at
// the end without an error: the loader itself must notice, at once.
TEST_F(SampleTest, ShortFilesInAnArchiveAreRefused) {
  Bytes count_past_the_end = SdpFileOf(SoundChunk("JUNK", {}));
  PatchU32(count_past_the_end, 4, 0xFFFFFFF0u);  // ~500 million empty entries' worth

  // The SMPL entry claims 0x7FFF0000 bytes, and the header count is raised to match, so only the
  // read itself can show that the bytes are missing.
  Bytes huge_data = SdpFileOf(
      BYTE_WRITER().Append(SoundChunk("SFXH", FormatRecord(PcmFormat{}))).Text("SMPL").U32(0x7FFF0000u).Get());
  PatchU32(huge_data, 4, 0x7FFFFFF0u);

  // The data chunk claims 64 bytes, but only 10 follow it.
  Bytes short_data = WavFile(BYTE_WRITER()
                                 .Append(SoundChunk("fmt ", FormatRecord(PcmFormat{})))
                                 .Text("data")
                                 .U32(64)
                                 .Append(Bytes(10, 7))
                                 .Get());
  // The RIFF count is raised to cover the 8-byte fmt header, the 18-byte format record, the data
  // header and the full 64 claimed bytes, so the shortfall shows only when the data is read.
  PatchU32(short_data, 4, 4 + 26 + 8 + 64);

  Bytes cut_format = WavFile(SoundChunk("fmt ", FormatRecord(PcmFormat{})));
  // Six bytes are cut from the end of the format record.
  cut_format.resize(cut_format.size() - 6);

  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"COUNT.SDP", count_past_the_end},
      {"HUGE.SDP", huge_data},
      {"SHORT.WAV", short_data},
      {"CUT.WAV", cut_format},
      {"EMPTY.SDP", {}},
      {"TAGONLY.WAV", BytesOf("RIFF")},
  };
  std::vector<fixtures::ArchiveEntry> entries;
  for (const Case& c : cases) {
    // Each entry is stored with its true byte count, so the memory handle ends exactly where the
    // case's bytes end.
    entries.push_back({c.name, fixtures::StoredBlock(c.bytes), static_cast<uint32_t>(c.bytes.size())});
  }
  WriteFile("SOUNDS.OVK", fixtures::BuildArchive(entries));
  for (const Case& c : cases) {
    // A fatal error closes every file, the archive's included: mount it again.
    FileSystem().RemovePath("sounds.ovk");
    FileSystem().AddPath("sounds.ovk");
    SAMPLE sample;
    EXPECT_EQ(FatalMessage([&] { sample.Load(c.name, true); }),
              "SAMPLE::Load, " + std::string(c.name) + " is possible corrupt");
    // A refused entry must leave no data block behind.
    EXPECT_EQ(sample.data, nullptr) << c.name;
  }
}

// Stop leaves the cursor at 40. Play then rewinds it to 0 and starts without looping.
TEST_F(SampleTest, PlayRewindsAndStopKeepsThePosition) {
  WriteFile("BEEP.SDP", SdpFile(PcmFormat{}, std::vector<uint8_t>(100, 0)));
  SAMPLE sample;
  sample.Load("beep.sdp", true);
  sample.CreateBuffer();
  FakeSoundBuffer* buffer = device.buffers[0];
  sample.Play();
  buffer->play_cursor = 40;
  sample.Stop();
  EXPECT_EQ(buffer->play_cursor, 40u);
  EXPECT_FALSE(sample.IsPlaying());
  sample.Pause();
  EXPECT_TRUE(sample.IsPlaying());  // paused counts as playing
  sample.Play();
  EXPECT_EQ(buffer->play_cursor, 0u);
  EXPECT_FALSE(buffer->looping);
}

// The bank holds one sample, so index 1 and index -1 are both out of range. Release must free
// every buffer the bank created.
TEST_F(SampleTest, BankPlaysByIndexAndRefusesABadIndex) {
  StartWithSample("A.SDP", SdpFile(PcmFormat{}, {0, 0}));
  EXPECT_EQ(bank.Play(0, false, 0), 0);
  EXPECT_FATAL(bank.Play(1, false, 0), "SAMPLE_BANK, Sample 1 out of range (bank holds 1)");
  EXPECT_FATAL(bank.Play(-1, false, 0), "SAMPLE_BANK, Sample -1 out of range (bank holds 1)");
  bank.Release();
  EXPECT_EQ(device.LiveBuffers(), 0);
}

// The file is decoded to 16-bit mono, so nBlockAlign is 2 and nAvgBytesPerSec is 22050 × 2 =
// 44100. The loop loads the file twice to check that the timing file is replaced rather than
// appended.
TEST_F(SampleTest, Mp3IsDecodedWholeAndItsDecodeTimeWritten) {
  WriteFile("SONG.MP3", ReadMp3Fixture("mono22050.mp3"));
  for (int load = 0; load < 2; ++load) {
    SAMPLE sample;
    sample.Load("song.mp3", true);
    EXPECT_EQ(sample.format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(sample.format.nChannels, 1);
    EXPECT_EQ(sample.format.nSamplesPerSec, 22050u);
    EXPECT_EQ(sample.format.wBitsPerSample, 16);
    EXPECT_EQ(sample.format.nBlockAlign, 2);
    EXPECT_EQ(sample.format.nAvgBytesPerSec, 44100u);
    EXPECT_GT(sample.data_size, 0u);
    EXPECT_EQ(sample.allocated_size, sample.data_size);  // not rounded up
    EXPECT_NE(sample.data, nullptr);
  }
  // A second load replaces the file: still exactly one line.
  const std::string line = sandbox.folder.ReadText("TIMER.TXT");  // disk names are upper-cased
  // The text starts with "Time " and its only newline is the last character, so it holds a single
  // line.
  EXPECT_EQ(line.rfind("Time ", 0), 0u) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

// An MP3 load is refused when streaming is asked for. Five hundred bytes of 0x55 hold no frame the
// decoder accepts.
TEST_F(SampleTest, Mp3CannotBeStreamedOrBeSomethingElse) {
  WriteFile("SONG.MP3", ReadMp3Fixture("mono22050.mp3"));
  WriteFile("NOISE.MP3", Bytes(500, 0x55));
  SAMPLE sample;
  EXPECT_FATAL(sample.Load("song.mp3", false), "SAMPLE::LoadMp3, song.mp3 cannot be streamed");
  EXPECT_FATAL(sample.Load("noise.mp3", true), "SAMPLE::LoadMp3, noise.mp3 is not an MP3 file");
}
