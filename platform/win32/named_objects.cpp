#include "platform/win32/named_objects.h"

#include <cstring>
#include <new>

namespace platform {
namespace {

constexpr int kMaxNamedMutexes = 8;
constexpr int kMaxNameLength = 64;

struct NamedMutexSlot {
  char name[kMaxNameLength];
  alignas(std::recursive_timed_mutex) unsigned char storage[sizeof(std::recursive_timed_mutex)];
  bool used;
};

// Static storage only: the heap may itself be waiting on one of these mutexes.
NamedMutexSlot g_slots[kMaxNamedMutexes];

std::mutex& TableLock() {
  static std::mutex lock;  // constant-initialised, safe before any constructor
  return lock;
}

}  // namespace

std::recursive_timed_mutex& NamedMutex(const char* name) {
  std::lock_guard<std::mutex> guard(TableLock());
  for (NamedMutexSlot& slot : g_slots) {
    if (slot.used && std::strncmp(slot.name, name, kMaxNameLength - 1) == 0) {
      return *std::launder(reinterpret_cast<std::recursive_timed_mutex*>(slot.storage));
    }
  }
  for (NamedMutexSlot& slot : g_slots) {
    if (!slot.used) {
      std::strncpy(slot.name, name, kMaxNameLength - 1);
      slot.name[kMaxNameLength - 1] = '\0';
      slot.used = true;
      return *new (slot.storage) std::recursive_timed_mutex();
    }
  }
  // More distinct names than the engine ever uses: share the last slot.
  return *std::launder(reinterpret_cast<std::recursive_timed_mutex*>(g_slots[kMaxNamedMutexes - 1].storage));
}

}  // namespace platform
