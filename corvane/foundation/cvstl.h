#pragma once
// The engine's container templates:
//   ARRAY<T>        a named table of separately allocated, owned elements;
//   STRUCT_ARRAY<T> plain elements stored inline, copied bitwise;
//   SPARSE_ARRAY<T> a handle table with empty slots; the slot index is the handle.
// All storage comes from the tracked memory layer. None is thread-safe.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"

// The tag of a container operation names the instance and the operation.
#define CVSTL_TAG __PRETTY_FUNCTION__

namespace cvstl_detail {

// Growth shared by ARRAY and STRUCT_ARRAY: at least double.
inline int32_t GrownCapacity(int32_t capacity, int32_t needed) {
  return needed > 2 * capacity ? needed : 2 * capacity;
}

// The containers' exchange sort: slot i is swapped with every later slot
// whose key orders before it; equal keys never swap.
template <class Slot, class Key>
void ExchangeSort(Slot* slots, int32_t count, bool ascending, Key key) {
  for (int32_t i = 0; i + 1 < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      const auto key_i = key(slots[i]);
      const auto key_j = key(slots[j]);
      if (ascending ? key_i > key_j : key_i < key_j) {
        const Slot swap = slots[i];
        slots[i] = slots[j];
        slots[j] = swap;
      }
    }
  }
}

}  // namespace cvstl_detail

// The key ARRAY<T>::Sort orders by; element types that are sorted provide an
// overload of SortKey found by argument-dependent look-up.

template <class T>
class ARRAY {
 public:
  int32_t count = 0;
  int32_t capacity = 0;
  T** items = nullptr;
  char name[256];

  ARRAY() { std::strcpy(name, "NO NAME"); }
  ARRAY(const ARRAY&) = delete;
  ARRAY& operator=(const ARRAY&) = delete;
  ~ARRAY() { Reset(); }

  int32_t Count() const { return count; }
  T* operator[](int32_t index) const { return items[index]; }
  void SetName(const char* text) {
    std::strncpy(name, text, sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';
  }

  void Allocate(int32_t n) {
    const int32_t needed = count + n;
    if (needed <= capacity) return;
    capacity = cvstl_detail::GrownCapacity(capacity, needed);
    items = static_cast<T**>(Realloc(items, BytesFor(capacity), __FILE__, CVSTL_TAG, __LINE__));
    if (!items) Error("ARRAY::Allocate(%s) - out of memory", name);
  }

  T* Add(int32_t n = 1) {
    if (n == 0) return nullptr;
    Allocate(n);
    for (int32_t i = 0; i < n; ++i) {
      items[count] = new (__FILE__, CVSTL_TAG, __LINE__) T();
      ++count;
    }
    return items[count - n];
  }

  T* InsertAt(uint32_t index, int32_t n = 1) {
    Allocate(n);
    if (static_cast<int32_t>(index) != count) {
      std::memmove(items + index + n, items + index, sizeof(T*) * (count - index));
    }
    count += n;
    for (int32_t i = 0; i < n; ++i) {
      items[index + i] = new (__FILE__, CVSTL_TAG, __LINE__) T();
    }
    return items[index];
  }

  T* Append(const T& element) {
    Allocate(1);
    items[count] = new (__FILE__, CVSTL_TAG, __LINE__) T(element);
    return items[count++];
  }

  T* AddItem(T* element) {
    Allocate(1);
    items[count++] = element;
    return element;
  }

  void RemoveAt(uint32_t index, int32_t n = 1) {
    if (n == 0) return;
    for (int32_t i = 0; i < n; ++i) {
      T* element = items[index + i];
      if (element) {
        items[index + i] = nullptr;
        delete element;
      }
    }
    if (static_cast<int32_t>(index) + n != count) {
      std::memmove(items + index, items + index + n, sizeof(T*) * (count - index - n));
    }
    count -= n;
  }

  void Reset() {
    if (count > 0) RemoveAt(0, count);
    Free(items, __FILE__, CVSTL_TAG, __LINE__);
    items = nullptr;
    count = 0;
    capacity = 0;
  }

  void Copy(const ARRAY& source) {
    Reset();
    for (int32_t i = 0; i < source.count; ++i) Append(*source.items[i]);
  }

  void Sort(bool ascending) {
    cvstl_detail::ExchangeSort(items, count, ascending, [](T* element) { return SortKey(*element); });
  }

 private:
  static int32_t BytesFor(int32_t n) { return static_cast<int32_t>(sizeof(T*)) * n; }
};

template <class T>
class STRUCT_ARRAY {
  static_assert(std::is_trivially_copyable<T>::value, "STRUCT_ARRAY holds plain elements only");

 public:
  int32_t count = 0;
  int32_t capacity = 0;
  T* data = nullptr;

  STRUCT_ARRAY() = default;
  STRUCT_ARRAY(const STRUCT_ARRAY&) = delete;
  STRUCT_ARRAY& operator=(const STRUCT_ARRAY&) = delete;
  ~STRUCT_ARRAY() {
    Reset();
    Free(data, __FILE__, CVSTL_TAG, __LINE__);
  }

  int32_t Count() const { return count; }
  T& operator[](int32_t index) { return data[index]; }
  const T& operator[](int32_t index) const { return data[index]; }

  void Allocate(int32_t n) {
    const int32_t needed = count + n;
    if (needed <= capacity) return;
    capacity = cvstl_detail::GrownCapacity(capacity, needed);
    data = static_cast<T*>(Realloc(data, static_cast<int32_t>(sizeof(T)) * capacity, __FILE__, CVSTL_TAG, __LINE__));
    if (!data) Error("STRUCT_ARRAY::Allocate - out of memory");
  }

  void Add(const T& element) {
    const T copy = element;  // the argument may live inside this table
    Allocate(1);
    std::memcpy(static_cast<void*>(data + count), &copy, sizeof(T));
    ++count;
  }

  void RemoveAt(uint32_t index, uint32_t n = 1) {
    const uint32_t tail = static_cast<uint32_t>(count) - index - n;
    if (tail) std::memmove(static_cast<void*>(data + index), data + index + n, sizeof(T) * tail);
    count -= static_cast<int32_t>(n);
  }

  void Reset() {
    Free(data, __FILE__, CVSTL_TAG, __LINE__);
    data = nullptr;
    count = 0;
    capacity = 0;
  }

  void Copy(const STRUCT_ARRAY& source) {
    Reset();
    for (int32_t i = 0; i < source.count; ++i) Add(source.data[i]);
  }

  // Grows with null entries up to index, then replaces the slot. An old
  // element's Delete releases what it holds; the object itself stays alive.
  template <class U = T, class = std::enable_if_t<std::is_pointer<U>::value>>
  void SetAt(int32_t index, T element) {
    while (count <= index) Add(nullptr);
    if (data[index]) data[index]->Delete();
    data[index] = element;
  }

  void Sort(bool ascending) {
    cvstl_detail::ExchangeSort(data, count, ascending, [](const T& element) { return element; });
  }
};

// How a SPARSE_ARRAY gives an element's resources back before destroying it.
// Element types whose release operation has another name specialise this.
template <class T>
struct SPARSE_RELEASE {
  static void Run(T* element) { element->Release(); }
};

template <class T>
class SPARSE_ARRAY {
 public:
  int32_t count = 0;
  T** data = nullptr;

  SPARSE_ARRAY() = default;
  SPARSE_ARRAY(const SPARSE_ARRAY&) = delete;
  SPARSE_ARRAY& operator=(const SPARSE_ARRAY&) = delete;
  ~SPARSE_ARRAY() { Reset(); }

  int32_t Count() const { return count; }
  T*& operator[](int32_t index) { return data[index]; }
  T* operator[](int32_t index) const { return data[index]; }

  // Index of the first run of n empty slots; the table grows by exactly n
  // when there is none. Reserves nothing: store before the next Add.
  int32_t Add(uint32_t n = 1) {
    for (int32_t i = 0; i < count; ++i) {
      if (data[i]) continue;
      int32_t run = 0;
      while (i + run < count && !data[i + run]) ++run;
      if (run >= static_cast<int32_t>(n)) return i;
      i += run;
    }
    T** grown = static_cast<T**>(Realloc(data, static_cast<int32_t>(sizeof(T*)) * (count + static_cast<int32_t>(n)),
                                     __FILE__, CVSTL_TAG, __LINE__));
    if (!grown) Error("Out of memory in template, SPARSE_ARRAY::Add\n");
    data = grown;
    for (uint32_t i = 0; i < n; ++i) data[count + i] = nullptr;
    count += static_cast<int32_t>(n);
    return count - static_cast<int32_t>(n);
  }

  // Slots past the end of the table are empty already: they are skipped.
  void RemoveAt(uint32_t index, int32_t n = 1) {
    for (int64_t i = index; i < int64_t(index) + n && i < count; ++i) ReleaseSlot(int32_t(i));
  }

  // Grows the table with empty slots until it holds at least size slots.
  void GrowTo(int32_t size) {
    if (size <= count) return;
    T** grown = static_cast<T**>(Realloc(data, static_cast<int32_t>(sizeof(T*)) * size, __FILE__, CVSTL_TAG, __LINE__));
    if (!grown) Error("Out of memory in template, SPARSE_ARRAY::GrowTo\n");
    data = grown;
    for (int32_t i = count; i < size; ++i) data[i] = nullptr;
    count = size;
  }

  // The last used slot among index .. index + n - 1, or -1 when all are empty
  // (slots past the end are).
  int32_t LastUsedIn(int32_t index, uint32_t n) const {
    const int64_t end = int64_t(index) + n < count ? int64_t(index) + n : count;
    for (int64_t i = end - 1; i >= index; --i)
      if (data[i]) return int32_t(i);
    return -1;
  }

  void Reset() {
    for (int32_t i = 0; i < count; ++i) ReleaseSlot(i);
    Free(data, __FILE__, CVSTL_TAG, __LINE__);
    data = nullptr;
    count = 0;
  }

 private:
  // The release operation may itself empty the slot.
  void ReleaseSlot(int32_t index) {
    if (!data[index]) return;
    SPARSE_RELEASE<T>::Run(data[index]);
    if (T* element = data[index]) {
      data[index] = nullptr;
      delete element;
    }
  }
};
