#include "game/loading_thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "corvane/audio/channel_controller.h"
#include "corvane/foundation/timer.h"
#include "corvane/foundation/window.h"
#include "corvane/render/back_buffer_keeping.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/font.h"
#include "corvane/render/video_card.h"
#include "game/game_resources.h"
#include "game/menus/menu_text.h"
#include "game/menus/menu_view.h"
#include "game/title.h"
#include "game/user_interface.h"

namespace {

// The thread of the load in progress (main thread only: Launch, Finish and
// the file-error screen all run there).
std::atomic<LOADING_THREAD*> g_running{nullptr};

// The loading screen draws from its own thread while the main thread loads:
// the cards are shared until the load is over.
void ShareCards(bool shared) {
  for (VIDEO_CARD* card : VideoCards) {
    if (card) card->ShareDrawing(shared);
  }
}

// A pass rests this long after its frame, in slices of the second length.
constexpr float kPassRestSeconds = 0.01f;
constexpr float kRestSliceSeconds = 0.001f;

}  // namespace

void LOADING_THREAD::Launch() {
  // Cleared before the body starts, not by it: a pause asked for at once
  // after the launch must not be wiped out by the body's start.
  pause_request.store(0);
  pause_acknowledge.store(0);
  ShareCards(true);
  Start(0);
  started = true;
  g_running.store(this);
}

void StopLoadingThread() {
  if (LOADING_THREAD* thread = g_running.load()) thread->Finish();
}

LOADING_THREAD::~LOADING_THREAD() {
  Finish();
  // The body must be over before this part of the object goes.
  StopAndJoin();
}

void LOADING_THREAD::Finish() {
  LOADING_THREAD* self = this;
  g_running.compare_exchange_strong(self, nullptr);
  if (!started) return;
  started = false;
  // The stop before the pause's end: a body resting in a pause leaves it
  // for the stop, never for another pass.
  Stop(false);
  pause_request.store(0);
  Join();
  ShareCards(false);
}

void LOADING_THREAD::RequestPause() {
  if (!started) return;
  pause_request.store(1);
  while (!pause_acknowledge.load() && !finished.load()) THREAD::Sleep(0.001f);
}

void LOADING_THREAD::ReleasePause() { pause_request.store(0); }

void LOADING_THREAD::Run() {
  time = 0.0f;
  progress.store(0);
  shown = target = 0.0f;
  frame = 0;
  TIMER timer;
  timer.Reset();
  while (!StopRequested()) {
    const float dt = std::clamp(timer.GetDelta(true), 0.0f, 0.04f);
    SmoothProgress(dt);
    if (pause_request.load()) {
      pause_acknowledge.store(1);
      while (pause_request.load() && !StopRequested()) THREAD::Sleep(kRestSliceSeconds);
      pause_acknowledge.store(0);
      // The load may be over by now: no pass after it.
      if (StopRequested()) break;
    }
    if (!DrawPass()) continue;
    g_channel_controller.Update();
    // A pass finished after the stop is not shown: the race's first frame
    // follows at once, and the loader is waiting to join.
    if (StopRequested()) break;
    for (VIDEO_CARD* card : VideoCards) {
      if (card) card->Flip();
    }
    SleepUnlessAsked(kPassRestSeconds);
  }
}

bool LOADING_THREAD::AskedToYield() const { return pause_request.load() != 0 || StopRequested(); }

// The rest between passes ends early when the loader asks for a pause or the
// stop: it waits for the answer, which the next pass gives at once.
void LOADING_THREAD::SleepUnlessAsked(float seconds) {
  const long slices = std::lround(seconds / kRestSliceSeconds);
  for (long slice = 0; slice < slices; ++slice) {
    if (pause_request.load() || StopRequested()) return;
    THREAD::Sleep(kRestSliceSeconds);
  }
}

void LOADING_THREAD::SmoothProgress(float dt) {
  time += dt;
  target = float(progress.load()) / 256.0f;
  const float d = std::fabs(target - shown);
  if (d < 0.005f) {
    shown = target;
  } else {
    const float step = std::sin(std::min(d, 1.5707964f)) * 0.4f * dt;
    shown = target > shown ? std::min(shown + step, target) : std::max(shown - step, target);
  }
  frame = shown > 0.0f ? int32_t(shown * 100.0f) % 4 : 0;
}

bool LOADING_THREAD::DrawPass() {
  MENU_VIEW view;
  if (!view.Begin()) return true;
  Draw();
  VIDEO_CARD* card = VideoCards[0];
  const int32_t width = int32_t(card->present_parameters.BackBufferWidth);
  const int32_t height = int32_t(card->present_parameters.BackBufferHeight);
  const bool flat = drawing_.Take(card);
  const bool part = DrawsOnlyChanges(card, width, height, flat);
  if (AskedToYield()) {
    // The loader waits for this thread (a pause or the load's end): nothing
    // of this pass goes to the device, and the last pass stays the one
    // shown and compared with.
    view.DropPrimitives();
    view.End();
    if (part && !changed_.empty()) ClipBackBuffer(*card, {});
    return false;
  }
  if (part && changed_.empty()) {
    view.DropPrimitives();
  } else {
    // The screen is cleared under the picture, before the view draws.
    D3D_CHECK(card->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0));
  }
  view.End();
  if (part && !changed_.empty()) ClipBackBuffer(*card, {});
  ++(part ? part_passes : whole_passes);
  shown_.swap(drawing_);
  shown_valid_ = flat;
  shown_width_ = width;
  shown_height_ = height;
  record_ = StartBackBufferRecord(*card);
  return true;
}

bool LOADING_THREAD::DrawsOnlyChanges(VIDEO_CARD* card, int32_t width, int32_t height, bool flat) {
  const bool kept = flat && shown_valid_ && width == shown_width_ && height == shown_height_ && record_ != 0 &&
                    BackBufferKept(*card) && ReadBackBufferRecord(*card, record_, &drawn_since_) &&
                    drawn_since_.empty();
  return kept && ChangedRects(shown_, drawing_, width, height, &changed_) &&
         (changed_.empty() || ClipBackBuffer(*card, changed_));
}

void LOADING_THREAD::Draw() {
  const TITLE_RECORD& title = CurrentTitle();
  const uint32_t white = 0xFFFFFFFFu;
  SPRITE_BANK* picture = GameResources.loading_picture;
  if (picture && picture->sprite_count > 0) picture->Draw(0, RECT2D{0, 640, 0, 480}, UI_LAYER_PICTURE, &white);
  FONT* font = GameResources.font60;
  if (font && font->sprite_count > 0) {
    const VECTOR2 cell = font->GetCharSize('W', 0);
    const char* word = title.loading_word;
    const int32_t n = int32_t(std::strlen(word));
    const float x0 = (640.0f - float(n) * cell.x) * 0.5f;
    const float y0 = (306.0f - cell.y) * 0.5f + cell.y + 74.0f;
    for (int32_t i = 0; i < n; ++i) {
      const char letter[2] = {word[i], '\0'};
      const VECTOR2 at(x0 + float(i) * cell.x, y0 + 25.0f * std::sin((float(i) + time) * 7.0f));
      MenuPrint(font, at, letter, UI_LAYER_LOADING_WORD, 1, title.loading_word_colour, 1.0f);
    }
  }
  const float x = 624.0f - shown * 608.0f;
  SPRITE_BANK* animation = GameResources.load_animation;
  if (animation && frame < animation->sprite_count) {
    animation->Draw(frame, RECT2D{x - 16, x + 16, title.loading_figure_top, title.loading_figure_top + 32}, UI_LAYER_LOADING_FIGURE,
                    &white);
  }
  const int32_t dots = int32_t(shown * 100.0f) - 2;
  for (int32_t i = 0; i < dots; ++i) {
    const float dot_x = 624.0f - float(i) * 0.01f * 608.0f;
    USER_INTERFACE::DrawRect(RECT2D{dot_x - 2, dot_x + 2, title.loading_trail_top, title.loading_trail_top + 4}, UI_LAYER_LOADING_TRAIL,
                             title.loading_trail_colour);
  }
}

void PumpWindowOnLoaderThread() { PumpMessages(); }
