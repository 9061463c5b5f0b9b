#pragma once
// String tables: the user-interface texts, addressed by numeric id, up to ten
// loaded tables (one per language slot) and a current language.
// File (".txf"), little-endian: u32 count; count u32 offsets of the strings
// from the file start, in id order; the zero-terminated strings, in any order.
#include <cstdint>

class LOCALE {
 public:
  static constexpr int32_t kSlots = 10;

  struct TABLE {
    uint8_t* image = nullptr;  // the whole file; offsets are resolved at look-up
    int32_t size = 0;
    int32_t count = 0;
  };

  int32_t current_language = -1;
  TABLE tables[kSlots];

  LOCALE() = default;
  ~LOCALE() { Release(); }
  LOCALE(const LOCALE&) = delete;
  LOCALE& operator=(const LOCALE&) = delete;

  // Reads the table into the slot (replacing and freeing what it held). A
  // table whose count or offsets do not fit the file is fatal.
  void Load(const char* name, int32_t slot);
  void SetLanguage(int32_t slot) { current_language = slot; }
  // Never fails: a placeholder text stands in for a missing table or id.
  const char* GetString(int32_t id) const;
  void Release();
  void Reset();
};

// The one global set of string tables.
LOCALE& Locale();
