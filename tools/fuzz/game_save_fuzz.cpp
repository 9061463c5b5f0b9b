// The game's save record: a file that loads is made safe field by field.
#include <sys/stat.h>

#include "corvane/foundation/save_system.h"
#include "game/career/game_save.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "tests/support/save_file_writer.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  // The profile's default tables are the title's.
  SelectTitle(KaltaroTitle);
  GAME_SAVE record;
  record.profile.ResetToDefaults();
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  return {fixtures::BuildSaveFile(Bytes(bytes, bytes + sizeof record))};
}

void FuzzInput(const uint8_t* data, size_t size) {
  SelectTitle(KaltaroTitle);
  mkdir("Saves", 0755);
  SaveSystem().Init("Kaltaro", "Kaltaro", "Kaltaro", "Kaltaro");
  FuzzWriteFile("Saves/KALTARO", data, size);
  GAME_SAVE image;
  if (image.Load() == GAME_SAVE::kLoaded) image.profile.GetTable(0, 0, 0);
}
