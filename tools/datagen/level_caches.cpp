#include "tools/datagen/level_caches.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include "corvane/render/video_card.h"
#include "game/game.h"
#include "game/program_entry.h"
#include "game/race/game_logic.h"
#include "game/career/player_profile.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "platform/d3d8/fake_d3d8.h"
#include "platform/win32/clock.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kLevels = 9;
const char* const kModeSuffix[3] = {"sp", "to", "sl"};

// Sets an environment variable for the life of the object.
class ENVIRONMENT_SETTING {
 public:
  ENVIRONMENT_SETTING(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setenv(name, value, 1);
  }
  ~ENVIRONMENT_SETTING() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ENVIRONMENT_SETTING(const ENVIRONMENT_SETTING&) = delete;
  ENVIRONMENT_SETTING& operator=(const ENVIRONMENT_SETTING&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The game's current folder for the life of the object.
class CURRENT_FOLDER {
 public:
  explicit CURRENT_FOLDER(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~CURRENT_FOLDER() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  CURRENT_FOLDER(const CURRENT_FOLDER&) = delete;
  CURRENT_FOLDER& operator=(const CURRENT_FOLDER&) = delete;

 private:
  fs::path previous_;
};

// Every file under the folder, relative to it.
std::set<fs::path> FilesUnder(const fs::path& folder) {
  std::set<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder));
  }
  return files;
}

bool IsLevelCache(const fs::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".msh" || extension == ".sno";
}

// Loads the nine levels one after another from the first frame on, and ends
// the program as its quit item does (silently) once the last has loaded.
class LEVEL_LOADER_SESSION {
 public:
  explicit LEVEL_LOADER_SESSION(int32_t sport) : sport_(sport) {}

  void operator()(Game& game, int) {
    // The recording device's call log is of no use here: it only grows.
    for (VIDEO_CARD* card : VideoCards) {
      if (card && card->device) platform::d3d8::AsFakeDevice(card->device)->ClearCalls();
    }
    if (game.GetLogic()) {
      game.QuitLevel();
      ++next_;
    }
    if (next_ >= kLevels) throw "";
    const int32_t course = next_ / 3, mode = next_ % 3;
    *game.GetRaceSetup() = RACE_SETUP{mode, sport_, 0, course};
    const std::string name = "levels\\level" + std::to_string(course + 1) + kModeSuffix[mode];
    game.RequestLevel(name.c_str(), course);
  }

  bool AllLoaded() const { return next_ >= kLevels; }

 private:
  int32_t sport_;
  int32_t next_ = 0;
};

}  // namespace

void WriteLevelCaches(TITLE title, const std::string& folder) {
  const GAME_TITLE& record = title == TITLE::kKaltaro ? KaltaroTitle : PellorinTitle;
  const fs::path root = fs::absolute(folder);
  const std::set<fs::path> before = FilesUnder(root);
  // The program's settings file: a window, not the first start's full screen.
  const fs::path settings = root / "datagen.ini";
  {
    std::FILE* file = std::fopen(settings.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + settings.string());
    std::fputs("[Video Card (Adapter 0)]\nActive=1\nFullScreen=0\nWidth=640\nHeight=480\n", file);
    std::fclose(file);
  }
  std::string exit_text;
  bool all_loaded = false;
  {
    CURRENT_FOLDER inside(root);
    ENVIRONMENT_SETTING video("SDL_VIDEODRIVER", "dummy");
    ENVIRONMENT_SETTING audio("SDL_AUDIODRIVER", "dummy");
    platform::SetVirtualClock(true);
    platform::d3d8::SetDirect3DCreate8Override(
        [](UINT) -> IDirect3D8* { return platform::d3d8::CreateFakeDirect3D8({platform::d3d8::FakeAdapter()}); });
    LEVEL_LOADER_SESSION session(record.sport);
    const int exit_code = RunProgram(record, std::ref(session));
    exit_text = exit_code == 0 ? "" : LastExitText();
    all_loaded = exit_code == 0 && session.AllLoaded();
    platform::d3d8::SetDirect3DCreate8Override(nullptr);
    platform::SetVirtualClock(false);
  }
  // The program's own files (its settings, a save folder) are not data; the
  // caches are named in lower case like every file of the set (the game
  // finds a file whatever the case of its name).
  for (const fs::path& file : FilesUnder(root)) {
    if (before.count(file)) continue;
    if (!IsLevelCache(file)) {
      fs::remove(root / file);
      continue;
    }
    std::string lower = file.filename().string();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::rename(root / file, root / file.parent_path() / lower);
  }
  std::error_code ignored;
  fs::remove(root / "Saves", ignored);
  fs::remove(root / "SAVES", ignored);
  if (!all_loaded) {
    throw std::runtime_error("loading the levels for their caches: " +
                             (exit_text.empty() ? std::string("the program ended early") : exit_text));
  }
}
