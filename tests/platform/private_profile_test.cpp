/*
 * Checks the INI-file calls against files written into a temporary folder. Reads match section,
 * key and file names whatever their case, trim blanks around keys, values and bracketed section
 * names, take the leading integer of a value, and give the default for anything missing. Writes
 * create the file when needed, replace a key's line where it stands, append a new key after its
 * section's last key and a new section at the end, and leave every other line as it was.
 */
#include "platform/win32/private_profile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"

namespace {

class PrivateProfileTest : public ::testing::Test {
 protected:
  // Each test has its own TEMP_FOLDER, entered before the test body writes or reads any file by
  // bare name.
  void SetUp() override { folder.Enter(); }
  TEMP_FOLDER folder;
};

TEST_F(PrivateProfileTest, ReadsSectionsAndKeysIgnoringCase) {
  folder.WriteText("Game.ini",
                   "; settings\r\n"
                   "[Video Card (Adapter 0)]\r\n"
                   "  width = 1024 \r\n"
                   "Gamma=1.5\r\n"
                   "Word=abc\r\n"
                   "Negative=-12x\r\n"
                   "Plus=+7\r\n"
                   ";Height=5\r\n"
                   "[Other]\r\n"
                   "Width=7\r\n");
  struct Case {
    const char* section;
    const char* key;
    int expected;
  };
  const Case cases[] = {
      {"video card (adapter 0)", "WIDTH", 1024},
      {"Video Card (Adapter 0)", "Word", 0},
      {"Video Card (Adapter 0)", "Negative", -12},
      {"Video Card (Adapter 0)", "Plus", 7},
      {"Video Card (Adapter 0)", "Height", 99},  // commented out
      {"Video Card (Adapter 1)", "Width", 99},
      {"OTHER", "width", 7},
  };
  for (const Case& c : cases) {
    // A value with no leading number reads 0 rather than the default ("abc"), trailing characters
    // after the digits are dropped ("-12x" gives -12), a leading plus is accepted, and a
    // commented-out key or missing section gives the default 99.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt(c.section, c.key, 99, "Game.ini")), c.expected)
        << c.section << " / " << c.key;
  }
  // A file that does not exist also gives the default.
  EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("Other", "Width", 99, "Missing.ini")), 99);

  char text[16];
  // The return counts the characters copied without the terminator: "1.5" gives 3.
  EXPECT_EQ(GetPrivateProfileString("VIDEO CARD (ADAPTER 0)", "gamma", "x", text, sizeof(text), "GAME.INI"), 3u);
  EXPECT_STREQ(text, "1.5");
  // A missing key copies the default, "1.000000", and returns its 8 characters.
  EXPECT_EQ(GetPrivateProfileString("Other", "Missing", "1.000000", text, sizeof(text), "Game.ini"), 8u);
  EXPECT_STREQ(text, "1.000000");
  // With room for 4 bytes, only 3 characters fit beside the terminator, so the default is cut to
  // "1.0" and 3 is returned.
  EXPECT_EQ(GetPrivateProfileString("Other", "Missing", "1.000000", text, 4, "Game.ini"), 3u);
  EXPECT_STREQ(text, "1.0");
}

TEST_F(PrivateProfileTest, WritesCreateTheFileInOrder) {
  EXPECT_TRUE(WritePrivateProfileString("First", "A", "1", "New.ini"));
  EXPECT_TRUE(WritePrivateProfileString("First", "B", "2", "New.ini"));
  EXPECT_TRUE(WritePrivateProfileString("Second", "C", "3", "New.ini"));
  // Writing "first"/"a" replaces A's line where it stands, before B, and the key takes the
  // spelling of this write while the header keeps "[First]". A new file gets "\n" line ends.
  EXPECT_TRUE(WritePrivateProfileString("first", "a", "10", "New.ini"));
  EXPECT_EQ(folder.ReadText("New.ini"), "[First]\na=10\nB=2\n[Second]\nC=3\n");
}

TEST_F(PrivateProfileTest, WritesKeepEveryOtherLine) {
  folder.WriteText("Keep.ini",
                   "; top comment\r\n"
                   "[One]\r\n"
                   "Unknown = kept \r\n"
                   "Value=old\r\n"
                   "\r\n"
                   "[Two]\r\n"
                   "X=1\r\n");
  // The replaced line takes the written key's spelling and the file's "\r\n" ends. "Added" goes
  // right after the last key of [One], before the blank line, and [Three] goes at the end of the
  // file.
  EXPECT_TRUE(WritePrivateProfileString("ONE", "value", "new", "keep.ini"));
  EXPECT_TRUE(WritePrivateProfileString("One", "Added", "5", "Keep.ini"));
  EXPECT_TRUE(WritePrivateProfileString("Three", "Y", "2", "Keep.ini"));
  EXPECT_EQ(folder.ReadText("Keep.ini"),
            "; top comment\r\n"
            "[One]\r\n"
            "Unknown = kept \r\n"
            "value=new\r\n"
            "Added=5\r\n"
            "\r\n"
            "[Two]\r\n"
            "X=1\r\n"
            "[Three]\r\n"
            "Y=2\r\n");
  // No temporary file named after the target is left behind once the writes return.
  EXPECT_FALSE(folder.Has("Keep.ini.tmp"));
}

// Section names with blanks around them, inside or outside the brackets,
// name the same section for reads and for writes.
TEST_F(PrivateProfileTest, SectionNamesWithBlanksAroundThem) {
  folder.WriteText("Blank.ini",
                   "[ Video Card (Adapter 0) ]\n"
                   "Width=1024\n"
                   "  [\tOther]  \n"
                   "Width=7\n");
  EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("Video Card (Adapter 0)", "Width", 99, "Blank.ini")), 1024);
  EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("Other", "Width", 99, "Blank.ini")), 7);
  // The padded headers, one with a tab inside its brackets and spaces outside, are found by their
  // trimmed names. So Width is replaced under the first header, Height follows Other's last key,
  // and both header lines stay exactly as written.
  EXPECT_TRUE(WritePrivateProfileString("Video Card (Adapter 0)", "Width", "640", "Blank.ini"));
  EXPECT_TRUE(WritePrivateProfileString("Other", "Height", "5", "Blank.ini"));
  EXPECT_EQ(folder.ReadText("Blank.ini"),
            "[ Video Card (Adapter 0) ]\n"
            "Width=640\n"
            "  [\tOther]  \n"
            "Width=7\n"
            "Height=5\n");
}

// Integers beyond 32 bits saturate at the largest magnitude instead of
// wrapping round to another value.
TEST_F(PrivateProfileTest, IntegersBeyondTheirRangeSaturate) {
  // "OneMore" is one past 2147483647 and "Wrapping" is 4294967297, which would wrap to 1 in 32
  // bits. Positive values clamp to 2147483647 and negative ones to -2147483647, not to
  // -2147483648.
  folder.WriteText("Range.ini",
                   "[S]\n"
                   "Largest=2147483647\n"
                   "OneMore=2147483648\n"
                   "Huge=99999999999999999999999\n"
                   "Wrapping=4294967297\n"
                   "NegativeHuge=-99999999999\n"
                   "Smallest=-2147483647\n");
  struct Case {
    const char* key;
    int32_t expected;
  } cases[] = {
      {"Largest", 2147483647},     {"OneMore", 2147483647},       {"Huge", 2147483647},
      {"Wrapping", 2147483647},    {"NegativeHuge", -2147483647}, {"Smallest", -2147483647},
  };
  // The result is read as int32_t so the negative cases compare as signed numbers.
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int32_t>(GetPrivateProfileInt("S", c.key, 99, "Range.ini")), c.expected) << c.key;
  }
}

TEST_F(PrivateProfileTest, WriteIntoAMissingFolderFails) {
  // A path into a folder that does not exist makes the write fail rather than create the folder.
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", "NoFolder\\Game.ini"));
}

}  // namespace
