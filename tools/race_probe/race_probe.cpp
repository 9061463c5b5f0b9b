// race_probe <data root> [options]: one scripted race on each chosen level,
// headless, with the virtual clock, and for each a line with the driver,
// the level, the status, the time (with the slalom penalty), the tokens and
// the token-dash score, the place the run takes in the default tables
// (1 to 6; 0 when it takes none; a medal is a place of 1 to 3), the racing
// frames and the CPU milliseconds of the whole process per racing frame.
//   --title kaltaro|pellorin      (both)
//   --mode race|token|slalom      (every mode)
//   --course 1|2|3                (every course)
//   --driver none|centre|good     (good): no input; accelerate held toward
//                                 the centre line; the racing line, the next
//                                 token or the next gate's inner side
//   --device fake|gl              (fake): the recording device, or the OpenGL
//                                 device offscreen
//   --size WxH                    (640x480) the window and back buffer size
//   --shots FOLDER --at S,S,...   (gl) the frame at each race time S (seconds;
//                                 0 is the countdown) as FOLDER/<level>-<S>.png
//   --crash S                     the rider crashes where it is at race time
//                                 S, as after hitting an obstacle (what a
//                                 crash costs the run)
//   --trace S                     a line every S race seconds: the time, the
//                                 way along the track (0 to 1), the speed,
//                                 the place across it (-1 to 1), airborne,
//                                 crashed
//   --fingerprint 1               after each line, the run's bits: the time's,
//                                 a hash of the rider's body state on every
//                                 racing frame, of the replay and of the
//                                 profile the run was entered into
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/render/video_card.h"
#include "game/career/mode_rules.h"
#include "game/career/player_profile.h"
#include "game/game.h"
#include "game/program_entry.h"
#include "game/race/game_logic.h"
#include "game/rider/player.h"
#include "game/world/player_contact.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/fake_d3d8.h"
#include "platform/d3d8/pixel_formats.h"
#include "platform/win32/clock.h"
#include "tools/bench_figures/bench_figures.h"
#include "tools/race_probe/race_drivers.h"
#include "tools/snapshot/png_file.h"
#include "tools/soak/soak_driver.h"

namespace fs = std::filesystem;

namespace {

// DriveProbe writes 0x80 or 0 at these indexes of keyboard_.keys on each call; every other key
// stays 0.
constexpr int kLeftKey = 203, kRightKey = 205, kAccelerateKey = 30;
// 15000 calls: once a race's frame count passes this, operator() throws, so a rider that never
// finishes ends the run with an error instead of looping forever.
constexpr int32_t kFrameBound = 25 * 600;
// Both indexed by LEVEL::mode; for example course index 1 with mode 2 gives the level name
// "level2sl".
constexpr const char* kModeSuffix[3] = {"sp", "to", "sl"};
constexpr const char* kModeName[3] = {"race", "token", "slalom"};
// Thrown once every level has run; RunTitle counts the run as a success only when the exit text
// equals this.
constexpr const char* kDone = "PROBE DONE";

struct PROBE_OPTIONS {
  fs::path root;
  const GAME_TITLE* only_title = nullptr;
  // -1 means every mode or course; ParseOptions briefly stores -2 for an unknown mode name so it
  // can tell it apart from -1.
  int32_t mode = -1, course = -1;
  PROBE_DRIVER driver = PROBE_DRIVER::kGood;
  bool gl = false;
  std::string shots;
  // Race times in seconds, used only when shots is set; TakeShots takes them in list order.
  std::vector<float> at;
  // A trace of 0 or less turns tracing off, and a negative crash time turns the crash off.
  float trace = 0.0f;
  float crash = -1.0f;
  bool fingerprint = false;
  int width = 640, height = 480;
};

// FNV-1a over raw bytes: equal hashes mean bit-identical runs.
uint64_t HashBytes(uint64_t hash, const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}
// The 64-bit FNV offset basis, where every hash here starts.
constexpr uint64_t kHashStart = 14695981039346656037ull;

// The place a run takes in the default tables: 1 to 6, or 0.
int32_t DefaultPlace(const RACE_SETUP& setup, const RACE_RESULT& result) {
  // A freshly reset profile, so the place never depends on tables a saved profile may hold.
  PLAYER_PROFILE profile;
  profile.ResetToDefaults();
  const SCORE_ENTRY* table = profile.GetTable(setup.sport, setup.mode, setup.course);
  const int32_t score = TokenDashScore(result);
  const float time = RankedTime(setup.mode, result);
  // The first row the run strictly beats gives the place: a time of 61.0 against rows of 60.0 then
  // 62.0 beats row index 1 and returns 2; a tie beats nothing.
  for (int32_t r = 0; r < kTableRows; ++r) {
    const bool beats = RanksByScore(setup.mode) ? score > table[r].score : time < table[r].time;
    if (beats) return r + 1;
  }
  return 0;
}

// Reads the back buffer back, converts each pixel to 32 bits with alpha forced opaque and writes a
// PNG; on a missing device or a failed call it writes nothing.
void WriteBackBuffer(const std::string& path) {
  VIDEO_CARD* card = FirstVideoCard();
  if (!card || !card->device) return;
  IDirect3DSurface8* back_buffer = nullptr;
  if (FAILED(card->device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer))) return;
  D3DSURFACE_DESC desc{};
  back_buffer->GetDesc(&desc);
  D3DLOCKED_RECT locked{};
  if (SUCCEEDED(back_buffer->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    // The size is computed in size_t, so width times height cannot wrap in 32 bits.
    std::vector<uint32_t> pixels(size_t(desc.Width) * desc.Height);
    const UINT bytes = platform::d3d8::FormatBytesPerPixel(desc.Format);
    for (UINT y = 0; y < desc.Height; ++y) {
      // Rows are stepped by the lock's Pitch rather than width times pixel size, since a row can
      // hold padding bytes.
      const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
      for (UINT x = 0; x < desc.Width; ++x)
        pixels[size_t(y) * desc.Width + x] = platform::d3d8::ReadPixel(desc.Format, row + x * bytes) | 0xFF000000u;
    }
    // Unlocked before the PNG is written, so the surface is not held locked during file output.
    back_buffer->UnlockRect();
    std::string error;
    if (!WritePng(path, desc.Width, desc.Height, pixels, &error)) std::fprintf(stderr, "%s\n", error.c_str());
  }
  back_buffer->Release();
}

struct LEVEL {
  int32_t mode, course;
};

// A state machine stepped once per call from RunProgram: with no race it starts the next level,
// and in a race it counts a frame, shoots, traces, crashes, fingerprints and drives; Finish ends
// the race, and the next call starts the next level.
class PROBE_SESSION {
 public:
  PROBE_SESSION(const PROBE_OPTIONS& options, const GAME_TITLE& title, std::vector<LEVEL> levels)
      : options_(options), title_(title), levels_(std::move(levels)) {}

  void operator()(Game& game, int) {
    // Clears the fake device's record on each call, so recorded calls do not pile up over a long
    // race.
    if (!options_.gl) {
      for (VIDEO_CARD* card : VideoCards)
        if (card && card->device) d3d8::AsFakeDevice(card->device)->ClearCalls();
    }
    if (!racing_) {
      if (next_ >= levels_.size()) throw kDone;
      // The level is only requested on this call; driving starts on a later one.
      Start(game);
      return;
    }
    // frames_ counts every call of a race, countdown and finish included, unlike racing_frames_.
    if (++frames_ > kFrameBound) throw "race_probe: a race did not end within its bound";
    GameLogic* logic = game.GetLogic();
    // With no logic yet there is nothing to drive, but the call still counts toward the bound.
    if (!logic) return;
    TakeShots(*logic);
    Trace(*logic);
    Crash(*logic);
    if (logic->GetState() == RACE_STATE_OVER) {
      // Keys are cleared after the finish, and the level is left only once more than a second has
      // passed since it.
      std::memset(keyboard_.keys, 0, sizeof keyboard_.keys);
      if (logic->time_since_finish > 1.0f) Finish(game);
      return;
    }
    // Hashed on every call before the race is over, countdown included, so the fingerprint covers
    // those frames too.
    if (options_.fingerprint) HashRider(*logic);
    if (logic->GetState() == RACE_STATE_RACING) {
      // CPU time is sampled at the first and at each racing frame; Finish divides by
      // racing_frames_ - 1 intervals, so 101 frames over 2.0 s of CPU give 20 ms.
      if (racing_frames_ == 0) cpu_start_ = ProcessCpuSeconds();
      ++racing_frames_;
      cpu_end_ = ProcessCpuSeconds();
    }
    DriveProbe(options_.driver, *logic, driver_memory_, keyboard_.keys, DRIVER_KEYS{kAccelerateKey, kLeftKey, kRightKey});
  }

 private:
  // Reads levels_[next_], so it names the running level only until Finish increments next_, which
  // is why Finish prints before incrementing.
  std::string LevelName() const {
    const LEVEL& level = levels_[next_];
    return "level" + std::to_string(level.course + 1) + kModeSuffix[level.mode];
  }

  // Resets every per-race field, driver memory included, so ramps found on one level never steer
  // the next.
  void Start(Game& game) {
    const LEVEL& level = levels_[next_];
    *game.GetRaceSetup() = RACE_SETUP{level.mode, title_.sport, 0, level.course};
    // For example "levels\level1sp" for course index 0 in race mode.
    const std::string name = "levels\\" + LevelName();
    game.RequestLevel(name.c_str(), level.course);
    racing_ = true;
    frames_ = racing_frames_ = 0;
    rider_hash_ = kHashStart;
    shot_ = 0;
    next_trace_ = 0.0f;
    crashed_ = false;
    driver_memory_ = PROBE_DRIVER_MEMORY{};
  }

  void Crash(GameLogic& logic) {
    // At most one crash per race, at the first racing call whose race clock has reached the given
    // time.
    if (options_.crash < 0.0f || crashed_ || logic.GetState() != RACE_STATE_RACING) return;
    if (logic.race_clock < options_.crash || !logic.GetPlayer()) return;
    // Trace reports the rider as crashed while crash_time is above zero.
    logic.GetPlayer()->crash_time = 2.5f;  // the rider's own crash time
    crashed_ = true;
  }

  void TakeShots(const GameLogic& logic) {
    if (options_.shots.empty() || shot_ >= options_.at.size()) return;
    const float due = options_.at[shot_];
    // A time of 0 or less means a countdown shot, taken once the race has run more than 40 calls;
    // other times wait for the race clock.
    const bool now = due <= 0.0f ? logic.GetState() == RACE_STATE_COUNTDOWN && frames_ > 40
                                 : logic.GetState() != RACE_STATE_COUNTDOWN && logic.race_clock >= due;
    if (!now) return;
    char suffix[32];
    // The seconds are truncated, so 12.5 gives "-012.png"; only one shot is taken per call, so
    // equal times land on consecutive frames.
    std::snprintf(suffix, sizeof suffix, "-%03d.png", static_cast<int>(due));
    WriteBackBuffer(options_.shots + "/" + title_.name + "-" + LevelName() + suffix);
    ++shot_;
  }

  void Trace(GameLogic& logic) {
    if (options_.trace <= 0.0f || logic.GetState() != RACE_STATE_RACING || logic.race_clock < next_trace_) return;
    // The next line is due trace seconds after this call's clock, so the gaps can stretch by up to
    // a frame's step.
    next_trace_ = logic.race_clock + options_.trace;
    const PLAYER* player = logic.GetPlayer();
    if (!player) return;
    TRACK_INFO at;
    logic.QueryTrack(logic.track_parameter, at);
    std::printf("  trace %6.2f %6.4f %5.1f %5.2f %d %d %d %d\n", logic.race_clock, logic.track_parameter,
                player->forward_speed, at.lateral, player->airborne, player->crash_time > 0.0f ? 1 : 0,
                PlayerContact.on_ground, PlayerContact.obstacle_hit ? 1 + PlayerContact.obstacle_kind : 0);
  }

  void HashRider(GameLogic& logic) {
    const PLAYER* player = logic.GetPlayer();
    if (!player || !player->body) return;
    // The body state is hashed as raw dReal bytes, so runs match only when every bit of it
    // matches.
    rider_hash_ = HashBytes(rider_hash_, dBodyGetPosition(player->body), 3 * sizeof(dReal));
    rider_hash_ = HashBytes(rider_hash_, dBodyGetQuaternion(player->body), 4 * sizeof(dReal));
    rider_hash_ = HashBytes(rider_hash_, dBodyGetLinearVel(player->body), 3 * sizeof(dReal));
    rider_hash_ = HashBytes(rider_hash_, dBodyGetAngularVel(player->body), 3 * sizeof(dReal));
    rider_hash_ = HashBytes(rider_hash_, &logic.player_yaw, sizeof logic.player_yaw);
    rider_hash_ = HashBytes(rider_hash_, &logic.track_parameter, sizeof logic.track_parameter);
    rider_hash_ = HashBytes(rider_hash_, &logic.race_clock, sizeof logic.race_clock);
  }

  void PrintFingerprint(Game& game) {
    const RACE_RESULT& result = *game.GetRaceResult();
    uint64_t replay_hash = kHashStart;
    // With no replay the hash stays kHashStart; the frame count is hashed as well as the frames.
    if (const ReplayData* replay = game.GetReplay()) {
      if (replay->frames)
        replay_hash = HashBytes(replay_hash, replay->frames, size_t(replay->frame_count) * sizeof(REPLAY_FRAME));
      replay_hash = HashBytes(replay_hash, &replay->frame_count, sizeof replay->frame_count);
    }
    const uint64_t profile_hash = HashBytes(kHashStart, game.GetProfile(), sizeof(PLAYER_PROFILE));
    uint32_t time_bits = 0, penalty_bits = 0;
    // memcpy gives the floats' exact bits, which tell bit-identical runs apart where a printed
    // decimal could not.
    std::memcpy(&time_bits, &result.time, 4);
    std::memcpy(&penalty_bits, &result.penalty_time, 4);
    std::printf("  bits time %08x penalty %08x faults %d rider %016llx replay %016llx profile %016llx\n", time_bits,
                penalty_bits, result.faults, static_cast<unsigned long long>(rider_hash_),
                static_cast<unsigned long long>(replay_hash), static_cast<unsigned long long>(profile_hash));
  }

  void Finish(Game& game) {
    const RACE_RESULT& result = *game.GetRaceResult();
    const RACE_SETUP& setup = *game.GetRaceSetup();
    // Indexed in the order of PROBE_DRIVER's enumerators.
    const char* drivers[3] = {"none", "centre", "good"};
    // Fewer than two racing frames give no interval, so 0 is printed.
    const double cpu_ms = racing_frames_ > 1 ? (cpu_end_ - cpu_start_) * 1000.0 / (racing_frames_ - 1) : 0.0;
    std::printf("%-8s %-6s %-6s %-7s %d %7.2f %4d %5d %d %5d %6.2f\n", title_.name, drivers[int(options_.driver)],
                kModeName[setup.mode], LevelName().c_str(), int(result.status),
                RankedTime(setup.mode, result), result.tokens, TokenDashScore(result), result.status == RACE_STATUS_FINISHED ? DefaultPlace(setup, result) : 0,
                racing_frames_, cpu_ms);
    if (options_.fingerprint) PrintFingerprint(game);
    std::fflush(stdout);
    // racing_ false and the incremented next_ make the next call start the next level.
    game.QuitLevel();
    racing_ = false;
    ++next_;
  }

  // Held by reference: the options and title must outlive the session.
  const PROBE_OPTIONS& options_;
  const GAME_TITLE& title_;
  std::vector<LEVEL> levels_;
  SOAK_KEYBOARD keyboard_;
  size_t next_ = 0;
  bool racing_ = false;
  int32_t frames_ = 0, racing_frames_ = 0;
  size_t shot_ = 0;
  float next_trace_ = 0.0f;
  bool crashed_ = false;
  double cpu_start_ = 0.0, cpu_end_ = 0.0;
  uint64_t rider_hash_ = kHashStart;
  PROBE_DRIVER_MEMORY driver_memory_;
};

// Levels run course by course and, within each, in mode order; --mode slalom alone gives course
// indexes 0, 1 and 2 in slalom.
bool RunTitle(const PROBE_OPTIONS& options, const GAME_TITLE& title, const fs::path& data) {
  std::vector<LEVEL> levels;
  for (int32_t course = 0; course < 3; ++course)
    for (int32_t mode = 0; mode < 3; ++mode)
      if ((options.mode < 0 || options.mode == mode) && (options.course < 0 || options.course == course))
        levels.push_back({mode, course});
  const fs::path previous = fs::current_path();
  // The title's data is copied into a folder named for this process and title, and the run works
  // there, so files it writes under the working directory land in the copy, which is removed
  // afterwards.
  const fs::path folder = fs::temp_directory_path() / ("race_probe_" + std::to_string(::getpid()) + "_" + title.name);
  // Clears any leftover folder first, since this recursive copy fails on files that already exist.
  fs::remove_all(folder);
  fs::copy(data, folder, fs::copy_options::recursive);
  fs::current_path(folder);
  std::ofstream("race_probe.ini") << WindowedSettings(options.width, options.height);
  if (!options.gl) {
    d3d8::SetDirect3DCreate8Override(
        [](UINT) -> IDirect3D8* { return d3d8::CreateFakeDirect3D8({d3d8::FakeAdapter()}); });
  }
  PROBE_SESSION session(options, title, levels);
  // Passed by std::ref, so RunProgram steps this very session and its state persists between
  // calls.
  RunProgram(title, std::ref(session));
  // Read before the override and working directory are reset; any text other than kDone, the frame
  // bound's included, makes the title fail.
  const std::string exit_text = LastExitText();
  d3d8::SetDirect3DCreate8Override(nullptr);
  fs::current_path(previous);
  fs::remove_all(folder);
  if (exit_text != kDone) {
    std::fprintf(stderr, "race_probe: %s: %s\n", title.name, exit_text.c_str());
    return false;
  }
  return true;
}

bool ParseOptions(int argc, char** argv, PROBE_OPTIONS& options) {
  if (argc < 2) return false;
  options.root = fs::absolute(argv[1]);
  // Options come in pairs after the data root; a trailing option with no value is skipped by the
  // loop, then rejected by the argc check: "race_probe root --mode" has argc 3.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--title") {
      if (value != "kaltaro" && value != "pellorin") return false;
      options.only_title = value == "kaltaro" ? &KaltaroTitle : &PellorinTitle;
    } else if (option == "--mode") {
      options.mode = value == "race" ? 0 : value == "token" ? 1 : value == "slalom" ? 2 : -2;
      if (options.mode < -1) return false;
    } else if (option == "--course") {
      // A non-number reads as 0, which becomes -1 and is rejected.
      options.course = std::atoi(value.c_str()) - 1;
      if (options.course < 0 || options.course > 2) return false;
    } else if (option == "--driver") {
      if (value == "none") options.driver = PROBE_DRIVER::kNone;
      else if (value == "centre") options.driver = PROBE_DRIVER::kCentre;
      else if (value == "good") options.driver = PROBE_DRIVER::kGood;
      else return false;
    } else if (option == "--device") {
      if (value != "fake" && value != "gl") return false;
      options.gl = value == "gl";
    } else if (option == "--shots") {
      options.shots = fs::absolute(value).string();
    } else if (option == "--size") {
      if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2 || options.width < 64 ||
          options.height < 64 || options.width > 4096 || options.height > 4096)
        return false;
    } else if (option == "--fingerprint") {
      // Any value other than "1" leaves fingerprints off.
      options.fingerprint = value == "1";
    } else if (option == "--trace") {
      // A non-number reads as 0: for --trace that turns tracing off, and for --crash below it
      // means a crash at the first racing frame.
      options.trace = std::strtof(value.c_str(), nullptr);
    } else if (option == "--crash") {
      options.crash = std::strtof(value.c_str(), nullptr);
    } else if (option == "--at") {
      std::stringstream list(value);
      std::string item;
      while (std::getline(list, item, ',')) options.at.push_back(std::strtof(item.c_str(), nullptr));
    } else {
      return false;
    }
  }
  return argc % 2 == 0;
}

fs::path DataSetOf(const PROBE_OPTIONS& options, const GAME_TITLE& title) {
  return options.root / (&title == &KaltaroTitle ? "kaltaro" : "pellorin");
}

}  // namespace

int main(int argc, char** argv) {
  PROBE_OPTIONS options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: race_probe <data root> [--title kaltaro|pellorin] [--mode race|token|slalom] "
                 "[--course 1-3] [--driver none|centre|good] [--device fake|gl] [--size WxH] [--shots FOLDER --at S,S,...] [--crash S] [--trace S] [--fingerprint 1]\n");
    return 2;
  }
  if (!options.shots.empty()) fs::create_directories(options.shots);
  // The final 0 keeps any value already set in the environment.
  setenv("SDL_VIDEODRIVER", options.gl ? "offscreen" : "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  platform::SetVirtualClock(true);
  std::vector<const GAME_TITLE*> titles;
  // Every chosen data set is checked before any race runs, so a missing folder stops the program
  // before output begins.
  for (const GAME_TITLE* title : {&KaltaroTitle, &PellorinTitle}) {
    if (options.only_title && options.only_title != title) continue;
    if (!fs::is_directory(DataSetOf(options, *title))) {
      std::fprintf(stderr, "race_probe: no data set at %s\n", DataSetOf(options, *title).string().c_str());
      return 2;
    }
    titles.push_back(title);
  }
  std::printf("title    driver mode   level   status time tokens score place frames cpu_ms\n");
  for (const GAME_TITLE* title : titles) {
    // The first title that fails stops the program with status 1.
    if (!RunTitle(options, *title, DataSetOf(options, *title))) return 1;
  }
  return 0;
}
