/*
 * Decides whether one session's counters grew. It takes the first race after which every level
 * (mode and course pair) seen in the session has loaded once. That race's counters are compared
 * with the last race's.
 */
#include "tools/soak/soak_verdict.h"

#include <set>
#include <utility>

bool SoakCountersGrew(const SOAK_COUNTERS& a, const SOAK_COUNTERS& b) {
  // The two byte counts may grow by up to kSoakByteSlack; any rise in the other counts is growth.
  // call_log_bytes is never compared.
  return b.tracked_blocks > a.tracked_blocks || b.tracked_bytes > a.tracked_bytes + kSoakByteSlack ||
         b.heap_bytes > a.heap_bytes + kSoakByteSlack || b.descriptors > a.descriptors ||
         b.file_handles > a.file_handles || b.entities > a.entities || b.materials > a.materials ||
         b.textures > a.textures || b.vertex_buffers > a.vertex_buffers;
}

SOAK_VERDICT JudgeSoakSession(const std::vector<SOAK_RACE>& races) {
  SOAK_VERDICT verdict;
  std::set<std::pair<int32_t, int32_t>> levels;
  for (const SOAK_RACE& race : races) levels.insert({race.mode, race.course});
  verdict.levels = int32_t(levels.size());
  std::set<std::pair<int32_t, int32_t>> loaded;
  size_t reference = 0;
  // Example: levels (0,0), (1,0), (0,0), (1,0) make 2 levels, so the reference is index 1 and it
  // is compared with index 3.
  while (reference < races.size()) {
    loaded.insert({races[reference].mode, races[reference].course});
    if (loaded.size() == levels.size()) break;
    ++reference;
  }
  // No comparison is made when the reference is the last race or the list is empty.
  if (reference + 1 >= races.size()) return verdict;
  verdict.compared = true;
  verdict.reference = races[reference];
  verdict.last = races.back();
  verdict.grew = SoakCountersGrew(verdict.reference.after, verdict.last.after);
  return verdict;
}
