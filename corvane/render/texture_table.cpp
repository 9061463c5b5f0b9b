/*
 * Keeps a lock-guarded, growable array of texture pointers indexed by slot. Readers and Set hold
 * the lock for one step. Add and GrowTo scan or read the count under the lock, then call Grow,
 * which allocates outside the lock and swaps the new storage in only when the count is still the
 * one they saw; otherwise they retry. Take, RemoveAt and Reset empty slots under the lock, and the
 * textures are released after the lock is given back.
 */
#include "corvane/render/texture_table.h"

#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/texture.h"

namespace {
using HOLD = std::lock_guard<std::mutex>;
}  // namespace

TEXTURE_TABLE::~TEXTURE_TABLE() { Reset(); }

int32_t TEXTURE_TABLE::Count() const {
  HOLD hold(lock_);
  return count_;
}

TEXTURE* TEXTURE_TABLE::operator[](int32_t slot) const {
  HOLD hold(lock_);
  return slot >= 0 && slot < count_ ? slots_[slot] : nullptr;
}

void TEXTURE_TABLE::Set(int32_t slot, TEXTURE* texture) {
  HOLD hold(lock_);
  if (slot < 0 || slot >= count_ || slots_[slot]) Error("TEXTURE_TABLE::Set, Invalid texture slot %d", slot);
  slots_[slot] = texture;
}

int32_t TEXTURE_TABLE::FirstEmptyRun(uint32_t n) const {
  for (int32_t i = 0; i < count_; ++i) {
    if (slots_[i]) continue;
    int32_t run = 0;
    while (i + run < count_ && !slots_[i + run]) ++run;
    if (run >= int32_t(n)) return i;
    // After a short run, i lands on the used slot that ended it, and the loop's ++i steps past
    // that slot. Example: slots T,_,_,T with n = 3 hold one run of 2, so the result is -1; Add
    // then grows the table from 4 to 7 slots and returns 4.
    i += run;
  }
  return -1;
}

// The storage is allocated and freed outside the table's lock: the memory
// manager's own lock is held by threads that may read the table meanwhile.
bool TEXTURE_TABLE::Grow(int32_t from, int64_t size) {
  // Keeps the byte count passed to Malloc within int32_t.
  if (size > INT32_MAX / int64_t(sizeof(TEXTURE*))) {
    Error("Out of memory in TEXTURE_TABLE, %lld slots\n", static_cast<long long>(size));
  }
  auto* grown = static_cast<TEXTURE**>(Malloc(int32_t(sizeof(TEXTURE*) * size), __FILE__, "TEXTURE_TABLE", __LINE__));
  TEXTURE** unused = grown;
  {
    HOLD hold(lock_);
    // When another thread grew the table first, the new storage stays unused and is freed below.
    // The false return makes the caller scan again.
    if (count_ == from) {
      if (count_ > 0) std::memcpy(grown, slots_, sizeof(TEXTURE*) * size_t(count_));
      for (int64_t i = count_; i < size; ++i) grown[i] = nullptr;
      unused = slots_;
      slots_ = grown;
      count_ = int32_t(size);
    }
  }
  Free(unused, __FILE__, "TEXTURE_TABLE", __LINE__);
  return unused != grown;
}

int32_t TEXTURE_TABLE::Add(uint32_t n) {
  for (;;) {
    int32_t count;
    {
      HOLD hold(lock_);
      const int32_t found = FirstEmptyRun(n);
      if (found >= 0) return found;
      count = count_;
    }
    if (Grow(count, int64_t(count) + n)) return count;
  }
}

void TEXTURE_TABLE::GrowTo(int32_t size) {
  for (;;) {
    const int32_t count = Count();
    if (size <= count || Grow(count, size)) return;
  }
}

int32_t TEXTURE_TABLE::LastUsedIn(int32_t index, uint32_t n) const {
  HOLD hold(lock_);
  // Clamped to the table's end, so slots past it count as empty.
  const int64_t end = int64_t(index) + n < count_ ? int64_t(index) + n : count_;
  for (int64_t i = end - 1; i >= index; --i)
    if (slots_[i]) return int32_t(i);
  return -1;
}

TEXTURE* TEXTURE_TABLE::Take(int64_t slot) {
  HOLD hold(lock_);
  if (slot < 0 || slot >= count_) return nullptr;
  TEXTURE* texture = slots_[slot];
  slots_[slot] = nullptr;
  return texture;
}

void TEXTURE_TABLE::Destroy(TEXTURE* texture) {
  if (!texture) return;
  texture->Release();
  delete texture;
}

void TEXTURE_TABLE::RemoveAt(uint32_t index, int32_t n) {
  // Count is read again on each step, and Take checks the slot itself, so a table shrunk by Reset
  // meanwhile ends the loop. Each texture is destroyed outside the lock.
  for (int64_t i = index; i < int64_t(index) + n && i < Count(); ++i) Destroy(Take(i));
}

void TEXTURE_TABLE::Reset() {
  TEXTURE** slots;
  int32_t count;
  {
    HOLD hold(lock_);
    slots = slots_;
    count = count_;
    slots_ = nullptr;
    count_ = 0;
  }
  for (int32_t i = 0; i < count; ++i) Destroy(slots[i]);
  Free(slots, __FILE__, "TEXTURE_TABLE::Reset", __LINE__);
}
