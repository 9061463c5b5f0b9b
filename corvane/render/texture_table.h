#pragma once
// A video card's texture table: a handle table of textures with empty slots,
// whose slot index is the handle (slot 0: the back buffer). The loading
// screen draws from its own thread while the main thread loads a level and
// grows the table, so the table is shared between threads: every operation
// takes the table's lock, and an emptied slot's texture is released after
// the lock is given back (its release reaches the device). The lock guards
// the table only: a texture stays the affair of whoever made it, and a thread
// draws only textures that nobody releases meanwhile.
#include <cstdint>
#include <mutex>

class TEXTURE;

class TEXTURE_TABLE {
 public:
  TEXTURE_TABLE() = default;
  // Releases and deletes every texture.
  ~TEXTURE_TABLE();
  TEXTURE_TABLE(const TEXTURE_TABLE&) = delete;
  TEXTURE_TABLE& operator=(const TEXTURE_TABLE&) = delete;

  int32_t Count() const;
  // The texture in a slot; null for an empty slot or one outside the table.
  TEXTURE* operator[](int32_t slot) const;
  // Puts a texture into an empty slot inside the table (fatal otherwise);
  // the table owns it from then on.
  void Set(int32_t slot, TEXTURE* texture);

  // Index of the first run of n empty slots; the table grows by exactly n
  // when there is none. Reserves nothing: store before the next Add.
  int32_t Add(uint32_t n = 1);
  // Grows the table with empty slots until it holds at least size slots.
  void GrowTo(int32_t size);
  // The last used slot among index .. index + n - 1, or -1 when all are empty
  // (slots past the end are).
  int32_t LastUsedIn(int32_t index, uint32_t n) const;
  // Empties the slots, releasing and deleting their textures; slots past the
  // end of the table are empty already.
  void RemoveAt(uint32_t index, int32_t n = 1);
  // Every texture released and deleted, the table emptied.
  void Reset();

 private:
  // The first run of n empty slots, or -1; under the lock.
  int32_t FirstEmptyRun(uint32_t n) const;
  // New storage of size slots, swapped in when the table still has from
  // slots; false, with nothing changed, when another thread grew it first.
  bool Grow(int32_t from, int64_t size);
  // Empties a slot under the lock and gives back what it held.
  TEXTURE* Take(int64_t slot);
  static void Destroy(TEXTURE* texture);

  mutable std::mutex lock_;
  int32_t count_ = 0;
  TEXTURE** slots_ = nullptr;
};
