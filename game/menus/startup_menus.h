#pragma once
// The menus from start-up to the main menu: the two logos, the invisible
// boot menu that loads the save, the invisible start menu that fixes the
// sport, and the name entry of a new career.
#include <cstdint>

#include "corvane/render/sprite_bank.h"
#include "game/menus/menu.h"

// The start-up logos, in the order they show; each number names its picture.
enum LOGO_NUMBER : int32_t {
  LOGO_FIRST = 1,   // fades in over the boot menu and hands over to the second
  LOGO_SECOND = 2,  // uncovers the boot menu as it goes
};

class LOGO_MENU : public MENU {
 public:
  explicit LOGO_MENU(LOGO_NUMBER number) : logo_number(number) {}
  void Init() override;
  void Release() override;
  void Update(bool active, float dt) override;
  bool ReadyCover() override;
  void Draw() override;
  // Where the logo's picture is opaque, and so hides the screen.
  bool HidesScreen() const override;
  bool DrawsFlatOnly() const override { return true; }

  int32_t logo_number;
  float time_left = 1.0f;
  SPRITE_BANK bank;
};

class BOOT_MENU : public MENU {
 public:
  void Init() override;
  void Update(bool active, float dt) override;
  bool DrawsNothing() const override { return true; }

  uint8_t loaded = 0;
};

class START_MENU : public MENU {
 public:
  void Update(bool active, float dt) override;
  bool DrawsNothing() const override { return true; }
};

class NAME_MENU : public MENU {
 public:
  static constexpr int32_t kNameRoom = 10;
  // The typing keys (scan codes) and the characters they type.
  static constexpr int32_t kTypingKeys = 39;

  void Init() override;
  void Update(bool active, float dt) override;
  void Draw() override;

  // The character after (or before) c in the cycle of the up and down keys.
  static char StepCharacter(char c, bool forwards);
  // Empty cells become blanks; blanks at the end become NULs (never the first).
  static void FinishName(char* name, int32_t length);

  float blink_time = 0.0f;
  int32_t cursor = 0;
  char name[kNameRoom + 1] = {};

 private:
  int32_t Length() const;
  // The cursor is on the first cell and nothing follows it: Escape then
  // leaves the name entry.
  bool NothingTyped() const;
  // The letter shown for an empty cell: "A" first, else the one before it.
  char Proposed(int32_t position) const;
};
