#pragma once
// The thread that keeps the screen alive while a level loads on the main
// thread: it draws the loading picture, the bouncing word, a small figure
// walking as the load progresses and its trail, and presents the frame. The
// loader posts progress in 256ths and can ask it to pause.
//
// Where the back buffer keeps its pixels and nothing else drew into it since
// the last pass, a pass draws only where it differs from the last one: the
// screen is cleared and drawn again clipped to the rectangles the letters,
// the figure and the trail cover now or covered then.
#include <atomic>
#include <cstdint>
#include <vector>

#include "corvane/foundation/thread.h"
#include "corvane/render/screen_changes.h"

class VIDEO_CARD;

class LOADING_THREAD : public THREAD {
 public:
  LOADING_THREAD() = default;
  // Stops and joins a body that still runs (a fatal error unwinding past the
  // loader must not leave the thread drawing).
  ~LOADING_THREAD() override;

  void Run() override;
  void SmoothProgress(float dt);
  // One pass's drawing (not presented), whole or only where it differs from
  // the last pass. False, with nothing drawn, when the loader asked for a
  // pause or the stop before the pass went to the device.
  bool DrawPass();
  // Whether the loader waits for this thread: a pause or the stop asked for.
  bool AskedToYield() const;
  void Draw();
  // Sleeps up to `seconds`, less when a pause or the stop is asked for.
  void SleepUnlessAsked(float seconds);

  // Starts the body (priority 0); until Finish it is the load's thread.
  void Launch();
  // The loader's side: pause the thread around device work. Without a
  // running thread these return at once.
  void RequestPause();
  void ReleasePause();
  void SetProgress(int32_t value) { progress.store(value); }
  // Stops and waits for the body; safe to call twice.
  void Finish();

  float time = 0.0f;
  std::atomic<int32_t> progress{0};
  float shown = 0.0f;
  float target = 0.0f;
  int32_t frame = 0;
  std::atomic<uint8_t> pause_request{0};
  std::atomic<uint8_t> pause_acknowledge{0};
  bool started = false;
  // Passes drawn whole and passes drawn only where they changed.
  int32_t whole_passes = 0;
  int32_t part_passes = 0;

 private:
  // With the pass's primitives collected: whether it can draw only where
  // it differs from the last pass (its rectangles in changed_).
  bool DrawsOnlyChanges(VIDEO_CARD* card, int32_t width, int32_t height, bool flat);

  SCREEN_FRAME shown_, drawing_;
  bool shown_valid_ = false;
  int32_t shown_width_ = 0, shown_height_ = 0;
  // The record of the back buffer started after the last pass.
  uint64_t record_ = 0;
  std::vector<RECT> drawn_since_, changed_;
};

// Stops the thread of the level load in progress, if any: the file-error
// screen calls it before it draws, so that only one thread draws and never
// the loading thread after an error.
void StopLoadingThread();

// Between the loader's progress steps: keeps the window answering (its
// events are handled on the main thread only).
void PumpWindowOnLoaderThread();
