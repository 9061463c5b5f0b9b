#pragma once
// The sound worker: a thread serving queued read requests of streamed
// samples, one request per semaphore signal, in the order queued.
#include <atomic>
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/mutex.h"
#include "corvane/foundation/semaphore.h"
#include "corvane/foundation/thread.h"

class FILE_HANDLE;
class STREAMED_SAMPLE;

struct DATA_BLOCK {
  FILE_HANDLE* file;  // at queueing time; the worker reads the sample's current file
  uint32_t buffer_offset;
  uint32_t size;
  STREAMED_SAMPLE* sample;
  uint32_t file_offset;
};

class SOUND_LOADER : public THREAD {
 public:
  MUTEX mutex;
  SEMAPHORE semaphore;
  ARRAY<DATA_BLOCK> queue;

  SOUND_LOADER() = default;
  ~SOUND_LOADER() override;

  void Run() override;
  // Asks the loop to end, wakes it, and with wait joins the thread.
  void Stop(bool wait);

  void Queue(const DATA_BLOCK& block);
  // Drops the sample's queued requests and waits out a read of it in flight,
  // so the sample or its file can go safely.
  void RemoveRequestsOf(STREAMED_SAMPLE* sample);
  // Deletes every queued request without serving it.
  void ClearQueue();
  // Serves the oldest queued request, if any; the loop runs this per signal.
  bool ServeOne();

 private:
  std::atomic<STREAMED_SAMPLE*> in_flight_{nullptr};
};

extern SOUND_LOADER g_sound_loader;
