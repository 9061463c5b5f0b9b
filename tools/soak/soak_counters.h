#pragma once
// What a long session could leak, read between races: the tracked
// allocator's live blocks and bytes, the C heap's bytes in use, the
// process's open file descriptors, the file layer's open handles and the
// occupied slots of the engine's handle tables. The recording device's call
// log belongs to the headless harness, not to the game: its records keep
// their texts, vertices and indices for reuse, and a level load's batch holds
// every frame that the loading screen drew meanwhile from its own thread (a
// busy machine draws more). Reading the counters notes what the log held and
// gives it all back first, so the memory figures are the game's alone.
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
  int64_t call_log_bytes = 0;  // what the recording device's call log held; given back before the rest were read
};

// Reads the counters; gives back the recording device's call log first.
SOAK_COUNTERS ReadSoakCounters();
std::string SoakCountersHeader();
std::string SoakCountersRow(const SOAK_COUNTERS& counters);
