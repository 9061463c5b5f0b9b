/*
 * Keeps the focus flag and a fixed table of kMaxListeners callbacks guarded by one mutex.
 * SetAppActive notifies only on a real change. It calls listeners from a copy taken under the
 * lock, so a listener may add or remove listeners without deadlocking.
 */
#include "platform/win32/activation.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {

constexpr int kMaxListeners = 8;

struct Listener {
  ActivationListener function;
  void* context;
};

std::atomic<bool> g_active{true};
Listener g_listeners[kMaxListeners];

std::mutex& ListenerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

bool IsAppActive() { return g_active.load(); }

void SetAppActive(bool active) {
  // exchange returns the previous value, so setting the same state twice notifies nobody.
  if (g_active.exchange(active) == active) return;
  Listener copy[kMaxListeners];
  {
    std::lock_guard<std::mutex> guard(ListenerLock());
    for (int i = 0; i < kMaxListeners; ++i) copy[i] = g_listeners[i];
  }
  // Called outside the lock. A listener removed after the copy was taken can still get this call.
  for (const Listener& listener : copy) {
    if (listener.function) listener.function(active, listener.context);
  }
}

bool AddActivationListener(ActivationListener listener, void* context) {
  std::lock_guard<std::mutex> guard(ListenerLock());
  for (Listener& slot : g_listeners) {
    if (!slot.function) {
      // Takes the first empty slot, including one freed by an earlier removal. The same pair can
      // be added twice.
      slot = {listener, context};
      return true;
    }
  }
  return false;
}

void RemoveActivationListener(ActivationListener listener, void* context) {
  std::lock_guard<std::mutex> guard(ListenerLock());
  for (Listener& slot : g_listeners) {
    // Clears every slot holding this pair, not just the first.
    if (slot.function == listener && slot.context == context) slot = {nullptr, nullptr};
  }
}

}  // namespace platform
