#pragma once
// One session of scripted races: the frame hook of the program entry that
// requests each race in turn (cycling the modes, courses and characters),
// drives it with accelerate held and the steering keys toward the track's
// centre line ahead, leaves the level a second after the finish and reads
// the counters once the race is gone.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/dinput/input_backend.h"
#include "tools/soak/soak_counters.h"

class Game;

// A keyboard whose keys the driver sets; installed while it lives. Once the
// game shows its file-error screen (ShowingFileError), which loops without
// the frame hook, it presses Return there itself, which ends the program
// with that error.
class SOAK_KEYBOARD : public platform::dinput::InputBackend {
 public:
  SOAK_KEYBOARD();
  ~SOAK_KEYBOARD() override;
  SOAK_KEYBOARD(const SOAK_KEYBOARD&) = delete;
  SOAK_KEYBOARD& operator=(const SOAK_KEYBOARD&) = delete;

  int32_t DeviceCount() override { return 1; }
  void Describe(int32_t index, platform::dinput::InputDeviceDescription* description) override;
  bool ReadKeyboard(int32_t index, BYTE keys[256]) override;
  bool ReadMouse(int32_t, DIMOUSESTATE*) override { return false; }
  bool ReadJoystick(int32_t, platform::dinput::JoystickReading*) override { return false; }

  BYTE keys[256] = {};
  bool showing_file_error = false;  // main thread only

 private:
  int32_t error_screen_reads_ = 0;
};

// Which races a session runs: every mode on every course in turn, or only
// the given mode (0 race, 1 token dash, 2 slalom) and/or course (from 0);
// each race whole, or left after the given seconds of racing, as the pause
// menu's quit leaves it.
struct SOAK_SCHEDULE {
  int32_t mode = -1;            // -1: cycle
  int32_t course = -1;          // -1: cycle
  float racing_seconds = 0.0f;  // 0: to the finish
};

struct SOAK_RACE {
  int32_t number = 0;  // from 1, over the whole run
  int32_t mode = 0;
  int32_t course = 0;
  int32_t status = 0;  // the race result's RACE_STATUS, or -1 when left while racing
  float time = 0.0f;
  int32_t frames = 0;
  SOAK_COUNTERS after;  // read once the race had been left
};

class SOAK_SESSION {
 public:
  // Runs `races` races, numbered on from `first_number`; each finished one
  // is handed to `report`.
  SOAK_SESSION(int32_t races, int32_t first_number, const SOAK_SCHEDULE& schedule,
               std::function<void(const SOAK_RACE&)> report);

  // The program entry's frame hook; throws kSoakDone when all are run.
  void operator()(Game& game, int frame);
  int32_t RacesRun() const { return done_; }
  // Called on the main thread when the game meets a file error, before its
  // file-error screen loops: the keyboard leaves that screen.
  void OnFileError() { keyboard_.showing_file_error = true; }

  static constexpr const char* kSoakDone = "SOAK DONE";

 private:
  void StartRace(Game& game);
  void Drive(Game& game);

  SOAK_KEYBOARD keyboard_;
  int32_t races_;
  int32_t first_number_;
  SOAK_SCHEDULE schedule_;
  std::function<void(const SOAK_RACE&)> report_;
  int32_t done_ = 0;
  bool racing_ = false;   // a race was requested and not yet left
  bool left_ = false;     // the race was left; counters are read next frame
  int32_t race_frames_ = 0;
  SOAK_RACE current_;
};
