// The program entry on the generated data: the room it makes in the handle
// tables at start-up, and how a data file that fails ends the program and
// what the player is told then.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/foundation/file_handle.h"
#include "corvane/foundation/file_system.h"
#include "corvane/render/texture.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/material.h"
#include "corvane/scene/stream.h"
#include "game/game.h"
#include "game/game_sounds.h"
#include "game/menus/main_menus.h"
#include "game/menus/menu.h"
#include "game/menus/menu_text.h"
#include "game/program_entry.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "platform/win32/message_box.h"
#include "tests/support/fake_input.h"
#include "tests/support/menu_script.h"
#include "tests/support/sound_files.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/title_data_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileErrorText =
    "A game file could not be read. Check that the game is installed completely, then press Return to leave.";

class PROGRAM_ENTRY_TEST : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.emplace(FRONT_END_DATA_ROOT, "kaltaro", "program_entry_");
    folder_ = data_->path();
    keyboard_ = input_.AddKeyboard();
  }
  void TearDown() override {
    SetMenuTextCapture(nullptr);
    data_.reset();
    SelectTitle(KaltaroTitle);
  }

  VirtualClockScope clock_;
  FakeInputBackend input_;
  int32_t keyboard_ = 0;
  std::optional<TITLE_DATA_FOLDER> data_;
  fs::path folder_;  // the data folder, current during the test
};

// What the program is doing, seen from the hooks.
struct WATCH {
  std::atomic<int> error_screens{0};  // file-error texts printed
  std::atomic<int> file_names{0};     // the failing file's name printed with them
  int frames = 0;
  bool main_menu = false;
};
WATCH* g_watch = nullptr;
FakeInputBackend* g_input = nullptr;
int32_t g_keyboard = 0;

void CountErrorScreens(const char* text) {
  if (!g_watch) return;
  if (std::strcmp(text, "screens\\menubkg.spr") == 0) ++g_watch->file_names;
  if (std::strcmp(text, kFileErrorText) != 0) return;
  // Return is pressed once the screen has been up for a few frames.
  if (++g_watch->error_screens == 3) g_input->device(g_keyboard).keys[DIK_RETURN] = 0x80;
}

// The message boxes the program asked for, in place of the screen.
struct SHOWN_BOX {
  std::string text, caption;
};
std::vector<SHOWN_BOX>* g_boxes = nullptr;
int32_t RecordBox(const char* text, const char* caption) {
  if (g_boxes) g_boxes->push_back({text, caption});
  return IDOK;
}

// Sees the boxes and the standard error output of one program run.
class FATAL_REPORT_CAPTURE {
 public:
  FATAL_REPORT_CAPTURE() {
    g_boxes = &boxes;
    platform::SetMessageBoxOverrideForTests(RecordBox);
    ::testing::internal::CaptureStderr();
  }
  ~FATAL_REPORT_CAPTURE() {
    if (!stopped_) Stop();
  }
  void Stop() {
    stopped_ = true;
    error_output = ::testing::internal::GetCapturedStderr();
    platform::SetMessageBoxOverrideForTests(nullptr);
    g_boxes = nullptr;
  }
  std::vector<SHOWN_BOX> boxes;
  std::string error_output;

 private:
  bool stopped_ = false;
};

// Reads a data file through a disk handle after cutting it to half its
// length on the disk: the read comes up short, as with a damaged disk.
void ReadFileCutShort(const char* name, const fs::path& on_disk) {
  const auto size = static_cast<int32_t>(fs::file_size(on_disk));
  FILE_HANDLE* file = FileSystem().Open(name, kFileModeReadBinary);
  ASSERT_NE(file, nullptr);
  fs::resize_file(on_disk, static_cast<uintmax_t>(size / 2));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file->Read(bytes.data(), size);
  ADD_FAILURE() << "a short read came back";
}

}  // namespace

TEST_F(PROGRAM_ENTRY_TEST, StartUpLeavesRoomInTheHandleTablesAndTheStreamingQueues) {
  int32_t vertex_buffers = 0, textures = 0, materials = 0, entities = 0;
  int32_t texture_requests = 0, mesh_requests = 0;
  const int result = RunProgram(KaltaroTitle, [&](Game&, int) {
    VIDEO_CARD* card = FirstVideoCard();
    ASSERT_NE(card, nullptr);
    vertex_buffers = card->vertex_buffers.Count();
    textures = card->textures.Count();
    materials = Materials.Count();
    entities = Entities.Count();
    texture_requests = Stream.texture_queue.capacity;
    mesh_requests = Stream.mesh_queue.capacity;
    throw "";  // quit, as the main menu's quit item does
  });
  EXPECT_EQ(result, 0) << LastExitText();
  // At least the reserved runs: what the front end loaded since took slots
  // from them first.
  EXPECT_GE(vertex_buffers, 610);
  EXPECT_GE(textures, 140);
  EXPECT_GE(materials, 120);
  EXPECT_GE(entities, 630);
  EXPECT_GE(texture_requests, 40);
  EXPECT_GE(mesh_requests, 14);
}

// An ended run leaves nothing behind that a later run or test would reach:
// no string table, and no listener for a race's camera to move.
TEST_F(PROGRAM_ENTRY_TEST, AnEndedRunLeavesNoStringTableAndNoListener) {
  const std::string no_table = MenuString(0);
  std::string during;
  LISTENER* listener_during = nullptr;
  const int result = RunProgram(KaltaroTitle, [&](Game&, int) {
    during = MenuString(0);
    listener_during = GameListener;
    throw "";
  });
  EXPECT_EQ(result, 0) << LastExitText();
  EXPECT_NE(during, no_table) << "the run had its string table";
  EXPECT_NE(listener_during, nullptr);
  EXPECT_EQ(MenuString(0), no_table);
  EXPECT_EQ(GameListener, nullptr);
}

// A data file that comes up short while the game reads it shows the
// file-error screen; Return there ends the program through the ordered
// shut-down.
TEST_F(PROGRAM_ENTRY_TEST, FileCutShortShowsTheFileErrorScreenUntilReturn) {
  WATCH watch;
  g_watch = &watch;
  g_input = &input_;
  g_keyboard = keyboard_;
  SetMenuTextCapture(CountErrorScreens);
  FATAL_REPORT_CAPTURE report;
  const int result = RunProgram(KaltaroTitle, [&](Game& game, int frame) {
    watch.frames = frame;
    if (frame > 2000) throw "stalled";
    if (dynamic_cast<MAIN_MENU*>(game.GetMenus()->Top())) {
      watch.main_menu = true;
      ReadFileCutShort("screens\\menubkg.spr", folder_ / "screens" / "menubkg.spr");
    }
  });
  report.Stop();
  g_watch = nullptr;
  EXPECT_TRUE(watch.main_menu);
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(LastExitText(), "File Error Occurred: screens\\menubkg.spr");
  EXPECT_GE(watch.error_screens.load(), 3);  // drawn until Return was read
  EXPECT_EQ(watch.file_names.load(), watch.error_screens.load()) << "the screen names the file";
  // Written for the record; the screen told the player already, so no box.
  EXPECT_EQ(report.error_output, "Kaltaro: File Error Occurred: screens\\menubkg.spr\n");
  EXPECT_TRUE(report.boxes.empty());
}

// How each way out of the program is reported: the player's own quit
// silently with 0; a fatal error with 1, its message (which names the file)
// on standard error and in a message box with the game's title.
TEST_F(PROGRAM_ENTRY_TEST, FatalErrorsAreWrittenAndShownAndQuitsAreNot) {
  const struct {
    const char* name;
    std::function<void()> spoil;  // before the start
    const char* thrown;           // by the first frame, else null
    int result;
    const char* message;  // "" when nothing may be reported
    const char* box;      // the box's text when it is wrapped, else null
  } cases[] = {
      {"quit item", nullptr, "", 0, "", nullptr},
      {"window closed", nullptr, "USER EXITED", 0, "", nullptr},
      {"empty string table", [&] { fs::resize_file(folder_ / "english.txf", 0); }, nullptr, 1,
       "LOCALE::Load - String table English.txf too short (0 bytes)", nullptr},
      {"missing picture", [&] { fs::remove(folder_ / "screens" / "logo2.spr"); }, nullptr, 1,
       "FILE_SYSTEM::GetSize - File screens\\logo2.spr not found", nullptr},
      // Refused by the sound device when its buffer is made, after the load.
      {"sound of a format the device refuses",
       [&] {
         PcmFormat floating;
         floating.format_tag = 3;
         floating.bits_per_sample = 32;
         const Bytes file = SdpFile(floating, Bytes(64, 0));
         std::ofstream(folder_ / "audio" / "char" / "idle.sdp", std::ios::binary | std::ios::trunc)
             .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
       },
       nullptr, 1, "DSound Error: The specified WAVE format is not supported (in Audio\\Char\\idle.sdp)",
       "DSound Error: The specified WAVE format is not supported (in\nAudio\\Char\\idle.sdp)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data_.reset();
    data_.emplace(FRONT_END_DATA_ROOT, "kaltaro", "program_entry_");
    folder_ = data_->path();
    if (c.spoil) c.spoil();
    FATAL_REPORT_CAPTURE report;
    const int result = RunProgram(KaltaroTitle, [&](Game&, int frame) {
      if (c.thrown) throw c.thrown;
      if (frame > 2000) throw "stalled";
    });
    report.Stop();
    EXPECT_EQ(result, c.result) << LastExitText();
    if (c.message[0] == '\0') {
      EXPECT_EQ(report.error_output, "");
      EXPECT_TRUE(report.boxes.empty());
      continue;
    }
    EXPECT_EQ(report.error_output, std::string("Kaltaro: ") + c.message + "\n");
    ASSERT_EQ(report.boxes.size(), 1u);
    EXPECT_EQ(report.boxes[0].text, c.box ? c.box : c.message) << "wrapped to the box's width";
    EXPECT_EQ(report.boxes[0].caption, "Kaltaro");
  }
}

// A data file that is missing is a fatal error at once: no screen waits for
// a key, and the program shuts down in order.
TEST_F(PROGRAM_ENTRY_TEST, MissingFileEndsTheProgramWithoutTheScreen) {
  WATCH watch;
  g_watch = &watch;
  g_input = &input_;
  g_keyboard = keyboard_;
  SetMenuTextCapture(CountErrorScreens);
  fs::remove(folder_ / "screens" / "logo2.spr");
  const int result = RunProgram(KaltaroTitle, [&](Game&, int frame) {
    if (frame > 2000) throw "stalled";
  });
  g_watch = nullptr;
  EXPECT_EQ(result, 1);
  EXPECT_NE(std::string(LastExitText()).find("not found"), std::string::npos) << LastExitText();
  EXPECT_EQ(watch.error_screens.load(), 0);
}

// The game's sounds live in a bank that outlasts the program run; each run
// loads them for its own sound system and gives them back at its shut-down,
// so every run of a process plays them.
TEST_F(PROGRAM_ENTRY_TEST, EveryProgramRunInOneProcessPlaysTheGameSounds) {
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    int32_t sounds = -1, channel = -1;
    const int result = RunProgram(KaltaroTitle, [&](Game& game, int frame) {
      if (frame > 2000) throw "stalled";
      if (!dynamic_cast<MAIN_MENU*>(game.GetMenus()->Top())) return;
      sounds = GameSounds.bank->Count();
      channel = GameSounds.Play(SOUND_CHEER, false, 1.0f);
      throw "";
    });
    EXPECT_EQ(result, 0) << LastExitText();
    EXPECT_EQ(sounds, GAME_SOUND_COUNT);
    EXPECT_GE(channel, 0);
    // Nothing of the sound system that shut down is kept.
    EXPECT_EQ(GameSounds.bank->Count(), 0);
  }
}

