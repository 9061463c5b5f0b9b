/*
 * Keeps the selected title record in one file-local pointer, which SelectTitleRecord sets and
 * CurrentTitle reads.
 */
#include "game/title.h"

#include "corvane/foundation/error.h"
#include "corvane/scene/entity.h"

namespace {
const TITLE_RECORD* current = nullptr;
}  // namespace

const TITLE_RECORD& CurrentTitle() {
  if (!current) NoTitleSelected();
  return *current;
}

void NoTitleSelected() { Error("No title record selected"); }

void SelectTitleRecord(const TITLE_RECORD& title) {
  current = &title;
  // The engine keeps its own copy of the name cases.
  HierarchyNameCases = title.hierarchy_name_cases;
}
