// The engine's system and graphics start-up and shut-down, on the recording
// fake device.
#include "corvane/render/engine_startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/foundation/file_system.h"
#include "corvane/foundation/window.h"
#include "corvane/render/video_card.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fatal.h"

namespace {

// Each case pairs a version value with the three flags ClassifyOperatingSystem is expected to set;
// the NT 3 and NT 4 cases set only the NT flag, and CheckOperatingSystem still rejects them.
TEST(OperatingSystem, OnlyThe95FamilyAnd2000OrLaterAreSupported) {
  struct Case {
    const char* name;
    DWORD version;
    uint8_t windows95, nt, windows2000;
  };
  const Case cases[] = {
      {"Windows 98", 0xC0000A04u, 1, 0, 0},   {"Windows 95", 0xC3B60004u, 1, 0, 0},
      {"16-bit host", 0x80000003u, 0, 0, 0},  {"Windows NT 4", 0x05650004u, 0, 1, 0},
      {"Windows NT 3", 0x04210003u, 0, 1, 0}, {"Windows 2000", 0x08930005u, 0, 0, 1},
      {"Windows XP", 0x0A280105u, 0, 0, 1},   {"later", 0x4563000Au, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ClassifyOperatingSystem reports through the globals OsWindows95, OsWindowsNT and
    // OsWindows2000, so they are read straight after each call.
    ClassifyOperatingSystem(c.version);
    EXPECT_EQ(OsWindows95, c.windows95);
    EXPECT_EQ(OsWindowsNT, c.nt);
    EXPECT_EQ(OsWindows2000, c.windows2000);
    // FatalMessage yields "<returned>" when the call comes back normally, otherwise the fatal
    // text, so one comparison covers both outcomes.
    const std::string outcome = FatalMessage([&] { CheckOperatingSystem(c.version); });
    EXPECT_EQ(outcome, c.windows95 || c.windows2000 ? "<returned>" : "Unsupported Operating System Encountered\n");
  }
}

// FAKE_GRAPHICS is used only for its folder, and SystemInit runs against the real host; the test
// expects that host to classify as 2000 or later.
TEST(SystemStartup, SetsUpSettingsSectionsSearchPathAndSaveDefaults) {
  FAKE_GRAPHICS graphics;  // only for its temporary current folder
  SystemInit();
  EXPECT_NE(ModuleHandle, nullptr);
  EXPECT_EQ(OsWindows2000, 1);
  ASSERT_NE(GraphicsSettings, nullptr);
  ASSERT_NE(SystemSettings, nullptr);
  EXPECT_STREQ(GraphicsSettings->section, "Graphics");
  EXPECT_STREQ(SystemSettings->section, "System");
  GRAPHICS_SETTINGS* graphics_settings = GraphicsSettings;
  // A second SystemInit must keep the existing sections, so the pointer taken before it is
  // compared after it.
  SystemInit();  // the sections are made once
  EXPECT_EQ(GraphicsSettings, graphics_settings);
  // The file is written in capitals and opened in lower case, so the lookup through the search
  // path must not depend on case.
  graphics.folder.WriteText("FOUND.TXT", "x");
  FILE_HANDLE* file = FileSystem().Open("found.txt", 1);
  EXPECT_NE(file, nullptr);
  FileSystem().Close(file);
  // Shutdown frees both sections and clears their pointers; writing no settings file shows neither
  // section had anything to save.
  SystemShutdown();
  EXPECT_EQ(GraphicsSettings, nullptr);
  EXPECT_EQ(SystemSettings, nullptr);
  EXPECT_FALSE(graphics.folder.Has(graphics.SettingsFileName()));  // the two sections write nothing
}

// Builds the fake device with a given number of identical fake adapters, one by default.
class GraphicsStartupTest : public ::testing::Test {
 protected:
  explicit GraphicsStartupTest(int adapters = 1)
      : graphics_(std::vector<d3d8::AdapterConfig>(adapters, d3d8::FakeAdapter())) {}
  FAKE_GRAPHICS graphics_;
};

// Five adapters, one more than the slots the start-up fills, so a card past the fourth can be
// shown to be ignored.
class FiveAdapterStartupTest : public GraphicsStartupTest {
 protected:
  FiveAdapterStartupTest() : GraphicsStartupTest(5) {}
};

// With no settings file, Start opens adapter 0. Shutdown clears the card, the window and the
// interface, then writes adapter 0's section first in the file, marked active.
TEST_F(GraphicsStartupTest, WithNoActiveSectionTheFirstAdapterIsUsedAndMarked) {
  graphics_.Start();
  ASSERT_NE(VideoCards[0], nullptr);
  EXPECT_NE(VideoCards[0]->device, nullptr);
  EXPECT_NE(AppWindow, nullptr);
  EXPECT_NE(Direct3DInterface, nullptr);
  GraphicsShutdown();
  EXPECT_EQ(VideoCards[0], nullptr);
  EXPECT_EQ(AppWindow, nullptr);
  EXPECT_EQ(Direct3DInterface, nullptr);
  const std::string text = graphics_.ReadSettings();
  EXPECT_EQ(text.find("[Video Card (Adapter 0)]\nActive=1\n"), 0u) << text;
}

TEST_F(FiveAdapterStartupTest, EveryActiveCardOfTheFirstFourIsOpenedAndTheOthersDeleted) {
  // Adapter 0 is active, 1 is inactive, 2 is active, 3 has no section, and 4 is active but lies
  // past the slots considered.
  graphics_.WriteSettings(FAKE_GRAPHICS::CardSection(0, "Active=1\nFullScreen=0\n") +
                          FAKE_GRAPHICS::CardSection(1, "Active=0\nWidth=1024\n") +
                          FAKE_GRAPHICS::CardSection(2, "Active=1\n") + FAKE_GRAPHICS::CardSection(4, "Active=1\n"));
  graphics_.Start();
  ASSERT_NE(VideoCards[0], nullptr);
  EXPECT_NE(VideoCards[0]->device, nullptr);
  EXPECT_EQ(VideoCards[1], nullptr);
  ASSERT_NE(VideoCards[2], nullptr);
  EXPECT_NE(VideoCards[2]->device, nullptr);
  EXPECT_EQ(VideoCards[3], nullptr);
  // The deleted cards wrote their sections back at once, with all their keys.
  const std::string text = graphics_.ReadSettings();
  EXPECT_NE(text.find("[Video Card (Adapter 1)]\nActive=0\nWidth=1024\nHeight=600\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Video Card (Adapter 3)]\nActive=0\n"), std::string::npos) << text;
  // The fifth adapter is never considered: its section is left as it was.
  EXPECT_NE(text.find("[Video Card (Adapter 4)]\nActive=1\n["), std::string::npos) << text;
}

// Slots are indexed by adapter, so a lone active adapter 2 leaves slot 0 null, and FirstVideoCard
// must skip it.
TEST_F(FiveAdapterStartupTest, OnlyALaterAdapterActiveLeavesSlotZeroEmpty) {
  graphics_.WriteSettings(FAKE_GRAPHICS::CardSection(2, "Active=1\nFullScreen=0\n"));
  graphics_.Start();
  EXPECT_EQ(VideoCards[0], nullptr);
  EXPECT_EQ(FirstVideoCard(), VideoCards[2]);
  ASSERT_NE(VideoCards[2], nullptr);
  EXPECT_EQ(VideoCards[2]->adapter, 2);
}

// Each fatal start is followed by a shutdown, which must cope with a half-built state.
TEST(GraphicsStartupFailure, MissingDirect3DOrAdaptersIsFatalAndShutDownIsSafe) {
  {
    FAKE_GRAPHICS graphics;
    // The override makes interface creation return null, the first failure GraphicsInit can meet.
    d3d8::SetDirect3DCreate8Override([](UINT) -> IDirect3D8* { return nullptr; });
    EXPECT_FATAL(GraphicsInit(), "Unable to create Direct3D interface");
    GraphicsShutdown();
  }
  {
    // An empty adapter list lets the interface be created but leaves no card to open; shutdown
    // must still release the interface and window.
    FAKE_GRAPHICS graphics(std::vector<d3d8::AdapterConfig>{});
    EXPECT_FATAL(GraphicsInit(), "Unable to find a display adapter");
    GraphicsShutdown();
    EXPECT_EQ(Direct3DInterface, nullptr);
    EXPECT_EQ(AppWindow, nullptr);
  }
}

TEST(MovieList, ReleaseDeletesEveryMovieFromTheLast) {
  // Static so the local class's destructor can reach it, since a local class cannot capture.
  static std::vector<int> deleted;
  struct COUNTED_MOVIE : MOVIE {
    explicit COUNTED_MOVIE(int n) : number(n) {}
    ~COUNTED_MOVIE() override { deleted.push_back(number); }
    int number;
  };
  deleted.clear();  // a repeated run starts from an empty record
  // The list keeps a default name, "NO NAME", when none has been given.
  EXPECT_STREQ(Movies.movies.name, "NO NAME");
  // Add returns a pointer to a new slot, which is filled with movies numbered 0, 1 and 2.
  for (int i = 0; i < 3; ++i) *Movies.movies.Add() = new COUNTED_MOVIE(i);
  ReleaseMovies();
  EXPECT_EQ(deleted, (std::vector<int>{2, 1, 0}));
  // Besides deleting in reverse order of adding, ReleaseMovies empties the list.
  EXPECT_EQ(Movies.movies.Count(), 0);
}

}  // namespace
