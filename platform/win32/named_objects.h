#pragma once
// Stand-in for named kernel objects. Names are process-local: two copies of a
// game running at once never share or block each other's objects.
#include <mutex>

namespace platform {

// The recursive mutex known by this name, created on first use and never
// destroyed, so it serves global constructors and destructors alike. Taking
// it never allocates from the heap.
std::recursive_timed_mutex& NamedMutex(const char* name);

}  // namespace platform
