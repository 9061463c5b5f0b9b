// Save files: the checksum and the record, loaded into records of the file's
// own size and of a fixed size, with and without the checksum.
#include <sys/stat.h>

#include <vector>

#include "corvane/foundation/save_system.h"
#include "tests/support/save_file_writer.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  Bytes record(64);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 37 + 5);
  return {fixtures::BuildSaveFile(record), fixtures::BuildSaveFile({1, 2, 3})};
}

void FuzzInput(const uint8_t* data, size_t size) {
  mkdir("Saves", 0755);
  FuzzWriteFile("Saves/KALTARO", data, size);
  SAVE_SYSTEM saves;
  saves.Init("Kaltaro", "Kaltaro", "Kaltaro", "Veska");
  std::vector<uint8_t> record(size + 64);
  const uint32_t own_size = size >= 4 ? static_cast<uint32_t>(size - 4) : 0;
  saves.Load("Kaltaro", record.data(), own_size, true);
  saves.Load("Kaltaro", record.data(), static_cast<uint32_t>(size), false);
  saves.Load("Kaltaro", record.data(), 64, true);
  int32_t a = 0, b = 0;
  saves.GetStatus("Kaltaro", own_size, &a, &b);
}
