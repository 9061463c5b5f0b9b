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
  // Shows the picture from the file on the loading screen; a picture loaded
  // ahead is taken as it stands, and the one it replaces is kept.
  void SwapLoadingScreen(const char* file);
  // The file of a course's loading picture (course 0 first).
  static void CoursePictureFile(int32_t course, char (&file)[32]);
  // Loads the first course picture not loaded yet; false once all are. The
  // menus call it once a frame after the start-up screens, so that a chosen
  // course waits for none.
  bool LoadNextCoursePicture();
  // Whether the picture of the file is loaded (shown or kept).
  bool Holds(const char* file) const;
  // A course's load and race need only its own picture: the others (the
  // generic one too) are given back when the load starts, and the shown one
  // when it ends; LoadNextCoursePicture reads the courses' again.
  void GiveBackPicturesNotShown();
  void GiveBackShownPicture();
  // Gives back every bank's textures and deletes every object; safe twice.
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

  static constexpr int32_t kCourses = 3;

 private:
  // The file the loading picture came from, and the pictures kept beside it
  // with theirs (empty: none).
  char loading_file_[32] = {};
  SPRITE_BANK* kept_[kCourses] = {};
  char kept_file_[kCourses][32] = {};
};

extern GAME_RESOURCES GameResources;
