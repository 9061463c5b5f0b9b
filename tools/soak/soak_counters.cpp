/*
 * Gathers the figures a leak would make grow and formats them as one text row under a matching
 * header. The recording device's call log is measured and released before anything else is read,
 * so its memory is not counted with the game's. The other figures come from the tracked allocator,
 * the C heap, the /proc descriptor listing, the file layer's handle list, and the occupied slots
 * of the entity, material, texture and vertex-buffer tables.
 */
#include "tools/soak/soak_counters.h"

#include <dirent.h>
#include <malloc.h>

#include <cstdio>

#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/texture.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/material.h"
#include "platform/d3d8/fake_d3d8.h"

namespace {

// The filled slots of a handle table (a SPARSE_ARRAY or a card's texture table).
template <class TABLE>
int32_t Occupied(const TABLE& table) {
  int32_t used = 0;
  // A freed slot holds nullptr, so the slots are counted by their contents and not by Count().
  for (int32_t i = 0; i < table.Count(); ++i) used += table[i] != nullptr;
  return used;
}

int32_t OpenDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return -1;
  int32_t count = 0;
  while (const dirent* entry = readdir(folder)) count += entry->d_name[0] != '.';
  closedir(folder);
  // Returns -1 when /proc/self/fd cannot be opened.
  return count - 1;  // the listing's own
}

}  // namespace

SOAK_COUNTERS ReadSoakCounters() {
  SOAK_COUNTERS counters;
  // The recording device's log first: what it held is noted, then given
  // back, so that the memory figures hold the game's alone.
  if (VIDEO_CARD* card = FirstVideoCard()) {
    if (d3d8::FakeDevice* device = card->device ? d3d8::AsFakeDevice(card->device) : nullptr) {
      counters.call_log_bytes = static_cast<int64_t>(device->HeldBytes());
      device->ReleaseCalls();
    }
  }
  const TRACKED_MEMORY tracked = TrackedMemory();
  counters.tracked_blocks = tracked.blocks;
  counters.tracked_bytes = tracked.bytes;
  // glibc's uordblks is the total of bytes in allocated chunks.
  counters.heap_bytes = static_cast<int64_t>(mallinfo2().uordblks);
  counters.descriptors = OpenDescriptors();
  for (const FILE_HANDLE* handle : FileSystem().handles) counters.file_handles += handle != nullptr;
  counters.entities = Occupied(Entities);
  counters.materials = Occupied(Materials);
  // With no video card, the texture and vertex-buffer counts stay 0.
  if (VIDEO_CARD* card = FirstVideoCard()) {
    counters.textures = Occupied(card->textures);
    counters.vertex_buffers = Occupied(card->vertex_buffers);
  }
  return counters;
}

std::string SoakCountersHeader() {
  return "tracked_blocks tracked_bytes heap_bytes descriptors file_handles entities materials textures "
         "vertex_buffers call_log_bytes";
}

std::string SoakCountersRow(const SOAK_COUNTERS& c) {
  char row[256];
  // The field order must match SoakCountersHeader's column names; snprintf truncates rather than
  // overflows the 256 bytes.
  std::snprintf(row, sizeof row, "%lld %lld %lld %d %d %d %d %d %d %lld", static_cast<long long>(c.tracked_blocks),
                static_cast<long long>(c.tracked_bytes), static_cast<long long>(c.heap_bytes), c.descriptors,
                c.file_handles, c.entities, c.materials, c.textures, c.vertex_buffers,
                static_cast<long long>(c.call_log_bytes));
  return row;
}
