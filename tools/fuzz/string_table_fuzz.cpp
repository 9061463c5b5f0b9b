// String tables (".txf"): loaded into a language slot, then every id (and one
// past the last) looked up.
#include <cstring>

#include "corvane/foundation/locale.h"
#include "tests/support/string_table_writer.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  using namespace fixtures;
  return {
      BuildStringTable({"START", "OPTIONS", "QUIT", ""}),
      BuildStringTable({"Course %d", "Best time %02d:%02d.%02d", "Press any key"}),
      BuildStringTable({}),
  };
}

void FuzzInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("ENGLISH.TXF", data, size);
  LOCALE locale;
  locale.Load("English.txf", 0);
  locale.SetLanguage(0);
  volatile size_t total = 0;
  for (int32_t id = 0; id <= locale.tables[0].count; ++id) {
    if (const char* text = locale.GetString(id)) total = total + std::strlen(text);
  }
}
