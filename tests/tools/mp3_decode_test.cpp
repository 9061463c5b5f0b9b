// The mp3_decode program, run as a user runs it: its .wav holds what the
// engine's decoder gives, under a header that counts it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/corvane/audio/mp3_test_files.h"
#include "tests/support/byte_writer.h"

namespace {

// Reads in 64 KiB chunks until fread returns 0. A missing file gives an empty vector, which then
// fails the size assertion.
std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

// Runs the program; its exit status, or -1 when it did not exit.
int RunDecoder(const std::string& input, const std::string& output) {
  // The paths are quoted so that spaces in them reach the program as single arguments. The
  // program's output is discarded.
  const std::string command =
      std::string("'") + MP3_DECODE_PROGRAM + "' '" + input + "' '" + output + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // std::system returns a wait status. A program killed by a signal reports -1 rather than an exit
  // code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Mp3DecodeProgram : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array. Each test gets
  // a fresh folder.
  void SetUp() override {
    char folder[] = "/tmp/mp3_decode_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  std::string folder_;
};

TEST_F(Mp3DecodeProgram, WavHoldsTheDecodersOutput) {
  // Stereo and mono, and a stream whose channel mode changes on the way.
  for (const char* name : {"joint44100.mp3", "mono8000.mp3", "switch22050.mp3"}) {
    SCOPED_TRACE(name);
    const std::string wav = folder_ + "/out.wav";
    // The expected samples come from decoding the same fixture's bytes in-process.
    ASSERT_EQ(RunDecoder(Mp3FixturePath(name), wav), 0);
    const DECODED_MP3 expected = DecodeMp3Bytes(ReadMp3Fixture(name));
    const std::vector<uint8_t> file = ReadWhole(wav);
    // Holds the 44-byte WAV header followed by exactly the decoded bytes.
    ASSERT_EQ(file.size(), 44u + expected.bytes);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    // The RIFF size excludes the first 8 bytes: 36 header bytes plus the data.
    EXPECT_EQ(U32At(file, 4), 36u + expected.bytes);
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(U32At(file, 16), 16u);
    EXPECT_EQ(U16At(file, 20), 1u);
    EXPECT_EQ(U16At(file, 22), expected.channels);
    EXPECT_EQ(U32At(file, 24), uint32_t(expected.rate));
    // 16-bit samples, so 44100 Hz stereo gives 44100 x 2 x 2 = 176400 bytes a second, with a block
    // align of 4.
    EXPECT_EQ(U32At(file, 28), uint32_t(expected.rate) * 2 * expected.channels);
    EXPECT_EQ(U16At(file, 32), 2 * expected.channels);
    EXPECT_EQ(U16At(file, 34), 16u);
    EXPECT_EQ(std::memcmp(file.data() + 36, "data", 4), 0);
    EXPECT_EQ(U32At(file, 40), expected.bytes);
    EXPECT_EQ(std::memcmp(file.data() + 44, expected.samples.data(), expected.bytes), 0);
  }
}

TEST_F(Mp3DecodeProgram, InputThatCannotBeDecodedFailsAndLeavesNoOutput) {
  const std::string notMp3 = folder_ + "/not.mp3";
  FILE* file = std::fopen(notMp3.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("no frames in here, only words", file);
  std::fclose(file);
  const std::string empty = folder_ + "/empty.mp3";
  std::fclose(std::fopen(empty.c_str(), "wb"));
  for (const std::string& input : {notMp3, empty, folder_ + "/missing.mp3"}) {
    SCOPED_TRACE(input);
    const std::string wav = folder_ + "/out.wav";
    // Each bad input must exit with 1 and leave no out.wav. Because the path is the same on each
    // pass, a file left by an earlier input would also fail this check.
    EXPECT_EQ(RunDecoder(input, wav), 1);
    EXPECT_NE(access(wav.c_str(), F_OK), 0);
  }
  // Output into a folder that does not exist must also exit with 1.
  EXPECT_EQ(RunDecoder(Mp3FixturePath("joint44100.mp3"), folder_ + "/no/such/folder/out.wav"), 1);
}

}  // namespace
