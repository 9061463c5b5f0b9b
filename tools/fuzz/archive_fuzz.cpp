// Packed archives (".ovk"): the archive is mounted as a search path, then
// every entry its directory names is read through the file system.
#include <algorithm>
#include <string>

#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/packed_archive.h"
#include "tests/support/archive_writer.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  using namespace fixtures;
  const Bytes text = BytesOf("snow on the slopes, snow on the slopes, snow on the slopes\n");
  return {
      BuildArchive({{"levels\\level1sp.3df", StoredBlock(text), uint32_t(text.size())}}),
      BuildArchive({{"a.txt", DeflateBlock(text), uint32_t(text.size())},
                    {"Audio\\menu\\move.sdp", StoredBlock({1, 2, 3, 4}), 4},
                    {"empty", StoredBlock({}), 0}}),
  };
}

void FuzzInput(const uint8_t* data, size_t size) {
  // Disk names are upper case, so the file is written as FUZZ.OVK while the search path below asks
  // for "fuzz.ovk".
  FuzzWriteFile("FUZZ.OVK", data, size);
  FILE_SYSTEM& file_system = FileSystem();
  // Clearing first leaves the archive as the only path, which is why paths[0] is the one just
  // added.
  file_system.ClearPaths();
  file_system.AddPath("fuzz.ovk");
  // The cast gives null when the input did not mount as a PATH_CVX; either case ends the input
  // without reading entries.
  auto* archive = dynamic_cast<PATH_CVX*>(file_system.paths[0]);
  if (!archive || !archive->directory) return;
  for (int32_t i = 0; i < archive->entries.Count(); ++i) {
    const ARCHIVE_ENTRY entry = archive->entries[i];
    // The name length is clamped, so an entry stating 5000 bytes is read as kPathSize - 1 bytes,
    // leaving room for a terminator.
    const int32_t length = std::min<int32_t>(entry.name_length, kPathSize - 1);
    const std::string name(reinterpret_cast<const char*>(archive->directory) + entry.name_offset, size_t(length));
    // A name with an embedded NUL would be cut short by c_str(), so such entries are skipped, as
    // are names Exists rejects.
    if (name.find('\0') != std::string::npos || !file_system.Exists(name.c_str())) continue;
    Free(file_system.Load(name.c_str(), nullptr), __FILE__, "archive_fuzz", __LINE__);
  }
}
