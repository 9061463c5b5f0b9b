#pragma once
// The engine's start-up and shut-down around the game: SystemInit and
// GraphicsInit bring it up (in that order, before sound), GraphicsShutdown
// and SystemShutdown take it down (after sound).
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/settings.h"
#include "platform/win32/windows_types.h"

// A movie of the movie list; nothing makes one, so the list stays empty.
class MOVIE {
 public:
  virtual ~MOVIE() = default;
};

// The global movie list; at exit it deletes every movie that is left.
class MOVIE_LIST {
 public:
  ARRAY<MOVIE*> movies;

  MOVIE_LIST() = default;
  ~MOVIE_LIST() { DeleteAll(); }
  MOVIE_LIST(const MOVIE_LIST&) = delete;
  MOVIE_LIST& operator=(const MOVIE_LIST&) = delete;

  // From the last entry to the first: delete the movie, then its entry.
  void DeleteAll();
};
extern MOVIE_LIST Movies;

// The program's module handle, stored by SystemInit.
extern HINSTANCE ModuleHandle;
// Which family of system the program runs on; at most one is set. Nothing
// behaves differently by them.
extern uint8_t OsWindows95;    // 95, 98, ME
extern uint8_t OsWindowsNT;    // NT 3 or 4
extern uint8_t OsWindows2000;  // 2000 or later
// The two sections of the settings file that hold no keys.
extern GRAPHICS_SETTINGS* GraphicsSettings;
extern SYSTEM_SETTINGS* SystemSettings;

// Sets the three system flags from a version word (major version in the low
// byte, the top bit set for the 95 family).
void ClassifyOperatingSystem(DWORD version);
// Classifies the version; fatal unless it is of the 95 family or 2000 or
// later (NT 3 and 4 and 16-bit hosts are refused).
void CheckOperatingSystem(DWORD version);

// COM, the system check (fatal on an unsupported system), the two settings
// sections, the search path "." and the save-system defaults.
void SystemInit();
// Direct3D, the window, one video card per display adapter (at most four;
// inactive cards are deleted, the first is made active when none is, every
// active card is opened), the primitive buffer. Fatal without Direct3D or
// without any display adapter.
void GraphicsInit();
// Safe after a start-up that failed part of the way.
void GraphicsShutdown();
void SystemShutdown();

void InitMovies();
void ReleaseMovies();
