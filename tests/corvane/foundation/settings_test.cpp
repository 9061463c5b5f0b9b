/*
 * Tests the settings classes, which read and write an .ini file named after the running program,
 * in a temporary current folder. VIDEO_SETTINGS loads its section when it is built and writes it
 * back when it is destroyed. It keeps lines and sections it does not own, matches section names
 * without regard to case, and fills in missing keys. Text that is unreadable or out of range reads
 * as the default and is written back at once, while the object still lives.
 */
#include "corvane/foundation/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"

namespace {

const char kSection[] = "Video Card (Adapter 0)";

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is entered first because the settings file lies in the current folder. The
    // program's base name plus .ini is the file these tests read and write.
    folder.Enter();
    char name[kPathSize];
    SplitPath(ProgramFileName(), nullptr, nullptr, name, nullptr);
    file = std::string(name) + ".ini";
  }
  TEMP_FOLDER folder;
  std::string file;  // the settings file as it lies in the current folder
};

TEST_F(SettingsTest, FileIsNamedAfterTheProgramInTheCurrentFolder) {
  GRAPHICS_SETTINGS graphics;
  EXPECT_EQ(std::string(graphics.file_name), ".\\" + file);
  EXPECT_STREQ(graphics.section, "Graphics");
  SYSTEM_SETTINGS system;
  EXPECT_STREQ(system.section, "System");
  struct OTHER : INI_FILE {
    // Only the stem of a given path is kept, so C:\Games\Other.cfg becomes .\Other.ini, losing
    // both folder and extension.
    OTHER() : INI_FILE("S", "C:\\Games\\Other.cfg") {}
    void Load() override {}
    void Save() override {}
  } other;
  EXPECT_STREQ(other.file_name, ".\\Other.ini");
}

TEST_F(SettingsTest, DefaultsAreReadAndWrittenToANewFile) {
  {
    // With no file present, every field reads as its default.
    VIDEO_SETTINGS settings(kSection);
    EXPECT_FALSE(settings.active);
    EXPECT_TRUE(settings.full_screen);
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.height, 600);
    EXPECT_EQ(settings.bits_per_pixel, 16);
    EXPECT_FALSE(settings.anti_alias);
    EXPECT_FALSE(settings.force_software_tnl);
    EXPECT_EQ(settings.gamma, 1.0f);
    EXPECT_TRUE(settings.shadows_on);
    EXPECT_EQ(settings.lock_window_frame_rate, 0.0f);
  }
  {
    // Building and destroying these two adds nothing to the file, so only the video section
    // appears below.
    GRAPHICS_SETTINGS graphics;
    SYSTEM_SETTINGS system;
  }
  // Keys are written in the class's own order, not in the order the fields were checked above.
  EXPECT_EQ(folder.ReadText(file),
            "[Video Card (Adapter 0)]\n"
            "Active=0\n"
            "Width=800\n"
            "Height=600\n"
            "BitsPerPixel=16\n"
            "FullScreen=1\n"
            "ForceSoftwareTNL=0\n"
            "Gamma=1.000000\n"
            "ShadowsOn=1\n"
            "AntiAlias=0\n"
            "LockWindowFrameRate=0.000000\n");
}

TEST_F(SettingsTest, ValuesRoundTripAndOtherLinesSurvive) {
  // The section name matches despite its case, spaces around = are accepted, and the unknown key
  // Colour survives. FullScreen=2 reads as true and is written back as 1. Missing keys are added
  // at the end of their section, before the next one, with the file's CRLF line endings.
  folder.WriteText(file,
                   "; written by hand\r\n"
                   "[video card (adapter 0)]\r\n"
                   "FullScreen=2\r\n"
                   "Gamma = 1.5\r\n"
                   "Width=1024\r\n"
                   "Colour=blue\r\n"
                   "[Video Card (Adapter 1)]\r\n"
                   "Active=1\r\n");
  {
    VIDEO_SETTINGS settings(kSection);
    EXPECT_TRUE(settings.full_screen);
    EXPECT_EQ(settings.gamma, 1.5f);
    EXPECT_EQ(settings.width, 1024);
    settings.lock_window_frame_rate = 25.0f;
  }
  EXPECT_EQ(folder.ReadText(file),
            "; written by hand\r\n"
            "[video card (adapter 0)]\r\n"
            "FullScreen=1\r\n"
            "Gamma=1.500000\r\n"
            "Width=1024\r\n"
            "Colour=blue\r\n"
            "Active=0\r\n"
            "Height=600\r\n"
            "BitsPerPixel=16\r\n"
            "ForceSoftwareTNL=0\r\n"
            "ShadowsOn=1\r\n"
            "AntiAlias=0\r\n"
            "LockWindowFrameRate=25.000000\r\n"
            "[Video Card (Adapter 1)]\r\n"
            "Active=1\r\n");
}

TEST_F(SettingsTest, FloatsThatAreNotNumbersKeepTheDefault) {
  struct Case {
    const char* text;
    float expected;
  };
  // Gamma defaults to 1. Any text that is not a finite float keeps that default, including the
  // overflowing 1e40 and an empty value. A number followed by other text keeps its leading number,
  // so 2.25xyz reads as 2.25.
  const Case cases[] = {{"nan", 1.0f}, {"inf", 1.0f}, {"-INFINITY", 1.0f}, {"1e40", 1.0f},
                        {"abc", 1.0f}, {"", 1.0f},    {"2.25xyz", 2.25f}};
  for (const Case& c : cases) {
    folder.WriteText(file, std::string("[") + kSection + "]\nGamma=" + c.text + "\n");
    VIDEO_SETTINGS settings(kSection);
    EXPECT_EQ(settings.gamma, c.expected) << c.text;
  }
}

// Each numeric setting at and beyond the ends of the range its user needs:
// a value outside it reads as the default, and the section is written back
// at once, while the settings object still lives.
TEST_F(SettingsTest, ValuesOutsideTheirRangeReadAsTheDefaultAndAreWrittenBackAtOnce) {
  struct Case {
    const char* key;
    const char* text;
    float expected;
    bool written_back;
  };
  // The edges shown: BitsPerPixel keeps 8 and 32 but not 7 or 33. Gamma keeps any finite float.
  // LockWindowFrameRate keeps 0, 1 and 1000 but not 0.5 or 1000.5. 99999999999 does not fit an int
  // and reads as the default.
  const Case cases[] = {
      {"BitsPerPixel", "2147483647", 16, true},    {"BitsPerPixel", "99999999999", 16, true},
      {"BitsPerPixel", "-2147483648", 16, true},   {"BitsPerPixel", "0", 16, true},
      {"BitsPerPixel", "7", 16, true},             {"BitsPerPixel", "8", 8, false},
      {"BitsPerPixel", "32", 32, false},           {"BitsPerPixel", "33", 16, true},
      // Nothing uses Gamma: every finite number is the player's to keep.
      {"Gamma", "0", 0, false},                    {"Gamma", "-1", -1, false},
      {"Gamma", "0.1", 0.1f, false},               {"Gamma", "10.5", 10.5f, false},
      {"Gamma", "3.4e38", 3.4e38f, false},         {"Gamma", "-3.4e38", -3.4e38f, false},
      {"Gamma", "1e-30", 1e-30f, false},           {"Gamma", "abc", 1, true},
      {"Gamma", "inf", 1, true},                   {"Gamma", "-inf", 1, true},
      {"Gamma", "nan", 1, true},                   {"Gamma", "1e40", 1, true},
      {"LockWindowFrameRate", "0", 0, false},      {"LockWindowFrameRate", "-25", 0, true},
      {"LockWindowFrameRate", "1e-30", 0, true},   {"LockWindowFrameRate", "0.5", 0, true},
      {"LockWindowFrameRate", "1", 1, false},      {"LockWindowFrameRate", "1000", 1000, false},
      {"LockWindowFrameRate", "1000.5", 0, true},  {"LockWindowFrameRate", "3.4e38", 0, true},
      {"LockWindowFrameRate", "inf", 0, true},
  };
  for (const Case& c : cases) {
    const std::string line = std::string(c.key) + "=" + c.text;
    SCOPED_TRACE(line);
    const std::string text = std::string("[") + kSection + "]\n" + line + "\n";
    folder.WriteText(file, text);
    VIDEO_SETTINGS settings(kSection);
    // The field named by the key is picked, with bits per pixel widened to float so that one
    // comparison serves all three keys.
    const float read = std::string(c.key) == "BitsPerPixel" ? float(settings.bits_per_pixel)
                       : std::string(c.key) == "Gamma"      ? settings.gamma
                                                            : settings.lock_window_frame_rate;
    EXPECT_FLOAT_EQ(read, c.expected);
    const std::string written = folder.ReadText(file);
    if (c.written_back) {
      // A rewritten file no longer holds the bad line and has the rest of the section filled in,
      // such as the default Width.
      EXPECT_EQ(written.find(line + "\n"), std::string::npos) << written;
      EXPECT_NE(written.find("Width=800\n"), std::string::npos) << written;
    } else {
      // An accepted value leaves the file exactly as it was written.
      EXPECT_EQ(written, text);
    }
  }
}

}  // namespace
