/*
 * Reads and sets the title's world hooks through one file-local selection object.
 */
#include "game/world/world_title_hooks.h"

#include "game/title.h"

namespace {
TITLE_HOOKS_SELECTION<WORLD_TITLE_HOOKS> g_selected;
}  // namespace

const WORLD_TITLE_HOOKS& CurrentWorldHooks() { return g_selected.Current(); }

void SelectWorldHooks(const WORLD_TITLE_HOOKS& hooks) { g_selected.Select(hooks); }
