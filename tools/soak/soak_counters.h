#pragma once
// What a long session could leak, read between races: the tracked
// allocator's live blocks and bytes, the C heap's bytes in use, the
// process's open file descriptors, the file layer's open handles and the
// occupied slots of the engine's handle tables. The recording device's
// call log is counted apart: it belongs to the headless harness, not to the
// game. Cleared once a frame of the main loop, it keeps the capacity of the
// largest batch so far, and a level load's batch holds every frame that the
// loading screen drew meanwhile from its own thread: a slow load (a busy
// machine) grows it by doubling.
#include <cstdint>
#include <string>

struct SOAK_COUNTERS {
  int64_t tracked_blocks = 0;
  int64_t tracked_bytes = 0;
  int64_t heap_bytes = 0;
  int32_t descriptors = 0;
  int32_t file_handles = 0;
  int32_t entities = 0;
  int32_t materials = 0;
  int32_t textures = 0;
  int32_t vertex_buffers = 0;
  int64_t call_log_bytes = 0;  // the recording device's call log, in tracked and heap bytes
};

// Tracked and heap bytes without the recording device's call log.
inline int64_t GameTrackedBytes(const SOAK_COUNTERS& c) { return c.tracked_bytes - c.call_log_bytes; }
inline int64_t GameHeapBytes(const SOAK_COUNTERS& c) { return c.heap_bytes - c.call_log_bytes; }

SOAK_COUNTERS ReadSoakCounters();
std::string SoakCountersHeader();
std::string SoakCountersRow(const SOAK_COUNTERS& counters);
