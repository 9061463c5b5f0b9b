// soak <data root> [races] [options]: scripted races, headless, one after
// another in one process: the first half in the ski title, the second in the
// snowboard title, each title in one long session cycling every mode, course
// and character. After each race it prints the race and the counters that a
// leak would make grow (tracked memory, heap, file descriptors and handles,
// the engine's handle tables), and at the end compares, in each session, the
// race after which every level of the session had loaded once with its last
// race: any growth fails (soak_verdict.h). A run with no race after every
// level's first load (as CI's short run under the leak checker) prints the
// figures only. A file error that reaches the game's file-error screen ends
// the run with that error.
//   soak build/data 200
// The data root holds the generated sets (kaltaro/, pellorin/). Options
// narrow a run to look at one case:
//   --title kaltaro|pellorin   all races in that title
//   --mode race|token|slalom   only that mode
//   --course 1|2|3             only that course
//   --seconds S                leave each race after S seconds of racing
//                              (as the pause menu's quit does)
//   --from N                   number the races from N (the number picks the
//                              character and, when cycling, mode and course:
//                              --title pellorin --from 101 replays the second
//                              half of a 200-race run)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_system.h"
#include "game/career/race_result.h"
#include "game/program_entry.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "platform/d3d8/fake_d3d8.h"
#include "platform/win32/clock.h"
#include "tools/soak/soak_counters.h"
#include "tools/soak/soak_driver.h"
#include "tools/soak/soak_verdict.h"

namespace fs = std::filesystem;

namespace {

struct SOAK_OPTIONS {
  fs::path root;
  int32_t races = 200;
  const GAME_TITLE* only_title = nullptr;
  SOAK_SCHEDULE schedule;
  int32_t first_number = 1;
};

struct SESSION_FIGURES {
  std::vector<SOAK_RACE> races;
  int32_t finished = 0;
  int32_t disqualified = 0;
};

SOAK_SESSION* g_session = nullptr;  // the session running, main thread

void SessionFileError() {
  if (g_session) g_session->OnFileError();
  FileErrorCallback screen = FileSystem().GetErrorCallback();
  if (!screen) Error("%s", "soak: a file error before the game's file-error screen was set");
  screen();
}

const char* ModeName(int32_t mode) { return mode == 0 ? "race" : mode == 1 ? "token" : "slalom"; }

// One title's session in a scratch copy of its data; false when the program
// ended other than by the session's own end.
bool RunSession(const GAME_TITLE& title, const fs::path& data, int32_t races, int32_t first_number,
                const SOAK_SCHEDULE& schedule, SESSION_FIGURES& figures) {
  const fs::path previous = fs::current_path();
  const fs::path folder = fs::temp_directory_path() / ("soak_" + std::to_string(::getpid()) + "_" + title.name);
  fs::remove_all(folder);
  fs::copy(data, folder, fs::copy_options::recursive);
  fs::current_path(folder);
  // A small window on the recording device: no display is needed.
  std::ofstream("soak.ini") << "[Video Card (Adapter 0)]\nActive=1\nFullScreen=0\nWidth=640\nHeight=480\n";
  d3d8::SetDirect3DCreate8Override(
      [](UINT) -> IDirect3D8* { return d3d8::CreateFakeDirect3D8({d3d8::FakeAdapter()}); });

  SOAK_SESSION session(races, first_number, schedule, [&](const SOAK_RACE& race) {
    std::printf("%d %s %s %d %d %.2f %d %s\n", race.number, title.name, ModeName(race.mode), race.course + 1,
                race.status, race.time, race.frames, SoakCountersRow(race.after).c_str());
    std::fflush(stdout);
    if (race.status == RACE_STATUS_FINISHED) ++figures.finished;
    if (race.status == RACE_STATUS_DISQUALIFIED) ++figures.disqualified;
    figures.races.push_back(race);
  });
  {
    // A file error goes to the game's file-error screen as ever; the session
    // hears of it first, so that its keyboard leaves the screen and the run
    // ends with the error.
    g_session = &session;
    FILE_ERROR_CALLBACK_OVERRIDE hear_file_errors(SessionFileError);
    RunProgram(title, std::ref(session));
    g_session = nullptr;
  }
  const std::string exit_text = LastExitText();
  d3d8::SetDirect3DCreate8Override(nullptr);
  fs::current_path(previous);
  fs::remove_all(folder);
  if (exit_text != SOAK_SESSION::kSoakDone) {
    std::fprintf(stderr, "soak: %s ended after %d races: %s\n", title.name, session.RacesRun(), exit_text.c_str());
    return false;
  }
  return true;
}

int32_t ModeNumber(const char* name) {
  for (int32_t mode = 0; mode < 3; ++mode) {
    if (std::strcmp(name, ModeName(mode)) == 0) return mode;
  }
  return -1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: soak <data root> [races, 200 by default] [--title kaltaro|pellorin] "
               "[--mode race|token|slalom] [--course 1-3] [--seconds S] [--from N]\n");
  return 2;
}

// False on anything it does not understand.
bool ParseOptions(int argc, char** argv, SOAK_OPTIONS& options) {
  // "--help" and the like are no data root.
  if (argc < 2 || argv[1][0] == '-') return false;
  options.root = fs::absolute(argv[1]);
  int i = 2;
  if (i < argc && argv[i][0] != '-') options.races = std::atoi(argv[i++]);
  for (; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--title") {
      if (std::strcmp(value, "kaltaro") == 0) {
        options.only_title = &KaltaroTitle;
      } else if (std::strcmp(value, "pellorin") == 0) {
        options.only_title = &PellorinTitle;
      } else {
        return false;
      }
    } else if (option == "--mode") {
      options.schedule.mode = ModeNumber(value);
      if (options.schedule.mode < 0) return false;
    } else if (option == "--course") {
      options.schedule.course = std::atoi(value) - 1;
      if (options.schedule.course < 0 || options.schedule.course > 2) return false;
    } else if (option == "--seconds") {
      options.schedule.racing_seconds = float(std::atof(value));
      if (!(options.schedule.racing_seconds > 0.0f)) return false;
    } else if (option == "--from") {
      options.first_number = std::atoi(value);
      if (options.first_number < 1) return false;
    } else {
      return false;
    }
  }
  return i == argc;
}

}  // namespace

int main(int argc, char** argv) {
  SOAK_OPTIONS options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  const int32_t races = options.races;
  const int32_t minimum = options.only_title ? 1 : 2;
  if (races < minimum) {
    std::fprintf(stderr, "soak: at least %d races (one in each title run)\n", minimum);
    return 2;
  }
  const std::pair<const GAME_TITLE*, const char*> data_sets[] = {{&KaltaroTitle, "kaltaro"},
                                                                   {&PellorinTitle, "pellorin"}};
  for (const auto& [title, folder] : data_sets) {
    if (options.only_title && options.only_title != title) continue;
    if (!fs::is_directory(options.root / folder)) {
      std::fprintf(stderr, "soak: no data set at %s\n", (options.root / folder).string().c_str());
      return 2;
    }
  }
  // Drawing goes to the recording device: no OpenGL, no display.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Repeatable: the clock moves by 1/25 s a frame.
  platform::SetVirtualClock(true);

  std::printf("race title mode course status time frames %s\n", SoakCountersHeader().c_str());
  SESSION_FIGURES ski, board;
  std::vector<const SESSION_FIGURES*> sessions;
  if (options.only_title) {
    SESSION_FIGURES& figures = options.only_title == &KaltaroTitle ? ski : board;
    const fs::path data = options.root / (options.only_title == &KaltaroTitle ? "kaltaro" : "pellorin");
    if (!RunSession(*options.only_title, data, races, options.first_number, options.schedule, figures)) return 1;
    sessions.push_back(&figures);
  } else {
    const int32_t first_half = races / 2;
    const int32_t second_first = options.first_number + first_half;
    if (!RunSession(KaltaroTitle, options.root / "kaltaro", first_half, options.first_number, options.schedule,
                    ski)) {
      return 1;
    }
    if (!RunSession(PellorinTitle, options.root / "pellorin", races - first_half, second_first, options.schedule,
                    board)) {
      return 1;
    }
    sessions = {&ski, &board};
  }

  bool grew = false;
  for (const SESSION_FIGURES* figures : sessions) {
    const SOAK_VERDICT verdict = JudgeSoakSession(figures->races);
    if (!verdict.compared) {
      std::printf("too few races to compare: none after every level's first load (%d levels; finished %d, "
                  "disqualified %d)\n",
                  verdict.levels, figures->finished, figures->disqualified);
      continue;
    }
    std::printf("race %d -> race %d: %s -> %s (finished %d, disqualified %d)\n", verdict.reference.number,
                verdict.last.number, SoakCountersRow(verdict.reference.after).c_str(),
                SoakCountersRow(verdict.last.after).c_str(), figures->finished, figures->disqualified);
    if (verdict.grew) grew = true;
  }
  std::printf(grew ? "soak: GREW\n" : "soak: no growth\n");
  return grew ? 1 : 0;
}
