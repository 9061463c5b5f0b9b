#include "game/program_entry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sound_system.h"
#include "corvane/foundation/colour.h"
#include "corvane/foundation/controller.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/file_handle.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/locale.h"
#include "corvane/foundation/save_system.h"
#include "corvane/foundation/timer.h"
#include "corvane/foundation/window.h"
#include "corvane/render/engine_startup.h"
#include "corvane/render/font.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/video_card.h"
#include "corvane/render/texture.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/material.h"
#include "corvane/scene/stream.h"
#include "game/game.h"
#include "game/game_resources.h"
#include "game/game_sounds.h"
#include "game/game_title.h"
#include "game/loading_thread.h"
#include "game/menus/menu.h"
#include "game/menus/menu_text.h"
#include "game/menus/menu_view.h"
#include "game/world/ode_hooks.h"
#include "game/title.h"
#include "game/user_interface.h"

namespace {

constexpr int32_t kFileErrorText = 151;
std::string exit_text;
// Set when the player has left through the file-error screen, which named
// the file already: the message is then written but not shown again.
std::atomic<bool> file_error_seen{false};

void PresentFrame() {
  g_channel_controller.Update();
  CONTROLLER::UpdateAll();
  for (VIDEO_CARD* card : VideoCards) {
    if (card) card->Flip();
  }
}

Game*& CurrentGameSlot() {
  static Game* slot = nullptr;
  return slot;
}

[[noreturn]] void RunGame(const FRAME_HOOK& hook) {
  Locale().Reset();
  Locale().Load("English.txf", 0);
  Locale().SetLanguage(0);
  Game*& game = CurrentGameSlot();
  game = new Game;
  game->Init();
  TIMER timer;
  timer.Reset();
  for (int frame = 0;; ++frame) {
    if (hook) hook(*game, frame);
    const float dt = std::clamp(timer.GetDelta(true), 0.0f, 0.04f);
    game->Tick(dt);
    game->Draw();
    PresentFrame();
  }
}

bool ode_started_here = false;

// Room for what a level loads, made once at start-up so that loading a level
// does not grow the tables step by step: a run of empty slots at the end of
// each handle table (asked for and released again at once, which leaves the
// slots empty and the table that long), and capacity in the streaming
// loader's two request queues.
constexpr uint32_t kReservedVertexBuffers = 610;
constexpr uint32_t kReservedTextures = 140;
constexpr uint32_t kReservedMaterials = 120;
constexpr uint32_t kReservedEntities = 630;
constexpr int32_t kReservedTextureRequests = 40;
constexpr int32_t kReservedMeshRequests = 14;

template <class TABLE>
void ReserveSlots(TABLE& table, uint32_t n) {
  const int32_t first = table.Add(n);
  table.RemoveAt(static_cast<uint32_t>(first), static_cast<int32_t>(n));
}

void ReserveHandleTables() {
  // The first active card takes the card tables' reserves (slot 0 of the
  // card table is empty when adapter 0 is not active).
  if (VIDEO_CARD* card = FirstVideoCard()) {
    ReserveSlots(card->vertex_buffers, kReservedVertexBuffers);
    ReserveSlots(card->textures, kReservedTextures);
  }
  ReserveSlots(Materials, kReservedMaterials);
  ReserveSlots(Entities, kReservedEntities);
  // Every engine lock is the one recursive lock: taking one guards both.
  Stream.texture_lock.Lock(-1.0f);
  Stream.texture_queue.Allocate(kReservedTextureRequests);
  Stream.mesh_queue.Allocate(kReservedMeshRequests);
  Stream.texture_lock.Unlock();
}

void Shutdown() {
  // The string table goes with the run that loaded it: a later run, or a
  // test in the same process, starts without it.
  Locale().Reset();
  SystemFont.Release();
  GameResources.Release();
  CONTROLLER::ReleaseAll();
  // The game's sounds hold buffers of the sound system: they go before it.
  GameSounds.Release();
  // A caller that started the physics library before (a test program) closes it itself.
  if (ode_started_here) OdeShutdown();
  SfxShutdown();
  GraphicsShutdown();
  SystemShutdown();
}

}  // namespace

void FileErrorScreen() {
  // The name is copied at once: the screen's own drawing may open files.
  char file[kPathSize];
  std::snprintf(file, sizeof file, "%s", LastFailedFileName());
  // A load in progress keeps its thread drawing: it stops before this screen
  // draws from here.
  StopLoadingThread();
  MENU_VIEW view;
  view.SetClear(true, 0xFF000000u);
  const RECT2D box{120, 520, 160, 320};
  const RECT2D name_box{40, 600, 330, 370};
  const uint32_t white = PackColour(1, 1, 1, 1);
  for (;;) {
    if (view.Begin()) {
      if (SystemFont.sprite_count > 0) {
        MenuPrintWrapped(&SystemFont, box, MenuString(kFileErrorText), UI_LAYER_ERROR_TEXT, FONT_ALIGN_CENTRE | FONT_ALIGN_MIDDLE,
                         white, 1.0f);
        MenuPrintWrapped(&SystemFont, name_box, file, UI_LAYER_ERROR_TEXT, FONT_ALIGN_CENTRE | FONT_ALIGN_MIDDLE, white, 1.0f);
      }
      view.End();
    }
    if (CONTROLLER::KeyTriggered(28) || CONTROLLER::KeyTriggered(1)) {
      file_error_seen = true;
      // The text names its file: no file being read around it is added.
      char text[kErrorMessageSize + kPathSize];
      std::snprintf(text, sizeof text, "File Error Occurred: %s", file);
      ErrorAsItStands(text);
    }
    PresentFrame();
  }
}

bool IsPlayersOwnQuit(const std::string& text) { return text.empty() || text == "USER EXITED"; }

const char* LastExitText() { return exit_text.c_str(); }

void ReportFatalError(const TITLE_RECORD& title, const std::string& text, bool show) {
  // The engine's messages may end in a line break of their own.
  std::string message = text;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  std::fprintf(stderr, "%s: %s\n", title.name, message.c_str());
  std::fflush(stderr);
  if (show) ShowErrorBox(message.c_str(), title.full_title);
}

int RunProgram(const GAME_TITLE& title, const FRAME_HOOK& hook) {
  SelectTitle(title);
  exit_text.clear();
  file_error_seen = false;
  try {
    InterfaceWidth = 640.0f;
    InterfaceHeight = 480.0f;
    DebugPrint("Starting.\n");
    SystemInit();
    SetAppWindowStrings(title.name, title.full_title);
    GraphicsInit();
    SfxInit();
    ode_started_here = !OdeStarted();
    OdeStartup();
    ReserveHandleTables();
    FileSystem().SetErrorCallback(FileErrorScreen);
    SaveSystem().Init(title.save_name, title.full_title, title.first_word, title.second_word);
    if (VIDEO_CARD* card = FirstVideoCard()) {
      if (card->settings) card->settings->lock_window_frame_rate = 25.0f;
    }
    CONTROLLER::InitAll();
    SystemFont.Load("fonts\\Font1.spr");
    SystemFont.Init(0);
    SystemFont.Free();
    RunGame(hook);
  } catch (const char* text) {
    exit_text = text ? text : "";
  }
  FileSystem().SetErrorCallback(nullptr);
  // The game goes first: its menus give their textures and sounds back
  // while the engine still runs.
  delete CurrentGameSlot();
  CurrentGameSlot() = nullptr;
  Shutdown();
  if (IsPlayersOwnQuit(exit_text)) return 0;
  // Told after the shut-down, so that no full-screen window hides the box.
  ReportFatalError(title, exit_text, !file_error_seen);
  return 1;
}
