#pragma once
// Helpers of the tests that drive a program through its menus with scripted
// key presses (DIK_ codes of platform/dinput/key_codes.h).
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "game/menus/menu.h"
#include "platform/dinput/key_codes.h"
#include "tests/support/fake_input.h"

// The menu on top once no transition runs; null while one does or when the
// top menu is of another kind.
template <typename T>
T* TopMenu(Game& game) {
  MENU_CONTROLLER* menus = game.GetMenus();
  if (!menus || menus->outgoing || menus->transition_kind != TRANSITION_NONE) return nullptr;
  return dynamic_cast<T*>(menus->Top());
}

template <typename T>
bool TopIs(Game& game) {
  return TopMenu<T>(game) != nullptr;
}

// The whole content of a file the program wrote ("" when there is none).
inline std::string ReadWrittenFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One scripted key press: wait for a state, press the key for two frames,
// release it for two.
struct FRONT_END_STEP {
  std::function<bool(Game&)> ready;
  int key;
};

class FRONT_END_RUN {
 public:
  FRONT_END_RUN(FakeInputBackend& input, int keyboard, std::vector<FRONT_END_STEP> steps)
      : input_(input), keyboard_(keyboard), steps_(std::move(steps)) {}

  void operator()(Game& game, int frame) {
    frames_ = frame;
    if (frame > 20000) throw "front end script stalled";
    Observe(game);
    auto& keys = input_.device(keyboard_).keys;
    if (phase_ > 0) {
      if (--phase_ == 2) keys[held_] = 0;
      return;
    }
    if (next_ >= steps_.size() || !steps_[next_].ready(game)) return;
    held_ = steps_[next_].key;
    keys[held_] = 0x80;
    phase_ = 4;
    ++next_;
  }

  size_t StepsDone() const { return next_; }
  std::function<void(Game&)> observer;

 private:
  void Observe(Game& game) {
    if (observer) observer(game);
  }
  FakeInputBackend& input_;
  int keyboard_;
  std::vector<FRONT_END_STEP> steps_;
  size_t next_ = 0;
  int phase_ = 0;
  int held_ = 0;
  int frames_ = 0;
};
