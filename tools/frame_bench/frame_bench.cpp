// frame_bench <data root> <kaltaro|pellorin> [--size WxH] [--menu-frames N]
//             [--moving-frames N] [--race-frames N]:
// one title's real program (RunProgram, the OpenGL device in a window of
// WxH, 640x480 unless told, on the display) driven by a frame hook through
// its phases, with whole-process figures for each, printed as one JSON
// object:
//   start-up   the launch to the first frame presented (the first logo) and
//              to the main menu's first still frame (with the process CPU
//              time to it), and the same less the start-up screens' hold
//              (below); the launch is the monotonic time in
//              FRAME_BENCH_LAUNCHED (seconds, set by the script that starts
//              the program, as it times the peer's), else main(); the
//              bench's own copy of the data set is not counted;
//   menu       the main menu, uncapped, after a warm-up;
//   menu moving the main menu at a user's pace: the frame rate held to
//              kUserFrameRate and the selection moved down one item every
//              kFramesPerKeyPress frames (a quarter of a second), back up
//              from the last item (and down again from the first), each press held for kFramesKeyHeld; the
//              CPU per frame over every frame, those that only show the
//              menu still as those that change (--moving-frames N);
//   race       the first course in race mode: the load (the request to the
//              first frame of the level, wall and process CPU time) and the
//              run after the countdown,
//              uncapped, with the scripted rider (accelerate held, steering
//              toward the centre line); the load's stages (the time, the
//              process CPU and the loading caller's own CPU from the
//              request to each progress step the loader posts, and to the
//              first race frame, step 257).
// CPU is user + system time of the whole process, every thread (Mesa's
// rasteriser threads too), per frame; draw calls and triangles are those the
// device handed to OpenGL.
// The hold: from the first frame presented to the main menu's first still
// frame the game shows its start-up screens (the two logos, the fades, the
// start screen) for a fixed time of its own clock, which the peer does not
// have. Each of those frames is set aside at most for what the hold itself
// takes: its wall time up to 40 ms (the game's clock steps at most that far
// a frame, so a slower frame stretches the hold and the stretch counts as
// start-up), and its CPU time up to the median of the hold's frames (a frame
// that does more than draw, such as loading, counts its excess).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corvane/render/video_card.h"
#include "game/game.h"
#include "game/menus/main_menus.h"
#include "game/menus/menu.h"
#include "game/program_entry.h"
#include "game/race/game_logic.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "platform/win32/message_box.h"
#include "tools/bench_figures/bench_figures.h"
#include "tools/soak/centre_line_driver.h"
#include "tools/soak/soak_driver.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAccelerateKey = 30, kLeftKey = 203, kRightKey = 205, kUpKey = 0xC8, kDownKey = 0xD0;
// The moving menu phase's pace: a key press every quarter of a second.
constexpr float kUserFrameRate = 60.0f;
constexpr int kFramesPerKeyPress = 15;
constexpr int kFramesKeyHeld = 5;
constexpr int kWarmUpFrames = 30;
// No phase may take longer than this many frames to begin.
constexpr int kPhaseBound = 25 * 120;
constexpr const char* kDone = "FRAME BENCH DONE";
// The longest step the game's clock takes in one frame (RunGame's clamp).
constexpr double kLongestClockStep = 0.04;

// The load's stages: at each progress step the loader posts, the time since
// the request (wall, process CPU, the loading caller's own CPU), the
// process's minor page faults since and the growth of its resident memory.
struct LOAD_STAGE {
  int32_t progress;
  double wall, cpu, thread_cpu;
  uint64_t minor_faults;
  int64_t resident_growth;
};
std::vector<LOAD_STAGE> g_load_stages;
double g_load_from = 0.0, g_load_cpu_from = 0.0, g_load_thread_cpu_from = 0.0;
uint64_t g_load_faults_from = 0, g_load_resident_from = 0;

void MarkLoadStage(int32_t progress) {
  g_load_stages.push_back({progress, WallSeconds() - g_load_from, ProcessCpuSeconds() - g_load_cpu_from,
                           ThreadCpuSeconds() - g_load_thread_cpu_from, ProcessMinorFaults() - g_load_faults_from,
                           int64_t(ProcessResidentBytes()) - int64_t(g_load_resident_from)});
}

std::string LoadStagesJson() {
  std::string json = "[";
  for (const LOAD_STAGE& stage : g_load_stages) {
    char item[256];
    std::snprintf(item, sizeof item,
                  "%s{\"progress\": %d, \"ms\": %.1f, \"cpu_ms\": %.1f, \"caller_cpu_ms\": %.1f, "
                  "\"minor_faults\": %llu, \"resident_growth_kb\": %lld}",
                  json.size() > 1 ? ", " : "", int(stage.progress), stage.wall * 1000.0, stage.cpu * 1000.0,
                  stage.thread_cpu * 1000.0, static_cast<unsigned long long>(stage.minor_faults),
                  static_cast<long long>(stage.resident_growth / 1024));
    json += item;
  }
  return json + "]";
}

// What the start-up screens' hold takes of the wall and CPU time of its
// frames (see the top of this file).
struct HOLD {
  double wall = 0.0, cpu = 0.0;
  // The hold's frames in full, for the record.
  double frames_wall = 0.0, frames_cpu = 0.0;
  int frames = 0;
};

// `samples` are the wall and CPU times at each frame's start from the first
// frame presented to the end of the hold: consecutive pairs are frames.
HOLD HoldOf(const std::vector<std::pair<double, double>>& samples) {
  HOLD hold;
  if (samples.size() < 2) return hold;
  std::vector<double> cpu;
  for (size_t i = 1; i < samples.size(); ++i) cpu.push_back(samples[i].second - samples[i - 1].second);
  std::vector<double> sorted = cpu;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const double wall = samples[i].first - samples[i - 1].first;
    hold.wall += std::min(wall, kLongestClockStep);
    hold.cpu += std::min(cpu[i - 1], median);
  }
  hold.frames = int(n);
  hold.frames_wall = samples.back().first - samples.front().first;
  hold.frames_cpu = samples.back().second - samples.front().second;
  return hold;
}

void HoldFrameRate(float rate) {
  if (VIDEO_CARD* card = FirstVideoCard()) {
    if (card->settings) card->settings->lock_window_frame_rate = rate;
  }
}

void Uncap() { HoldFrameRate(0.0f); }

class FRAME_BENCH {
 public:
  // `set_aside_cpu`: process CPU time the bench's own preparation spent,
  // left out of the start-up figures.
  FRAME_BENCH(double started, double set_aside_cpu, int menu_frames, int moving_frames, int race_frames)
      : started_(started),
        set_aside_cpu_(set_aside_cpu),
        menu_frames_(menu_frames),
        moving_frames_(moving_frames),
        race_frames_(race_frames) {}

  void operator()(Game& game, int frame) {
    if (frame == 1) first_frame_ = WallSeconds() - started_;
    if (++phase_frames_ > kPhaseBound) throw "frame_bench: a phase did not begin in time";
    switch (phase_) {
      case Phase::kToMainMenu:
        if (frame >= 1) hold_samples_.emplace_back(WallSeconds(), ProcessCpuSeconds());
        if (AtMainMenu(game)) {
          main_menu_ = WallSeconds() - started_;
          main_menu_cpu_ = ProcessCpuSeconds() - set_aside_cpu_;
          main_menu_faults_ = ProcessMinorFaults();
          hold_ = HoldOf(hold_samples_);
          Uncap();
          Next(Phase::kMenu);
        }
        break;
      case Phase::kMenu:
        if (phase_frames_ == kWarmUpFrames) from_ = FRAME_SAMPLE::Now();
        if (phase_frames_ == kWarmUpFrames + menu_frames_) {
          menu_ = FramesJson(from_, FRAME_SAMPLE::Now(), menu_frames_);
          HoldFrameRate(kUserFrameRate);
          Next(Phase::kMenuMoving);
        }
        break;
      case Phase::kMenuMoving:
        MoveSelection(game);
        if (phase_frames_ == kWarmUpFrames) from_ = FRAME_SAMPLE::Now();
        if (phase_frames_ == kWarmUpFrames + moving_frames_) {
          menu_moving_ = FramesJson(from_, FRAME_SAMPLE::Now(), moving_frames_);
          keyboard_.keys[kUpKey] = keyboard_.keys[kDownKey] = 0;
          Uncap();
          if (!AtMainMenu(game)) throw "frame_bench: the moving menu left the main menu";
          *game.GetRaceSetup() = RACE_SETUP{0, CurrentTitle().sport, 0, 0};
          game.RequestLevel("levels\\level1sp", 0);
          load_from_ = g_load_from = WallSeconds();
          load_cpu_from_ = g_load_cpu_from = ProcessCpuSeconds();
          g_load_thread_cpu_from = ThreadCpuSeconds();
          g_load_faults_from = ProcessMinorFaults();
          g_load_resident_from = ProcessResidentBytes();
          SetLoadProgressHook(MarkLoadStage);
          Next(Phase::kLoading);
        }
        break;
      case Phase::kLoading:
        if (game.GetLogic()) {
          // The stage after the last progress step: the first race frame.
          MarkLoadStage(257);
          SetLoadProgressHook(nullptr);
          load_ = WallSeconds() - load_from_;
          load_cpu_ = ProcessCpuSeconds() - load_cpu_from_;
          load_faults_ = ProcessMinorFaults() - g_load_faults_from;
          Uncap();
          Next(Phase::kCountdown);
        }
        break;
      case Phase::kCountdown:
        Drive(game);
        if (game.GetLogic() && game.GetLogic()->GetState() == RACE_STATE_RACING) Next(Phase::kRace);
        break;
      case Phase::kRace: {
        Drive(game);
        if (phase_frames_ == kWarmUpFrames) from_ = FRAME_SAMPLE::Now();
        const bool over = !game.GetLogic() || game.GetLogic()->GetState() == RACE_STATE_OVER;
        if (phase_frames_ > kWarmUpFrames && (phase_frames_ == kWarmUpFrames + race_frames_ || over)) {
          race_ = FramesJson(from_, FRAME_SAMPLE::Now(), phase_frames_ - kWarmUpFrames);
          throw kDone;
        }
        break;
      }
    }
  }

  std::string Json(const char* title, int width, int height) const {
    char head[900];
    std::snprintf(head, sizeof head,
                  "{\"program\": \"%s\", \"size\": \"%dx%d\", \"startup_first_frame_ms\": %.0f, "
                  "\"startup_main_menu_ms\": %.0f, \"startup_main_menu_cpu_ms\": %.0f, "
                  "\"startup_less_hold_ms\": %.0f, \"startup_less_hold_cpu_ms\": %.0f, "
                  "\"startup_minor_faults\": %llu, "
                  "\"hold\": {\"frames\": %d, \"wall_ms\": %.0f, \"cpu_ms\": %.0f, \"set_aside_ms\": %.0f, "
                  "\"set_aside_cpu_ms\": %.0f}, \"course_load_ms\": %.0f, \"course_load_cpu_ms\": %.0f, "
                  "\"course_load_minor_faults\": %llu, ",
                  title, width, height, first_frame_ * 1000.0, main_menu_ * 1000.0, main_menu_cpu_ * 1000.0,
                  (main_menu_ - hold_.wall) * 1000.0, (main_menu_cpu_ - hold_.cpu) * 1000.0,
                  static_cast<unsigned long long>(main_menu_faults_), hold_.frames, hold_.frames_wall * 1000.0,
                  hold_.frames_cpu * 1000.0, hold_.wall * 1000.0, hold_.cpu * 1000.0, load_ * 1000.0,
                  load_cpu_ * 1000.0, static_cast<unsigned long long>(load_faults_));
    return std::string(head) + "\"load_stages\": " + LoadStagesJson() + ", \"menu\": " + menu_ +
           ", \"menu_moving\": " + menu_moving_ + ", \"race\": " + race_ + "}";
  }

 private:
  enum class Phase { kToMainMenu, kMenu, kMenuMoving, kLoading, kCountdown, kRace };

  void Next(Phase phase) {
    phase_ = phase;
    phase_frames_ = 0;
  }

  static bool AtMainMenu(Game& game) {
    MENU_CONTROLLER* menus = game.GetMenus();
    return menus && dynamic_cast<MAIN_MENU*>(menus->Top()) && !menus->outgoing &&
           menus->transition_kind == TRANSITION_NONE;
  }

  // A press of Down (Up on the way back) every kFramesPerKeyPress frames,
  // held for kFramesKeyHeld frames as a finger holds a key (the game reads
  // its input at its own steps, not every frame).
  void MoveSelection(Game& game) {
    const int into_press = phase_frames_ % kFramesPerKeyPress;
    if (into_press >= kFramesKeyHeld) keyboard_.keys[kUpKey] = keyboard_.keys[kDownKey] = 0;
    if (into_press != 0) return;
    MENU_CONTROLLER* menus = game.GetMenus();
    auto* list = menus ? dynamic_cast<LIST_MENU*>(menus->Top()) : nullptr;
    if (!list) return;
    // The way turns at either end: no item that can be chosen lies further
    // on (the first item may be one that cannot).
    auto more = [list](int32_t from, int32_t step) {
      for (int32_t i = from + step; i >= 0 && i < list->Count(); i += step)
        if (list->Enabled(i)) return true;
      return false;
    };
    if (!more(list->selected, moving_up_ ? -1 : 1)) moving_up_ = !moving_up_;
    keyboard_.keys[moving_up_ ? kUpKey : kDownKey] = 0x80;
  }

  void Drive(Game& game) {
    GameLogic* logic = game.GetLogic();
    if (logic) SteerTowardCentreLine(*logic, keyboard_.keys, DRIVER_KEYS{kAccelerateKey, kLeftKey, kRightKey});
  }

  SOAK_KEYBOARD keyboard_;
  double started_, set_aside_cpu_;
  int menu_frames_, moving_frames_, race_frames_;
  bool moving_up_ = false;
  // Wall and process CPU time at each frame's start during the hold.
  std::vector<std::pair<double, double>> hold_samples_;
  HOLD hold_;
  Phase phase_ = Phase::kToMainMenu;
  int phase_frames_ = 0;
  FRAME_SAMPLE from_;
  double first_frame_ = 0, main_menu_ = 0, load_from_ = 0, load_ = 0;
  // Process CPU (every thread) at the main menu since the program began,
  // and over the load.
  double main_menu_cpu_ = 0, load_cpu_from_ = 0, load_cpu_ = 0;
  // Minor page faults from the program's start to the main menu, and over
  // the load.
  uint64_t main_menu_faults_ = 0, load_faults_ = 0;
  std::string menu_ = "null", menu_moving_ = "null", race_ = "null";
};

int Usage() {
  std::fprintf(stderr,
               "usage: frame_bench <data root> <kaltaro|pellorin> [--size WxH] [--menu-frames N] "
               "[--moving-frames N] [--race-frames N]\n");
  return 2;
}

// The launch time the starting script measured, else now.
double LaunchSeconds() {
  const char* launched = std::getenv("FRAME_BENCH_LAUNCHED");
  const double now = WallSeconds();
  if (!launched) return now;
  char* end = nullptr;
  const double seconds = std::strtod(launched, &end);
  return end != launched && *end == '\0' && seconds > 0.0 && seconds <= now ? seconds : now;
}

}  // namespace

int main(int argc, char** argv) {
  double started = LaunchSeconds();
  if (argc < 3) return Usage();
  const std::string which = argv[2];
  const GAME_TITLE* title = which == "kaltaro" ? &KaltaroTitle : which == "pellorin" ? &PellorinTitle : nullptr;
  if (!title) return Usage();
  int menu_frames = 300, moving_frames = 300, race_frames = 500, width = 640, height = 480;
  if ((argc - 3) % 2 != 0) return Usage();
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size") == 0) {
      if (std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2 || width < 320 || height < 240 ||
          width > 4096 || height > 4096) {
        return Usage();
      }
    } else if (std::strcmp(argv[i], "--menu-frames") == 0) {
      menu_frames = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--moving-frames") == 0) {
      moving_frames = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--race-frames") == 0) {
      race_frames = std::atoi(argv[i + 1]);
    } else {
      return Usage();
    }
  }
  if (menu_frames < 1 || moving_frames < 1 || race_frames < 1) return Usage();
  // The program runs in a scratch copy of its data set, with a settings file
  // that asks for a window of the size measured.
  const fs::path data = fs::absolute(argv[1]) / which;
  // The copy is the bench's, not the program's: its time is left out of the
  // start-up figures (the peer's data is in place before its launch).
  const fs::path folder = fs::temp_directory_path() / ("frame_bench_" + std::to_string(::getpid()));
  const double copy_from = WallSeconds(), copy_cpu_from = ProcessCpuSeconds();
  std::error_code error;
  fs::remove_all(folder, error);
  fs::copy(data, folder, fs::copy_options::recursive, error);
  started += WallSeconds() - copy_from;
  const double copy_cpu = ProcessCpuSeconds() - copy_cpu_from;
  if (error) {
    std::fprintf(stderr, "frame_bench: cannot copy %s: %s\n", data.c_str(), error.message().c_str());
    return 1;
  }
  fs::current_path(folder);
  std::ofstream("frame_bench.ini") << WindowedSettings(width, height);
  FRAME_BENCH bench(started, copy_cpu, menu_frames, moving_frames, race_frames);
  // The run ends as a fatal error (the hook's own text), which the program
  // shows in a message box on a real display and waits for a click: the
  // bench reads the text from LastExitText instead and shows no box.
  platform::SetMessageBoxOverrideForTests([](const char*, const char*) { return int32_t(0); });
  RunProgram(*title, std::ref(bench));
  const std::string exit_text = LastExitText();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(folder, error);
  if (exit_text != kDone) {
    std::fprintf(stderr, "frame_bench: %s ended: %s\n", which.c_str(), exit_text.c_str());
    return 1;
  }
  std::printf("%s\n", bench.Json(which.c_str(), width, height).c_str());
  return 0;
}
