/*
 * Connects the physics library to the engine: OdeStartup installs error, debug, message and memory
 * hooks, then starts the library and its data for the calling thread. A file-local flag makes
 * start-up and shut-down each act once per cycle. Memory requests pass a size check into the
 * tracked allocator under one tag.
 */
#include "game/world/ode_hooks.h"

#include <ode/ode.h>

#include <cstdint>
#include <cstdio>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"

namespace {

bool started = false;

// The library's allocation hooks report no call site, so the tracked
// allocator gets this file and a tag of its own.
constexpr const char* kOdeTag = "ODE";

// The tracked allocator takes 32-bit sizes, so a larger request ends in Error instead of being
// truncated.
int32_t CheckedSize(size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) Error("ODE asked for %zu bytes", size);
  return static_cast<int32_t>(size);
}

}  // namespace

void OdeErrorHandler(int error_number, const char* format, va_list args) {
  char message[512];
  vsnprintf(message, sizeof message, format ? format : "", args);
  char joined[512];
  // %.470s keeps the joined text inside the buffer with room left for the prefix and error number.
  snprintf(joined, sizeof joined, "ODE Error %d: %.470s", error_number, message);
  Error("%s", joined);
}

void OdeNullHandler(int, const char*, va_list) {}

void* OdeAlloc(size_t size) { return Malloc(CheckedSize(size), __FILE__, kOdeTag, __LINE__); }

void* OdeRealloc(void* block, size_t, size_t new_size) {
  return Realloc(block, CheckedSize(new_size), __FILE__, kOdeTag, __LINE__);
}

void OdeFree(void* block, size_t) { Free(block, __FILE__, kOdeTag, __LINE__); }

void OdeStartup() {
  if (started) return;
  dSetErrorHandler(OdeErrorHandler);
  dSetDebugHandler(OdeErrorHandler);
  dSetMessageHandler(OdeNullHandler);
  dSetAllocHandler(OdeAlloc);
  dSetReallocHandler(OdeRealloc);
  dSetFreeHandler(OdeFree);
  dInitODE2(0);
  dAllocateODEDataForThread(dAllocateMaskAll);
  started = true;
}

void OdeShutdown() {
  if (!started) return;
  dCloseODE();
  started = false;
}

bool OdeStarted() { return started; }
