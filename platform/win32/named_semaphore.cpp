/*
 * Keeps a fixed table of counting semaphores, each built in place in static storage and found by
 * name under one table lock. A semaphore is a count guarded by its own mutex. Wait sleeps on the
 * condition variable until the count is positive, then takes one. Release adds counts up to the
 * maximum and wakes the waiters.
 */
#include "platform/win32/named_semaphore.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

namespace platform {
namespace {

class Semaphore final : public CountingSemaphore {
 public:
  Semaphore(int32_t initial_count, int32_t maximum_count) : count_(initial_count), maximum_(maximum_count) {}

  bool Wait(int64_t timeout_ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto available = [this] { return count_ > 0; };
    if (timeout_ms < 0) {
      signalled_.wait(lock, available);
    } else if (!signalled_.wait_for(lock, std::chrono::milliseconds(timeout_ms), available)) {
      return false;
    }
    --count_;
    return true;
  }

  bool Release(int32_t count) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The room left is maximum_ - count_. For example, with maximum 4 and count 3, Release(2)
      // fails and adds nothing, while Release(1) succeeds.
      if (count <= 0 || count > maximum_ - count_) return false;
      count_ += count;
    }
    // Notified after the lock is dropped, so woken waiters do not at once block on it. All are
    // woken because one release may add several counts.
    signalled_.notify_all();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  int32_t count_;
  int32_t maximum_;
};

constexpr int kMaxNamedSemaphores = 16;
constexpr int kMaxNameLength = 64;

struct NamedSemaphoreSlot {
  char name[kMaxNameLength];
  alignas(Semaphore) unsigned char storage[sizeof(Semaphore)];
  bool used;
};

NamedSemaphoreSlot g_slots[kMaxNamedSemaphores];

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

Semaphore& InSlot(NamedSemaphoreSlot& slot) { return *std::launder(reinterpret_cast<Semaphore*>(slot.storage)); }

}  // namespace

CountingSemaphore& NamedSemaphore(const char* name, int32_t initial_count, int32_t maximum_count) {
  std::lock_guard<std::mutex> guard(TableLock());
  for (NamedSemaphoreSlot& slot : g_slots) {
    if (slot.used && std::strncmp(slot.name, name, kMaxNameLength - 1) == 0) return InSlot(slot);
  }
  for (NamedSemaphoreSlot& slot : g_slots) {
    if (!slot.used) {
      std::strncpy(slot.name, name, kMaxNameLength - 1);
      slot.name[kMaxNameLength - 1] = '\0';
      slot.used = true;
      return *new (slot.storage) Semaphore(initial_count, maximum_count);
    }
  }
  // More distinct names than the engine ever uses: share the last slot.
  return InSlot(g_slots[kMaxNamedSemaphores - 1]);
}

}  // namespace platform
