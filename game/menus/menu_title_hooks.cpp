/*
 * Holds the selected title's menu hooks in one TITLE_HOOKS_SELECTION, which the menus read through
 * CurrentMenuHooks.
 */
#include "game/menus/menu_title_hooks.h"

#include "game/title.h"

namespace {
TITLE_HOOKS_SELECTION<MENU_TITLE_HOOKS> g_selected;
}  // namespace

const MENU_TITLE_HOOKS& CurrentMenuHooks() { return g_selected.Current(); }

void SelectMenuHooks(const MENU_TITLE_HOOKS& hooks) { g_selected.Select(hooks); }
