#include "game/title.h"

#include "corvane/foundation/error.h"
#include "corvane/scene/entity.h"

namespace {
const TITLE_RECORD* current = nullptr;
}  // namespace

const TITLE_RECORD& CurrentTitle() {
  if (!current) Error("No title record selected");
  return *current;
}

void SelectTitle(const TITLE_RECORD& title) {
  current = &title;
  HierarchyNameCases = title.hierarchy_name_cases;
}
