#include "game/title.h"

const TITLE_RECORD KaltaroTitle = {
    "Kaltaro",
    0,
    {2550, 6750, 6825},
};

namespace {
const TITLE_RECORD* current = &KaltaroTitle;
}  // namespace

const TITLE_RECORD& CurrentTitle() { return *current; }

void SelectTitle(const TITLE_RECORD& title) { current = &title; }
