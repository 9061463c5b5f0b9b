/*
 * Keeps the selected title's race hooks in one file-local selection, which CurrentRaceHooks reads
 * back.
 */
#include "game/race/race_title_hooks.h"

#include "game/title.h"

namespace {
TITLE_HOOKS_SELECTION<RACE_TITLE_HOOKS> g_selected;
}  // namespace

const RACE_TITLE_HOOKS& CurrentRaceHooks() { return g_selected.Current(); }

void SelectRaceHooks(const RACE_TITLE_HOOKS& hooks) { g_selected.Select(hooks); }
