/*
 * Loads, swaps and gives back the game's shared fonts and sprite banks, held in the global
 * GameResources. The constructor makes each object empty; LoadLoadingScreen and LoadAll fill them
 * from their files, and Release gives back their textures and deletes them, leaving nulls that
 * LoadBank and LoadFont make again. Course loading pictures are read ahead one per call into the
 * kept_ slots, each with its file name, and SwapLoadingScreen trades a kept one with the shown
 * picture instead of reading the file again.
 */
#include "game/game_resources.h"

#include <cstdio>
#include <cstring>
#include <utility>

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
  // The shown picture's file is recorded so that Holds and SwapLoadingScreen can match it by name.
  std::snprintf(loading_file_, sizeof loading_file_, "%s", "screens\\loading.spr");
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
  for (int32_t i = 0; i < kCourses; ++i) {
    if (kept_[i] && kept_[i]->sprite_count > 0 && std::strcmp(kept_file_[i], file) == 0) {
      // Pointer and name are swapped together so each picture stays paired with its file; the
      // picture it replaces lands in the kept slot, so showing it again later is a swap too.
      std::swap(loading_picture, kept_[i]);
      std::swap(loading_file_, kept_file_[i]);
      return;
    }
  }
  // With no kept copy, the shown picture's textures are given back and the same object is loaded
  // again from the file.
  if (loading_picture) loading_picture->Release();
  LoadBank(loading_picture, file);
  std::snprintf(loading_file_, sizeof loading_file_, "%s", file);
}

void GAME_RESOURCES::CoursePictureFile(int32_t course, char (&file)[32]) {
  // Courses count from 0 but the files from 1: course 0 reads screens\loading1.spr.
  std::snprintf(file, sizeof file, "screens\\loading%d.spr", int(course + 1));
}

bool GAME_RESOURCES::Holds(const char* file) const {
  if (loading_picture && loading_picture->sprite_count > 0 && std::strcmp(loading_file_, file) == 0) return true;
  for (int32_t i = 0; i < kCourses; ++i) {
    if (kept_[i] && kept_[i]->sprite_count > 0 && std::strcmp(kept_file_[i], file) == 0) return true;
  }
  return false;
}

bool GAME_RESOURCES::LoadNextCoursePicture() {
  for (int32_t course = 0; course < kCourses; ++course) {
    char file[32];
    CoursePictureFile(course, file);
    if (Holds(file)) continue;
    // The slot of a picture given back, or an empty one.
    for (int32_t i = 0; i < kCourses; ++i) {
      // A slot with sprites holds another course's picture; a null, released or empty slot takes
      // this file.
      if (kept_[i] && kept_[i]->sprite_count > 0) continue;
      LoadBank(kept_[i], file);
      std::snprintf(kept_file_[i], sizeof kept_file_[i], "%s", file);
      return true;
    }
    return false;
  }
  return false;
}

void GAME_RESOURCES::GiveBackPicturesNotShown() {
  for (int32_t i = 0; i < kCourses; ++i) {
    // The object stays for LoadBank to reuse, and the cleared name keeps Holds and
    // SwapLoadingScreen from matching it.
    if (kept_[i]) kept_[i]->Release();
    kept_file_[i][0] = '\0';
  }
}

void GAME_RESOURCES::GiveBackShownPicture() {
  if (loading_picture) loading_picture->Release();
  loading_file_[0] = '\0';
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
  for (int32_t i = 0; i < kCourses; ++i) {
    ReleaseAndDelete(kept_[i]);
    kept_file_[i][0] = '\0';
  }
  loading_file_[0] = '\0';
  loading_screen_loaded = 0;
}
