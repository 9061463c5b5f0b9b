#include "game/game_resources.h"

#include "corvane/render/font.h"

GAME_RESOURCES GameResources;

namespace {

// A program run again in the same process (the tests do) finds the objects
// of the last run deleted: they are made again.
void LoadBank(SPRITE_BANK*& bank, const char* file) {
  if (!bank) bank = new SPRITE_BANK;
  bank->Load(file);
  bank->Init();
  bank->Free();
}

void LoadFont(FONT*& font, const char* file) {
  if (!font) font = new FONT;
  font->Load(file);
  font->Init(FONT_PROPORTIONAL);
  font->Free();
}

template <typename T>
void ReleaseAndDelete(T*& bank) {
  if (!bank) return;
  bank->Release();
  delete bank;
  bank = nullptr;
}

}  // namespace

GAME_RESOURCES::GAME_RESOURCES()
    : font16(new FONT),
      font30(new FONT),
      font60(new FONT),
      loading_picture(new SPRITE_BANK),
      load_animation(new SPRITE_BANK),
      flare1(new SPRITE_BANK),
      flare2(new SPRITE_BANK),
      snow(new SPRITE_BANK) {}

GAME_RESOURCES::~GAME_RESOURCES() { Release(); }

void GAME_RESOURCES::LoadLoadingScreen() {
  if (loading_screen_loaded) return;
  LoadBank(loading_picture, "screens\\loading.spr");
  LoadBank(load_animation, "screens\\loadanim.spr");
  LoadFont(font60, "fonts\\font60.spr");
  loading_screen_loaded = 1;
}

void GAME_RESOURCES::LoadAll() {
  LoadLoadingScreen();
  LoadFont(font16, "fonts\\font16.spr");
  LoadFont(font30, "fonts\\font30.spr");
  LoadBank(flare1, "part\\flare1.spr");
  LoadBank(flare2, "part\\flare2.spr");
  LoadBank(snow, "part\\snow.spr");
}

void GAME_RESOURCES::SwapLoadingScreen(const char* file) {
  if (loading_picture) loading_picture->Release();
  LoadBank(loading_picture, file);
}

void GAME_RESOURCES::Release() {
  // Every bank gives its textures back, the fonts too.
  ReleaseAndDelete(font16);
  ReleaseAndDelete(font30);
  ReleaseAndDelete(font60);
  ReleaseAndDelete(loading_picture);
  ReleaseAndDelete(load_animation);
  ReleaseAndDelete(flare1);
  ReleaseAndDelete(flare2);
  ReleaseAndDelete(snow);
  loading_screen_loaded = 0;
}
