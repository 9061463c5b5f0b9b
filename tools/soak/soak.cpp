// soak <data root> [races]: scripted races, headless, one after another in
// one process: the first half in the ski title, the second in the snowboard
// title, each title in one long session cycling every mode, course and
// character. After each race it prints the race and the counters that a
// leak would make grow (tracked memory, heap, file descriptors and handles,
// the engine's handle tables), and at the end compares, in each session, its
// early reference race (the 10th of the run in a long run) with the last
// race run on the same level: any growth fails. A short run (a handful of
// races, as CI runs it under the leak checker) prints the figures only.
//   soak build/data 200
// The data root holds the generated sets (kaltaro/, pellorin/).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/program_entry.h"
#include "game/title.h"
#include "pellorin/pellorin_title.h"
#include "platform/d3d8/fake_d3d8.h"
#include "platform/win32/clock.h"
#include "tools/soak/soak_counters.h"
#include "tools/soak/soak_driver.h"

namespace fs = std::filesystem;

namespace {

// Tracked and heap bytes may move by this much between two races without
// counting as growth (containers settle at their largest size early).
constexpr int64_t kByteSlack = 64 * 1024;

// The driver cycles nine courses (three modes on three courses): races this
// many apart run the same level with the same script.
constexpr int32_t kCycle = 9;

struct SESSION_FIGURES {
  SOAK_RACE reference;
  SOAK_RACE last;  // the last race on the reference race's level
  bool compared = false;
  int32_t finished = 0;
  int32_t disqualified = 0;
};

const char* ModeName(int32_t mode) { return mode == 0 ? "race" : mode == 1 ? "token" : "slalom"; }

bool Grew(const SOAK_COUNTERS& a, const SOAK_COUNTERS& b) {
  return b.tracked_blocks > a.tracked_blocks || b.tracked_bytes > a.tracked_bytes + kByteSlack ||
         b.heap_bytes > a.heap_bytes + kByteSlack || b.descriptors > a.descriptors ||
         b.file_handles > a.file_handles || b.entities > a.entities || b.materials > a.materials ||
         b.textures > a.textures || b.vertex_buffers > a.vertex_buffers;
}

// One title's session in a scratch copy of its data; false when the program
// ended other than by the session's own end.
bool RunSession(const TITLE_RECORD& title, const fs::path& data, int32_t races, int32_t first_number,
                int32_t reference_number, SESSION_FIGURES& figures) {
  const fs::path previous = fs::current_path();
  const fs::path folder = fs::temp_directory_path() / ("soak_" + std::to_string(::getpid()) + "_" + title.name);
  fs::remove_all(folder);
  fs::copy(data, folder, fs::copy_options::recursive);
  fs::current_path(folder);
  // A small window on the recording device: no display is needed.
  std::ofstream("soak.ini") << "[Video Card (Adapter 0)]\nActive=1\nFullScreen=0\nWidth=640\nHeight=480\n";
  d3d8::SetDirect3DCreate8Override(
      [](UINT) -> IDirect3D8* { return d3d8::CreateFakeDirect3D8({d3d8::FakeAdapter()}); });

  SOAK_SESSION session(races, first_number, [&](const SOAK_RACE& race) {
    std::printf("%d %s %s %d %d %.2f %d %s\n", race.number, title.name, ModeName(race.mode), race.course + 1,
                race.status, race.time, race.frames, SoakCountersRow(race.after).c_str());
    std::fflush(stdout);
    if (race.status == 3) ++figures.finished;
    if (race.status == 1) ++figures.disqualified;
    if (race.number == reference_number) figures.reference = race;
    if (race.number > reference_number && (race.number - reference_number) % kCycle == 0) {
      figures.last = race;
      figures.compared = true;
    }
  });
  RunProgram(title, std::ref(session));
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: soak <data root> [races, 200 by default]\n");
    return 2;
  }
  const fs::path root = fs::absolute(argv[1]);
  const int32_t races = argc > 2 ? std::atoi(argv[2]) : 200;
  if (races < 2) {
    std::fprintf(stderr, "soak: at least 2 races (one per title)\n");
    return 2;
  }
  // Drawing goes to the recording device: no OpenGL, no display.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Repeatable: the clock moves by 1/25 s a frame.
  platform::SetVirtualClock(true);

  const int32_t first_half = races / 2;
  // The reference race of each session: the 10th of the run in a long run,
  // else the session's first (its first level load has then happened).
  const int32_t reference_first = races >= 40 ? 10 : 1;
  const int32_t reference_second = races >= 40 ? first_half + 10 : first_half + 1;
  std::printf("race title mode course status time frames %s\n", SoakCountersHeader().c_str());
  SESSION_FIGURES ski, board;
  if (!RunSession(KaltaroTitle, root / "kaltaro", first_half, 1, reference_first, ski)) return 1;
  if (!RunSession(PellorinTitle, root / "pellorin", races - first_half, first_half + 1, reference_second, board)) {
    return 1;
  }

  bool grew = false;
  for (const SESSION_FIGURES* figures : {&ski, &board}) {
    if (!figures->compared) {
      std::printf("too few races to compare two runs of one level (finished %d, disqualified %d)\n",
                  figures->finished, figures->disqualified);
      continue;
    }
    std::printf("race %d -> race %d: %s -> %s (finished %d, disqualified %d)\n", figures->reference.number,
                figures->last.number, SoakCountersRow(figures->reference.after).c_str(),
                SoakCountersRow(figures->last.after).c_str(), figures->finished, figures->disqualified);
    if (Grew(figures->reference.after, figures->last.after)) grew = true;
  }
  std::printf(grew ? "soak: GREW\n" : "soak: no growth\n");
  return grew ? 1 : 0;
}
