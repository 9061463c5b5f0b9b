#include "game/title.h"

#include "corvane/scene/entity.h"

namespace {
const TITLE_RECORD* current = &KaltaroTitle;
}  // namespace

const TITLE_RECORD& CurrentTitle() { return *current; }

void SelectTitle(const TITLE_RECORD& title) {
  current = &title;
  HierarchyNameCases = title.hierarchy_name_cases;
}
