/*
 * Loads language string tables into numbered slots and returns strings by id from the current
 * slot. Load reads the whole file under the engine lock and checks it with CheckTable. Only then
 * does it put the new image into the slot, freeing whatever the slot held before. GetString
 * resolves each offset at look-up time against the stored image. Release frees every slot, and
 * Reset does the same and also clears the current language.
 */
#include "corvane/foundation/locale.h"

#include <mutex>

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/little_endian.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/memory_profiler.h"

namespace {

void FreeImage(uint8_t* image) { Free(image, __FILE__, "LOCALE::Release", __LINE__); }

// Every id's string must start inside the file and end with a zero byte in it.
void CheckTable(const uint8_t* image, int32_t size, const char* name) {
  if (size < 4) Error("LOCALE::Load - String table %s too short (%d bytes)", name, size);
  const uint32_t count = ReadU32(image);
  // The offset array must fit after the count word. For a 12-byte file, (12 - 4) / 4 allows at
  // most 2 ids.
  if (count > static_cast<uint32_t>((size - 4) / 4)) Error("LOCALE::Load - Bad string count %u in %s", count, name);
  int64_t last_zero = -1;
  // Scanning from the end finds the last zero byte. Any offset at or before it has a terminator
  // somewhere after it. With the last zero at byte 19, offset 19 passes as an empty string and
  // offset 20 fails. A file with no zero byte rejects every offset, so only a count of 0 passes.
  for (int32_t i = size - 1; i >= 0 && last_zero < 0; --i) {
    if (image[i] == 0) last_zero = i;
  }
  for (uint32_t id = 0; id < count; ++id) {
    const uint32_t offset = ReadU32(image + 4 + 4 * id);
    if (static_cast<int64_t>(offset) > last_zero) {
      Error("LOCALE::Load - Bad string offset %u for id %u in %s", offset, id, name);
    }
  }
}

}  // namespace

LOCALE& Locale() {
  static LOCALE locale;
  return locale;
}

void LOCALE::Load(const char* name, int32_t slot) {
  if (slot < 0 || slot >= kSlots) Error("LOCALE::Load - Bad language slot %d for %s", slot, name);
  MEMORY_POOL_SCOPE pool("File %s", name);
  ERROR_FILE_SCOPE reading(name);
  uint8_t* image;
  int32_t size;
  {
    // One lock over both searches, so they see the same file.
    std::lock_guard<std::recursive_timed_mutex> guard(MemoryLock());
    image = static_cast<uint8_t*>(FileSystem().Load(name, nullptr));
    size = FileSystem().GetSize(name);
  }
  // If the check throws, the new image is freed before the exception passes on. The slot then
  // keeps its previous table.
  try {
    CheckTable(image, size, name);
  } catch (...) {
    FreeImage(image);
    throw;
  }
  TABLE& table = tables[slot];
  // The old image is released only after the new one has passed the check.
  FreeImage(table.image);
  table.image = image;
  table.size = size;
  table.count = static_cast<int32_t>(ReadU32(image));
}

const char* LOCALE::GetString(int32_t id) const {
  if (current_language < 0 || current_language >= kSlots || !tables[current_language].image) {
    return "*** No valid locale loaded ***";
  }
  const TABLE& table = tables[current_language];
  if (id < 0 || id >= table.count) return "*** Invalid string id ***";
  // Load has already checked this offset, so a terminating zero lies inside the image.
  return reinterpret_cast<const char*>(table.image + ReadU32(table.image + 4 + 4 * id));
}

void LOCALE::Release() {
  for (TABLE& table : tables) {
    FreeImage(table.image);
    table = TABLE();
  }
}

void LOCALE::Reset() {
  Release();
  current_language = -1;
}
