#pragma once
// The two menu templates (a vertical list of texts and a row of framed
// pictures), the title line and help bar every menu draws alike, and the
// yes/no box of the main and pause menus.
#include <cstdint>

#include "corvane/foundation/rect2d.h"
#include "corvane/foundation/vector.h"
#include "game/menus/menu.h"

// The menu title: the 60-pixel font, centred near the top.
void DrawMenuTitle(const char* text, uint32_t colour);
// The button hints of the help bar, one bit each, named for their labels.
// A side shows one hint: a caller sets at most one bit a side.
enum HELP_HINT : uint8_t {
  HINT_NONE = 0,
  HINT_BACK = 0x01,     // left
  HINT_SELECT = 0x02,   // right
  HINT_DELETE = 0x04,   // left
  HINT_CHANGE = 0x08,   // right
  HINT_OPTIONS = 0x10,  // left
  HINT_NEXT = 0x20,     // right
};

// The help line and the button hints (HELP_HINT bits).
void DrawMenuHelpBar(MENU_CONTROLLER& controller, const char* text, uint8_t flags, uint32_t colour);

class LIST_MENU : public MENU {
 public:
  LIST_MENU(int32_t count, int32_t title_id, int32_t first_item_id, int32_t first_help_id)
      : count_(count), title_id_(title_id), first_item_id_(first_item_id), first_help_id_(first_help_id) {}

  void Init() override;
  void Update(bool active, float dt) override;
  void Draw() override;
  bool DrawsFlatOnly() const override { return true; }

  // True when the choice was taken (the select sound then plays).
  virtual bool OnSelect(int32_t index) = 0;
  virtual void OnBack() {}
  virtual void UpdateItem(int32_t index) { (void)index; }
  virtual void DrawItem(int32_t index, int32_t text_id, const VECTOR2& position, uint32_t colour);
  // Asked for indices in range only.
  virtual bool IsItemEnabled(int32_t index) {
    (void)index;
    return true;
  }

  void SelectFirstEnabled();
  int32_t CountEnabled();
  bool Enabled(int32_t index) { return index >= 0 && index < count_ && IsItemEnabled(index); }

  int32_t Count() const { return count_; }
  int32_t TitleId() const { return title_id_; }
  int32_t FirstItemId() const { return first_item_id_; }
  int32_t FirstHelpId() const { return first_help_id_; }
  uint8_t HelpFlags() const;
  float GetFade() const { return Fade(); }
  MENU_CONTROLLER& GetController() const { return Controller(); }

  int32_t selected = 0;

 private:
  int32_t count_, title_id_, first_item_id_, first_help_id_;
};

// The first title's list drawing.
void DrawListMenu(LIST_MENU& menu);

// The height of a list item's line as the title draws its items.
float ListItemHeight();
// The top of the first of `count` rows `spacing` apart: the rows centred on
// the menu picture's middle, but never above the lower edge of its title band.
float ListFirstRowTop(int32_t count, float spacing);
// The distance between two rows of a list of `count` rows from `first_y`:
// `spacing`, or less when the last row would reach into the help bar.
float ListRowSpacing(int32_t count, float first_y, float spacing);

class PICK_MENU : public MENU {
 public:
  PICK_MENU(int32_t count, int32_t title_id, int32_t frame_picture, int32_t first_picture, int32_t first_help_id)
      : count_(count),
        title_id_(title_id),
        frame_picture_(frame_picture),
        first_picture_(first_picture),
        first_help_id_(first_help_id) {}

  void Init() override;
  void Update(bool active, float dt) override;
  void Draw() override;
  bool DrawsFlatOnly() const override { return true; }

  virtual bool OnSelect(int32_t index) = 0;
  virtual void OnBack() {}
  virtual void DrawItemOverlay(int32_t index, const RECT2D& cell, float fade) {
    (void)index;
    (void)cell;
    (void)fade;
  }
  virtual void OnHighlight(int32_t index) { (void)index; }

  int32_t Count() const { return count_; }

  int32_t selected = 0;
  float wobble_timer = 0.0f;
  float wobble_scale = 0.0f;
  float wobble_rotation = 0.0f;
  float wobble_x = 0.0f;
  float wobble_y = 0.0f;

 protected:
  // The lock badge of a locked item.
  void DrawLockBadge(const RECT2D& cell, float fade);

 private:
  int32_t count_, title_id_, frame_picture_, first_picture_, first_help_id_;
};

class QUESTION_BOX {
 public:
  static constexpr int32_t kUndecided = 0, kYes = 1, kNo = 2;
  void Reset(MENU* box_owner, int32_t message) {
    owner = box_owner;
    message_id = message;
    choice = 0;
  }
  int32_t Update(bool active, float dt);
  void Draw();

  uint8_t choice = 0;
  int32_t message_id = 0;
  MENU* owner = nullptr;
};

// The list and pick menus of the game.
template <int32_t N, int32_t Title, int32_t FirstItem, int32_t FirstHelp>
class LIST_MENU_OF : public LIST_MENU {
 public:
  LIST_MENU_OF() : LIST_MENU(N, Title, FirstItem, FirstHelp) {}
};

template <int32_t N, int32_t Title, int32_t Frame, int32_t FirstPicture, int32_t FirstHelp>
class PICK_MENU_OF : public PICK_MENU {
 public:
  PICK_MENU_OF() : PICK_MENU(N, Title, Frame, FirstPicture, FirstHelp) {}
};
