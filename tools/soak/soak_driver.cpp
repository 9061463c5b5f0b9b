#include "tools/soak/soak_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "corvane/foundation/matrix.h"
#include "corvane/render/video_card.h"
#include "tools/soak/centre_line_driver.h"
#include "game/game.h"
#include "game/race/game_logic.h"
#include "game/career/player_profile.h"
#include "game/title.h"
#include "platform/d3d8/fake_d3d8.h"

namespace {

// The default bindings: A accelerates, the arrows steer.
constexpr int kLeftKey = 203, kRightKey = 205, kAccelerateKey = 30;
constexpr int kReturnKey = 28;
// A race not over after this many frames (25 a second) stops the run.
constexpr int32_t kFrameBound = 25 * 600;
// The level suffix of each mode: race, token dash, slalom.
constexpr const char* kModeSuffix[3] = {"sp", "to", "sl"};

}  // namespace

SOAK_KEYBOARD::SOAK_KEYBOARD() { platform::dinput::SetInputBackend(this); }
SOAK_KEYBOARD::~SOAK_KEYBOARD() { platform::dinput::SetInputBackend(nullptr); }

void SOAK_KEYBOARD::Describe(int32_t, platform::dinput::InputDeviceDescription* description) {
  std::memset(description, 0, sizeof(*description));
  DIDEVICEINSTANCE& instance = description->instance;
  instance.dwSize = sizeof(instance);
  instance.guidInstance.Data1 = 0x50414B00u;
  instance.guidProduct.Data1 = 0x50414B01u;
  instance.dwDevType = DI8DEVTYPE_KEYBOARD;
  std::snprintf(instance.tszInstanceName, sizeof(instance.tszInstanceName), "Soak keyboard");
  std::snprintf(instance.tszProductName, sizeof(instance.tszProductName), "Soak keyboard");
  description->caps.dwSize = sizeof(DIDEVCAPS);
  description->caps.dwFlags = DIDC_ATTACHED;
  description->caps.dwDevType = DI8DEVTYPE_KEYBOARD;
  description->caps.dwButtons = 128;
}

bool SOAK_KEYBOARD::ReadKeyboard(int32_t, BYTE out[256]) {
  if (showing_file_error) {
    // The screen draws without the frame hook: its calls are dropped here,
    // and Return goes down on every other read, so that it is triggered.
    for (VIDEO_CARD* card : VideoCards) {
      if (card && card->device) d3d8::AsFakeDevice(card->device)->ClearCalls();
    }
    std::memset(keys, 0, sizeof keys);
    keys[kReturnKey] = (error_screen_reads_++ % 2) ? 0x80 : 0;
  }
  std::memcpy(out, keys, 256);
  return true;
}

SOAK_SESSION::SOAK_SESSION(int32_t races, int32_t first_number, const SOAK_SCHEDULE& schedule,
                           std::function<void(const SOAK_RACE&)> report)
    : races_(races), first_number_(first_number), schedule_(schedule), report_(std::move(report)) {}

void SOAK_SESSION::operator()(Game& game, int) {
  // The recording device keeps every call; nothing here reads them.
  for (VIDEO_CARD* card : VideoCards) {
    if (card && card->device) d3d8::AsFakeDevice(card->device)->ClearCalls();
  }
  if (left_) {
    // The frame after leaving: the race and its level are gone.
    left_ = false;
    current_.after = ReadSoakCounters();
    report_(current_);
    ++done_;
  }
  if (!racing_) {
    if (done_ >= races_) throw kSoakDone;
    StartRace(game);
    return;
  }
  if (++race_frames_ > kFrameBound) throw "soak: a race did not end within its bound";
  Drive(game);
}

void SOAK_SESSION::StartRace(Game& game) {
  const int32_t n = first_number_ + done_;
  current_ = SOAK_RACE{};
  current_.number = n;
  // Every mode on every course, with each character in turn.
  current_.mode = schedule_.mode >= 0 ? schedule_.mode : (n - 1) % 3;
  current_.course = schedule_.course >= 0 ? schedule_.course : ((n - 1) / 3) % 3;
  *game.GetRaceSetup() = RACE_SETUP{current_.mode, CurrentTitle().sport, (n - 1) % 5, current_.course};
  char name[32];
  std::snprintf(name, sizeof name, "levels\\level%d%s", current_.course + 1, kModeSuffix[current_.mode]);
  game.RequestLevel(name, current_.course);
  racing_ = true;
  race_frames_ = 0;
}

void SOAK_SESSION::Drive(Game& game) {
  GameLogic* logic = game.GetLogic();
  if (!logic) return;  // still loading
  if (logic->GetState() == RACE_STATE_OVER) {
    std::memset(keyboard_.keys, 0, sizeof keyboard_.keys);
    // A second after the end the level is left, as the result menus'
    // continue does.
    if (logic->time_since_finish > 1.0f) {
      current_.status = game.GetRaceResult()->status;
      current_.time = game.GetRaceResult()->time;
      current_.frames = race_frames_;
      game.QuitLevel();
      racing_ = false;
      left_ = true;
    }
    return;
  }
  if (schedule_.racing_seconds > 0.0f && logic->GetState() == RACE_STATE_RACING &&
      logic->GetResult()->time >= schedule_.racing_seconds) {
    std::memset(keyboard_.keys, 0, sizeof keyboard_.keys);
    current_.status = -1;
    current_.time = logic->GetResult()->time;
    current_.frames = race_frames_;
    game.QuitLevel();
    racing_ = false;
    left_ = true;
    return;
  }
  BYTE* keys = keyboard_.keys;
  SteerTowardCentreLine(*logic, keys, DRIVER_KEYS{kAccelerateKey, kLeftKey, kRightKey});
}
