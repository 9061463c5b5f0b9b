#pragma once
// The game's shared fonts and sprite banks: the 16, 30 and 60 pixel fonts,
// the loading-screen pictures and the flare and snow particle sprites.
#include <cstdint>

class FONT;
class SPRITE_BANK;

class GAME_RESOURCES {
 public:
  GAME_RESOURCES();
  ~GAME_RESOURCES();
  GAME_RESOURCES(const GAME_RESOURCES&) = delete;
  GAME_RESOURCES& operator=(const GAME_RESOURCES&) = delete;

  // Once: the loading picture, the load animation and the 60-pixel font.
  void LoadLoadingScreen();
  void LoadAll();
  void SwapLoadingScreen(const char* file);
  // Gives back every bank's textures and deletes all eight objects; safe twice.
  void Release();

  uint8_t loading_screen_loaded = 0;
  FONT* font16 = nullptr;
  FONT* font30 = nullptr;
  FONT* font60 = nullptr;
  SPRITE_BANK* loading_picture = nullptr;
  SPRITE_BANK* load_animation = nullptr;
  SPRITE_BANK* flare1 = nullptr;
  SPRITE_BANK* flare2 = nullptr;
  SPRITE_BANK* snow = nullptr;
};

extern GAME_RESOURCES GameResources;
