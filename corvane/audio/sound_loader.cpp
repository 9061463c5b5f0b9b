#include "corvane/audio/sound_loader.h"

#include <thread>

#include "corvane/audio/streamed_sample.h"
#include "corvane/foundation/file_system.h"

SOUND_LOADER g_sound_loader;

SOUND_LOADER::~SOUND_LOADER() {
  Stop(true);
  ClearQueue();
}

void SOUND_LOADER::Stop(bool wait) {
  stop_requested.store(1);
  semaphore.Signal();
  if (wait) {
    Join();
  } else {
    THREAD::Stop(false);
  }
}

void SOUND_LOADER::Queue(const DATA_BLOCK& block) {
  mutex.Lock(-1.0f);
  queue.Append(block);
  mutex.Unlock();
  semaphore.Signal();
}

void SOUND_LOADER::Run() {
  while (!StopRequested()) {
    semaphore.Wait(-1.0f);
    if (StopRequested()) break;
    ServeOne();
  }
}

bool SOUND_LOADER::ServeOne() {
  mutex.Lock(-1.0f);
  if (queue.count == 0) {
    mutex.Unlock();
    return false;
  }
  const DATA_BLOCK block = *queue[0];
  in_flight_.store(block.sample);
  queue.RemoveAt(0, 1);
  mutex.Unlock();

  // The mark is cleared on every way out, a fatal error thrown by the read
  // included: a sample still marked could never be stopped or deleted.
  struct CLEAR_IN_FLIGHT {
    std::atomic<STREAMED_SAMPLE*>& mark;
    ~CLEAR_IN_FLIGHT() { mark.store(nullptr); }
  } clear_in_flight{in_flight_};
  // A damaged or short file plays whatever the read delivered.
  FILE_ERROR_CALLBACK_OVERRIDE silence([] {});
  block.sample->ReadBlock(block.buffer_offset, block.size, block.file_offset);
  return true;
}

void SOUND_LOADER::RemoveRequestsOf(STREAMED_SAMPLE* sample) {
  for (;;) {
    mutex.Lock(-1.0f);
    for (int32_t i = queue.count - 1; i >= 0; --i) {
      if (queue[i]->sample == sample) queue.RemoveAt(static_cast<uint32_t>(i), 1);
    }
    const bool reading = in_flight_.load() == sample;
    mutex.Unlock();
    if (!reading) return;
    std::this_thread::yield();
  }
}

void SOUND_LOADER::ClearQueue() {
  mutex.Lock(-1.0f);
  queue.Reset();
  mutex.Unlock();
}
