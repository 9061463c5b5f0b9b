#pragma once
// Helpers of the tests that drive a program through its menus with scripted
// key presses (DIK_ codes of platform/dinput/key_codes.h).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/game.h"
#include "game/menus/menu.h"
#include "platform/dinput/key_codes.h"

// The menu on top once no transition runs; null while one does or when the
// top menu is of another kind.
template <typename T>
T* TopMenu(Game& game) {
  MENU_CONTROLLER* menus = game.GetMenus();
  if (!menus || menus->outgoing || menus->transition_kind != 0) return nullptr;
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
