// frame_bench <data root> <kaltaro|pellorin> [--size WxH] [--menu-seconds S]
//             [--moving-seconds S] [--race-frames N] [--capped-race-seconds S]:
// one title's real program (RunProgram, the OpenGL device in a window of
// WxH, 640x480 unless told, on the display) driven by a frame hook through
// its phases, with whole-process figures for each, printed as one JSON
// object. "Its own cap" is the frame rate the game holds itself to by
// default (`cap_fps`, read from the video card's settings at the main menu).
//   start-up   the launch to the first frame presented (the first logo) and
//              to the main menu's first still frame (with the process CPU
//              time to it): the hold included; and the same less the
//              start-up screens' hold (below); the launch is the monotonic
//              time in FRAME_BENCH_LAUNCHED (seconds, set by the script that
//              starts the program, as it times the peer's), else main(); the
//              bench's own copy of the data set is not counted;
//   menu       the main menu still, at its own cap, after a warm-up: CPU per
//              frame and per second (--menu-seconds S, 5);
//   menu moving the main menu at a user's pace, at its own cap: the
//              selection moved down one item every quarter of a second, back
//              up from the last item (and down again from the first), each
//              press held for a twelfth of a second; the CPU over every
//              frame, those that only show the menu still as those that
//              change (--moving-seconds S, 5);
//   course load from the key press that picks the first course on the
//              course menu to the first race frame, wall and process CPU
//              time. The menus are walked from the main menu (new career or
//              continue, the name, the character, race mode, the course)
//              with real key presses sent to the window by xdotool, read
//              through the game's own input; the press is taken at the start
//              of the frame that reads it (the frame before the one that
//              finds the level asked for), as the peer's is at the end of
//              its last frame before its load. The load's stages: the time,
//              the process CPU and the loading caller's own CPU from the
//              press to each progress step the loader posts, and to the
//              first race frame, step 257;
//   race opening fade  the race opens with a fade from black over which its
//              HUD shows only when it ends: from the first race frame to the
//              end of the first frame drawn without it, at its own cap;
//   race       after the countdown, uncapped, with the scripted rider
//              (accelerate held, steering toward the centre line)
//              (--race-frames N, 500); then at its own cap
//              (--capped-race-seconds S, 8): CPU per frame and per second of
//              play;
//   peak memory  the process's peak resident memory (VmHWM) at the race's
//              end.
// CPU is user + system time of the whole process, every thread (Mesa's
// rasteriser threads too); draw calls and triangles are those the device
// handed to OpenGL.
// The hold: from the first frame presented to the main menu's first still
// frame the game shows its start-up screens (the two logos, the fades, the
// start screen) for a fixed time of its own clock, which the peer does not
// have. Each of those frames is set aside at most for what the hold itself
// takes: its wall time up to 40 ms (the game's clock steps at most that far
// a frame, so a slower frame stretches the hold and the stretch counts as
// start-up), and its CPU time up to the median of the hold's frames (a frame
// that does more than draw, such as loading, counts its excess).
#include <spawn.h>
#include <sys/wait.h>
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
#include "game/menus/startup_menus.h"
#include "game/program_entry.h"
#include "game/race/game_logic.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "platform/dinput/input_backend.h"
#include "platform/win32/message_box.h"
#include "tools/bench_figures/bench_figures.h"
#include "tools/soak/centre_line_driver.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAccelerateKey = 30, kLeftKey = 203, kRightKey = 205, kUpKey = 0xC8, kDownKey = 0xD0;
// The moving menu phase's pace: a key press every quarter of a second, held
// for a twelfth of one; the frame rate counted in where the game holds none.
constexpr double kSecondsPerKeyPress = 0.25;
constexpr double kSecondsKeyHeld = 1.0 / 12.0;
constexpr float kUserFrameRate = 60.0f;
constexpr int kWarmUpFrames = 30;
// A menu that has not taken a key after this many frames is sent it again.
constexpr int kFramesPerKeyTry = 60;
// No phase may take longer than this many frames to begin.
constexpr int kPhaseBound = 25 * 120;
constexpr const char* kDone = "FRAME BENCH DONE";
// The longest step the game's clock takes in one frame (RunGame's clamp).
constexpr double kLongestClockStep = 0.04;

// The phases' lengths, as asked on the command line.
struct FRAME_BENCH_PHASES {
  double menu_seconds = 5.0, moving_seconds = 5.0, capped_race_seconds = 8.0;
  int race_frames = 500;
};

// The point a span starts from: wall, process and calling thread's CPU
// time, the process's minor page faults and resident memory.
struct MARK {
  double wall = 0.0, cpu = 0.0, thread_cpu = 0.0;
  uint64_t faults = 0, resident = 0;
  static MARK Now() {
    return {WallSeconds(), ProcessCpuSeconds(), ThreadCpuSeconds(), ProcessMinorFaults(), ProcessResidentBytes()};
  }
};

// The load's stages: at each progress step the loader posts, the time since
// the course's key press (wall, process CPU, the loading caller's own CPU),
// the process's minor page faults since and the growth of its resident
// memory.
struct LOAD_STAGE {
  int32_t progress;
  double wall, cpu, thread_cpu;
  uint64_t minor_faults;
  int64_t resident_growth;
};
std::vector<LOAD_STAGE> g_load_stages;
MARK g_load_from;

void MarkLoadStage(int32_t progress) {
  g_load_stages.push_back({progress, WallSeconds() - g_load_from.wall, ProcessCpuSeconds() - g_load_from.cpu,
                           ThreadCpuSeconds() - g_load_from.thread_cpu, ProcessMinorFaults() - g_load_from.faults,
                           int64_t(ProcessResidentBytes()) - int64_t(g_load_from.resident)});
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

float CurrentFrameRate() {
  VIDEO_CARD* card = FirstVideoCard();
  return card && card->settings ? card->settings->lock_window_frame_rate : 0.0f;
}

void HoldFrameRate(float rate) {
  if (VIDEO_CARD* card = FirstVideoCard()) {
    if (card->settings) card->settings->lock_window_frame_rate = rate;
  }
}

void Uncap() { HoldFrameRate(0.0f); }

// The process's peak resident memory in kB (VmHWM in /proc/self/status), 0
// when it cannot be read.
uint64_t PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  return PeakResidentKbOf(status);
}

// A phase's frames at a frame rate held by the game: the figures per frame
// and per second of play.
std::string PacedJson(const FRAME_SAMPLE& from, const FRAME_SAMPLE& to, int frames, float cap) {
  const double n = frames > 0 ? double(frames) : 1.0;
  const double wall = to.wall - from.wall, cpu = to.cpu - from.cpu;
  char text[512];
  std::snprintf(text, sizeof text,
                "{\"cap_fps\": %.0f, \"frames\": %d, \"wall_s\": %.3f, \"cpu_s\": %.3f, \"cpu_ms_per_frame\": %.3f, "
                "\"cpu_s_per_s\": %.4f, \"fps\": %.1f, \"draw_calls_per_frame\": %.1f, \"triangles_per_frame\": %.0f}",
                double(cap), frames, wall, cpu, cpu * 1000.0 / n, wall > 0.0 ? cpu / wall : 0.0,
                wall > 0.0 ? n / wall : 0.0, double(to.counts.draws - from.counts.draws) / n,
                double(to.counts.triangles - from.counts.triangles) / n);
  return text;
}

// A key press sent to the window as a user's would be (xdotool, on the
// display the program runs on), without waiting for it: the game reads it
// through its own input when it arrives.
class X_KEYS {
 public:
  ~X_KEYS() { Reap(true); }
  void Press(const char* key) {
    Reap(false);
    char program[] = "xdotool", verb[] = "key";
    std::string name = key;
    char* argv[] = {program, verb, name.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv, environ) != 0)
      throw "frame_bench: cannot run xdotool to press the menus' keys";
    running_.push_back(pid);
  }

 private:
  void Reap(bool wait) {
    for (size_t i = 0; i < running_.size();) {
      if (waitpid(running_[i], nullptr, wait ? 0 : WNOHANG) == 0) {
        ++i;
      } else {
        running_.erase(running_.begin() + long(i));
      }
    }
  }
  std::vector<pid_t> running_;
};

// The keyboard the game reads: SDL's, the real one, with the scripted
// rider's and the moving menu's keys pressed on top. SDL's backend is made
// at the game's first use, once SDL runs.
class BENCH_KEYBOARD : public platform::dinput::InputBackend {
 public:
  BENCH_KEYBOARD() { platform::dinput::SetInputBackend(this); }
  ~BENCH_KEYBOARD() override {
    platform::dinput::SetInputBackend(nullptr);
    delete sdl_;
  }
  BENCH_KEYBOARD(const BENCH_KEYBOARD&) = delete;
  BENCH_KEYBOARD& operator=(const BENCH_KEYBOARD&) = delete;

  int32_t DeviceCount() override { return Sdl().DeviceCount(); }
  void Describe(int32_t index, platform::dinput::InputDeviceDescription* description) override {
    Sdl().Describe(index, description);
  }
  bool ReadKeyboard(int32_t index, BYTE out[256]) override {
    const bool read = Sdl().ReadKeyboard(index, out);
    for (int i = 0; i < 256; ++i) out[i] |= keys[i];
    return read;
  }
  bool ReadMouse(int32_t index, DIMOUSESTATE* state) override { return Sdl().ReadMouse(index, state); }
  bool ReadJoystick(int32_t index, platform::dinput::JoystickReading* state) override {
    return Sdl().ReadJoystick(index, state);
  }

  BYTE keys[256] = {};

 private:
  platform::dinput::InputBackend& Sdl() {
    if (!sdl_) sdl_ = platform::dinput::CreateSdlInputBackend();
    if (!sdl_) throw "frame_bench: no keyboard";
    return *sdl_;
  }
  platform::dinput::InputBackend* sdl_ = nullptr;
};

class FRAME_BENCH {
 public:
  // `set_aside_cpu`: process CPU time the bench's own preparation spent,
  // left out of the start-up figures.
  FRAME_BENCH(double started, double set_aside_cpu, const FRAME_BENCH_PHASES& phases)
      : started_(started), set_aside_cpu_(set_aside_cpu), phases_(phases) {}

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
          cap_ = CurrentFrameRate();
          Next(Phase::kMenu);
        }
        break;
      case Phase::kMenu:
        if (Measure(phases_.menu_seconds, &menu_)) Next(Phase::kMenuMoving);
        break;
      case Phase::kMenuMoving:
        MoveSelection(game);
        if (Measure(phases_.moving_seconds, &menu_moving_)) {
          keyboard_.keys[kUpKey] = keyboard_.keys[kDownKey] = 0;
          if (!AtMainMenu(game)) throw "frame_bench: the moving menu left the main menu";
          Next(Phase::kToCourseMenu);
        }
        break;
      case Phase::kToCourseMenu:
        WalkToCourseMenu(game);
        break;
      case Phase::kCoursePicked:
        // The frame that read the press asked for the level: the load runs
        // from that frame's start.
        if (game.LevelPending()) {
          StartLoad(before_);
          Next(Phase::kLoading);
        } else if (phase_frames_ > kFramesPerKeyTry) {
          Next(Phase::kToCourseMenu);  // the press was lost: again
        }
        before_ = MARK::Now();
        break;
      case Phase::kLoading:
        if (game.GetLogic()) {
          // The stage after the last progress step: the first race frame.
          MarkLoadStage(257);
          SetLoadProgressHook(nullptr);
          load_ = WallSeconds() - g_load_from.wall;
          load_cpu_ = ProcessCpuSeconds() - g_load_from.cpu;
          load_faults_ = ProcessMinorFaults() - g_load_from.faults;
          first_race_frame_ = MARK::Now();
          Next(Phase::kOpening);
        }
        break;
      case Phase::kOpening: {
        Drive(game);
        GameLogic* logic = game.GetLogic();
        // The frame just presented drew no fade: the opening is over.
        if (logic && !logic->fade_active && logic->fade >= 1.0f) {
          opening_ = WallSeconds() - first_race_frame_.wall;
          opening_cpu_ = ProcessCpuSeconds() - first_race_frame_.cpu;
          opening_frames_ = phase_frames_;
          Uncap();
          Next(Phase::kCountdown);
        }
        break;
      }
      case Phase::kCountdown:
        Drive(game);
        if (game.GetLogic() && game.GetLogic()->GetState() == RACE_STATE_RACING) Next(Phase::kRace);
        break;
      case Phase::kRace: {
        Drive(game);
        if (phase_frames_ == kWarmUpFrames) from_ = FRAME_SAMPLE::Now();
        if (phase_frames_ > kWarmUpFrames && (phase_frames_ == kWarmUpFrames + phases_.race_frames || RaceOver(game))) {
          race_ = FramesJson(from_, FRAME_SAMPLE::Now(), phase_frames_ - kWarmUpFrames);
          HoldFrameRate(cap_);
          Next(Phase::kRaceCapped);
        }
        break;
      }
      case Phase::kRaceCapped:
        Drive(game);
        if (Measure(phases_.capped_race_seconds, &race_capped_) || RaceOver(game)) {
          peak_resident_kb_ = PeakResidentKb();
          throw kDone;
        }
        break;
    }
  }

  std::string Json(const char* title, int width, int height) const {
    char head[1400];
    std::snprintf(head, sizeof head,
                  "{\"program\": \"%s\", \"size\": \"%dx%d\", \"cap_fps\": %.0f, \"startup_first_frame_ms\": %.0f, "
                  "\"startup_main_menu_ms\": %.0f, \"startup_main_menu_cpu_ms\": %.0f, "
                  "\"startup_less_hold_ms\": %.0f, \"startup_less_hold_cpu_ms\": %.0f, "
                  "\"startup_minor_faults\": %llu, "
                  "\"hold\": {\"frames\": %d, \"wall_ms\": %.0f, \"cpu_ms\": %.0f, \"set_aside_ms\": %.0f, "
                  "\"set_aside_cpu_ms\": %.0f}, \"course_load_ms\": %.0f, \"course_load_cpu_ms\": %.0f, "
                  "\"course_load_minor_faults\": %llu, \"race_opening_fade_ms\": %.0f, "
                  "\"race_opening_fade_cpu_ms\": %.0f, \"race_opening_fade_frames\": %d, \"peak_resident_kb\": %llu, ",
                  title, width, height, double(cap_), first_frame_ * 1000.0, main_menu_ * 1000.0,
                  main_menu_cpu_ * 1000.0, (main_menu_ - hold_.wall) * 1000.0, (main_menu_cpu_ - hold_.cpu) * 1000.0,
                  static_cast<unsigned long long>(main_menu_faults_), hold_.frames, hold_.frames_wall * 1000.0,
                  hold_.frames_cpu * 1000.0, hold_.wall * 1000.0, hold_.cpu * 1000.0, load_ * 1000.0,
                  load_cpu_ * 1000.0, static_cast<unsigned long long>(load_faults_), opening_ * 1000.0,
                  opening_cpu_ * 1000.0, opening_frames_, static_cast<unsigned long long>(peak_resident_kb_));
    return std::string(head) + "\"load_stages\": " + LoadStagesJson() + ", \"menu\": " + menu_ +
           ", \"menu_moving\": " + menu_moving_ + ", \"race\": " + race_ + ", \"race_capped\": " + race_capped_ + "}";
  }

 private:
  enum class Phase {
    kToMainMenu,
    kMenu,
    kMenuMoving,
    kToCourseMenu,
    kCoursePicked,
    kLoading,
    kOpening,
    kCountdown,
    kRace,
    kRaceCapped
  };

  void Next(Phase phase) {
    phase_ = phase;
    phase_frames_ = 0;
    next_key_frame_ = 0;
  }

  // Frames at the game's own cap: after the warm-up, `seconds` of them (at
  // least one). True once measured, with the figures in `json`.
  bool Measure(double seconds, std::string* json) {
    const int frames = std::max(1, int(seconds * double(cap_ > 0.0f ? cap_ : kUserFrameRate) + 0.5));
    if (phase_frames_ == kWarmUpFrames) from_ = FRAME_SAMPLE::Now();
    if (phase_frames_ != kWarmUpFrames + frames) return false;
    *json = PacedJson(from_, FRAME_SAMPLE::Now(), frames, cap_);
    return true;
  }

  template <class MENU_TYPE>
  static MENU_TYPE* SettledAt(Game& game) {
    MENU_CONTROLLER* menus = game.GetMenus();
    if (!menus || menus->outgoing || menus->transition_kind != TRANSITION_NONE) return nullptr;
    return dynamic_cast<MENU_TYPE*>(menus->Top());
  }

  static bool AtMainMenu(Game& game) { return SettledAt<MAIN_MENU>(game) != nullptr; }

  static bool RaceOver(Game& game) {
    return !game.GetLogic() || game.GetLogic()->GetState() == RACE_STATE_OVER;
  }

  // One key a step, each once the menu it is meant for has settled, and
  // again when the menu has not taken it in a while: from the main menu
  // (its first career item: continue with a career, else a new one) through
  // the name, the character and the race mode to the first course.
  void WalkToCourseMenu(Game& game) {
    if (phase_frames_ < next_key_frame_) return;
    const char* key = nullptr;
    bool picks_course = false;
    if (MAIN_MENU* main = SettledAt<MAIN_MENU>(game)) {
      const int32_t item = game.GetProfile()->has_profile ? MAIN_MENU::ITEM_CONTINUE : MAIN_MENU::ITEM_NEW_GAME;
      key = main->selected > item ? "Up" : main->selected < item ? "Down" : "Return";
    } else if (SettledAt<NAME_MENU>(game) || SettledAt<CHARACTER_MENU>(game)) {
      key = "Return";
    } else if (MODE_MENU* mode = SettledAt<MODE_MENU>(game)) {
      // The mode menu's last item is the race.
      key = mode->selected < mode->Count() - 1 ? "Right" : "Return";
    } else if (LEVEL_MENU* course = SettledAt<LEVEL_MENU>(game)) {
      key = course->selected > 0 ? "Left" : "Return";
      picks_course = course->selected == 0;
    }
    if (!key) return;
    if (picks_course) {
      SetLoadProgressHook(nullptr);
      before_ = MARK::Now();
      Next(Phase::kCoursePicked);
    } else {
      next_key_frame_ = phase_frames_ + kFramesPerKeyTry;
    }
    x_keys_.Press(key);
  }

  void StartLoad(const MARK& press) {
    g_load_from = press;
    g_load_stages.clear();
    SetLoadProgressHook(MarkLoadStage);
  }

  // A press of Down (Up on the way back) every quarter of a second, held
  // for a twelfth of one as a finger holds a key (the game reads its input
  // at its own steps, not every frame).
  void MoveSelection(Game& game) {
    const double rate = cap_ > 0.0f ? double(cap_) : double(kUserFrameRate);
    const int per_press = std::max(2, int(rate * kSecondsPerKeyPress + 0.5));
    const int held = std::clamp(int(rate * kSecondsKeyHeld + 0.5), 1, per_press - 1);
    const int into_press = phase_frames_ % per_press;
    if (into_press >= held) keyboard_.keys[kUpKey] = keyboard_.keys[kDownKey] = 0;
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

  BENCH_KEYBOARD keyboard_;
  X_KEYS x_keys_;
  double started_, set_aside_cpu_;
  FRAME_BENCH_PHASES phases_;
  float cap_ = 0.0f;
  bool moving_up_ = false;
  int next_key_frame_ = 0;
  // Wall and process CPU time at each frame's start during the hold.
  std::vector<std::pair<double, double>> hold_samples_;
  HOLD hold_;
  Phase phase_ = Phase::kToMainMenu;
  int phase_frames_ = 0;
  FRAME_SAMPLE from_;
  // The previous frame's start while the course's key is on its way.
  MARK before_, first_race_frame_;
  double first_frame_ = 0, main_menu_ = 0, load_ = 0, opening_ = 0;
  // Process CPU (every thread) at the main menu since the program began,
  // over the load and over the race's opening.
  double main_menu_cpu_ = 0, load_cpu_ = 0, opening_cpu_ = 0;
  int opening_frames_ = 0;
  // Minor page faults from the program's start to the main menu, and over
  // the load.
  uint64_t main_menu_faults_ = 0, load_faults_ = 0, peak_resident_kb_ = 0;
  std::string menu_ = "null", menu_moving_ = "null", race_ = "null", race_capped_ = "null";
};

int Usage() {
  std::fprintf(stderr,
               "usage: frame_bench <data root> <kaltaro|pellorin> [--size WxH] [--menu-seconds S] "
               "[--moving-seconds S] [--race-frames N] [--capped-race-seconds S]\n");
  return 2;
}

// A phase's length in seconds: above 0, at most an hour.
bool ReadSeconds(const char* text, double* seconds) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value > 0.0 && value <= 3600.0)) return false;
  *seconds = value;
  return true;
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
  FRAME_BENCH_PHASES phases;
  int width = 640, height = 480;
  if ((argc - 3) % 2 != 0) return Usage();
  for (int i = 3; i + 1 < argc; i += 2) {
    const char* value = argv[i + 1];
    bool read = true;
    if (std::strcmp(argv[i], "--size") == 0) {
      read = std::sscanf(value, "%dx%d", &width, &height) == 2 && width >= 320 && height >= 240 && width <= 4096 &&
             height <= 4096;
    } else if (std::strcmp(argv[i], "--menu-seconds") == 0) {
      read = ReadSeconds(value, &phases.menu_seconds);
    } else if (std::strcmp(argv[i], "--moving-seconds") == 0) {
      read = ReadSeconds(value, &phases.moving_seconds);
    } else if (std::strcmp(argv[i], "--capped-race-seconds") == 0) {
      read = ReadSeconds(value, &phases.capped_race_seconds);
    } else if (std::strcmp(argv[i], "--race-frames") == 0) {
      phases.race_frames = std::atoi(value);
      read = phases.race_frames >= 1;
    } else {
      read = false;
    }
    if (!read) return Usage();
  }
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
  FRAME_BENCH bench(started, copy_cpu, phases);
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
