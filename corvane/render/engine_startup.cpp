/*
 * Brings up and takes down the engine's process-wide services and its Direct3D video cards, and
 * holds the globals they set. SystemInit runs before GraphicsInit. At shut-down, GraphicsShutdown
 * releases the graphics side before SystemShutdown releases the settings, memory, threads and COM.
 * One video card is made per adapter, up to MAX_VIDEO_CARDS; each inactive card is then deleted
 * and its slot set to null, and later loops over VideoCards skip null slots.
 */
#include "corvane/render/engine_startup.h"

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/save_system.h"
#include "corvane/foundation/thread.h"
#include "corvane/foundation/window.h"
#include "corvane/render/video_card.h"
#include "corvane/render/video_card_resources.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/system_info.h"

MOVIE_LIST Movies;
HINSTANCE ModuleHandle = nullptr;
uint8_t OsWindows95 = 0;
uint8_t OsWindowsNT = 0;
uint8_t OsWindows2000 = 0;
GRAPHICS_SETTINGS* GraphicsSettings = nullptr;
SYSTEM_SETTINGS* SystemSettings = nullptr;

namespace {

constexpr UINT kDirectX8SdkVersion = 220;
constexpr DWORD kWindows95Family = 0x80000000u;

void CreateVideoCards() {
  UINT count = Direct3DInterface->GetAdapterCount();
  if (count == 0) Error("Unable to find a display adapter");
  // Adapters past MAX_VIDEO_CARDS get no card.
  if (count > UINT(MAX_VIDEO_CARDS)) count = MAX_VIDEO_CARDS;
  int32_t first_active = -1;
  for (UINT i = 0; i < count; ++i) {
    VideoCards[i] = new VIDEO_CARD(int32_t(i));
    if (first_active < 0 && VideoCards[i]->settings->active) first_active = int32_t(i);
  }
  // With no card marked active the first adapter is used, and its section
  // says so once the card is destroyed.
  if (first_active < 0) VideoCards[0]->settings->active = true;
}

void OpenActiveCards() {
  for (VIDEO_CARD*& card : VideoCards) {
    if (!card) continue;
    if (card->settings->active) {
      card->Open();
    } else {
      // The slot is nulled so that GraphicsShutdown and the other loops over VideoCards skip it.
      delete card;
      card = nullptr;
    }
  }
}

}  // namespace

void MOVIE_LIST::DeleteAll() {
  // Going from the last entry down keeps the indices still to visit valid while entries are
  // removed.
  for (int32_t i = movies.Count() - 1; i >= 0; --i) {
    delete *movies[i];
    movies.RemoveAt(uint32_t(i));
  }
  movies.Reset();
}

void ClassifyOperatingSystem(DWORD version) {
  OsWindows95 = OsWindowsNT = OsWindows2000 = 0;
  // For example, 0x80000004 sets the 95 flag, 4 sets the NT flag and 5 sets the 2000 flag. A
  // 95-family word with a major version below 4 sets none of the three.
  const DWORD major = version & 0xFF;
  if (version & kWindows95Family) {
    if (major >= 4) OsWindows95 = 1;
  } else if (major == 3 || major == 4) {
    OsWindowsNT = 1;
  } else {
    OsWindows2000 = 1;
  }
}

void CheckOperatingSystem(DWORD version) {
  ClassifyOperatingSystem(version);
  DebugPrint("%s\n", OsWindows95 ? "Windows 95/98/ME" : OsWindowsNT ? "Windows NT" : "Windows 2000 or later");
  // NT and the flagless case are refused; the flags stay set as classified.
  if (!OsWindows2000 && !OsWindows95) Error("Unsupported Operating System Encountered\n");
}

void SystemInit() {
  CoInitialize(nullptr);
  MemoryInit();
  THREAD::SystemStart();
  ModuleHandle = GetModuleHandleA(nullptr);
  CheckOperatingSystem(GetVersion());
  // Settings already made are kept, so a second call does not replace them.
  if (!GraphicsSettings) GraphicsSettings = new GRAPHICS_SETTINGS();
  if (!SystemSettings) SystemSettings = new SYSTEM_SETTINGS();
  FileSystem().AddPath(".");
  SaveSystem().InitDefault();
}

void GraphicsInit() {
  Direct3DInterface = Direct3DCreate8(kDirectX8SdkVersion);
  if (!Direct3DInterface) Error("Unable to create Direct3D interface");
  AppWindow = new APP_WINDOW();
  CreateVideoCards();
  OpenActiveCards();
  InitPrimitiveBuffer();
  InitMovies();
}

void GraphicsShutdown() {
  ReleaseMovies();
  StreamRelease();
  ReleaseMaterialsAndEntities();
  ReleasePrimitiveBuffer();
  // Deleting a null slot does nothing, and each slot is nulled, so a second shutdown finds no card
  // left to delete.
  for (VIDEO_CARD*& card : VideoCards) {
    delete card;
    card = nullptr;
  }
  delete AppWindow;
  AppWindow = nullptr;
  // Release is called only when the interface was created; the pointer is then nulled.
  if (Direct3DInterface) {
    Direct3DInterface->Release();
    Direct3DInterface = nullptr;
  }
}

void SystemShutdown() {
  SaveSystem().Release();
  FileSystem().ClearPaths();
  delete GraphicsSettings;
  GraphicsSettings = nullptr;
  delete SystemSettings;
  SystemSettings = nullptr;
  MemoryShutdown();
  StreamRelease();
  THREAD::SystemStop();
  CoUninitialize();
}

// Does nothing; the movie list starts empty.
void InitMovies() {}

void ReleaseMovies() { Movies.DeleteAll(); }
