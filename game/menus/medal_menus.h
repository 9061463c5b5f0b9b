#pragma once
// What a top-three run earns after the score screen: the medal screen (a
// turning gold, silver or bronze medal and pages announcing a new rank, a new
// character and a new course), the win screen once every course of every
// mode is won (the rider's picture, a trophy and fireworks), and the credits,
// which the options menu opens as well.
#include <cstdint>

#include "corvane/foundation/vector.h"
#include "corvane/render/sprite_bank.h"
#include "corvane/scene/entity_bank.h"
#include "game/effects/fireworks.h"
#include "game/menus/menu.h"
#include "game/world/animated_model.h"

class MEDAL_MENU : public MENU {
 public:
  enum : int32_t { PAGE_MEDAL, PAGE_RANK, PAGE_CHARACTER, PAGE_COURSE };

  ~MEDAL_MENU() override;

  void Init() override;
  void Release() override;
  void Update(bool active, float dt) override;
  void Draw() override;

  // The medal's file and model name of a place (0..2); null for any other.
  static const char* MedalFile(int32_t place);
  static const char* MedalNode(int32_t place);

  ENTITY_BANK model_bank;
  ANIMATED_MODEL medal;
  int32_t new_course = -1;
  int32_t new_character = -1;
  int32_t all_won = 0;
  float time = 0.0f;
  int32_t page = PAGE_MEDAL;
  uint8_t wins_improved = 0;
  VECTOR4 medal_position{0.0f, 0.0f, 0.0f, 1.0f};

 private:
  int32_t place_ = -1;
  bool loaded_ = false;
};

class WINSCREEN : public MENU {
 public:
  ~WINSCREEN() override;

  void Init() override;
  void Release() override;
  void Update(bool active, float dt) override;
  void Draw() override;

  SPRITE_BANK character_picture;
  SPRITE_BANK trophy_picture;
  SPRITE_BANK background_picture;
  FIREWORKS fireworks;
};

struct CREDIT_ENTRY {
  uint8_t heading;
  uint32_t colour;
  const char* text;
};

// Where the credits were opened from.
enum CREDITS_OPENER : uint8_t {
  CREDITS_FROM_OPTIONS = 0,  // leaving them returns to the options menu
  CREDITS_AFTER_WIN = 1,     // from the win screen: leaving them ends the level
};

class CREDITS_MENU : public MENU {
 public:
  static constexpr int32_t kSections = 7;
  // The string id of the first name entry; the names of every section follow.
  static constexpr int32_t kFirstNameId = 152;
  static constexpr int32_t kMaxEntries = 64;
  static const char* const kHeadings[kSections];

  explicit CREDITS_MENU(CREDITS_OPENER opener = CREDITS_FROM_OPTIONS) : after_win(opener) {}

  void Init() override;
  void Update(bool active, float dt) override;
  void Draw() override;

  // The credits table of the current title: each section's heading, its
  // names and a blank line (none after the last section). Returns the count.
  static int32_t BuildTable(CREDIT_ENTRY* entries, int32_t room);
  // How visible an entry at y is: 0 above y 74, fading in to 138, 1 to 359,
  // fading out to 423, 0 below.
  static float BandAlpha(float y);

  float scroll = 349.0f;
  uint8_t after_win = 0;
  uint8_t ended = 0;
};
