#pragma once
// What the menus call of the selected title's own code.
class LIST_MENU;

struct MENU_TITLE_HOOKS {
  // The vertical lists' drawing (the second title has its own).
  void (*draw_list)(LIST_MENU& menu);
};

// The hooks selected with the title; a fatal error before any are selected.
const MENU_TITLE_HOOKS& CurrentMenuHooks();
void SelectMenuHooks(const MENU_TITLE_HOOKS& hooks);
