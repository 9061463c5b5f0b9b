#pragma once
// Shared set-up of the scene tests: an empty entity table before and after
// each test, entities built from written banks, and instance nodes built in
// pre-order as instances build them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvane/foundation/memory.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/marker.h"
#include "tests/support/bank_records.h"
#include "tests/support/fatal.h"

// A statement that must end in the fatal error of a corrupt model bank.
#define EXPECT_CORRUPT_BANK(statement) EXPECT_EQ(FatalMessage([&] { statement; }).rfind("Corrupt model bank", 0), 0u)

// Entity i of the bank as a marker.
inline std::unique_ptr<MARKER_ENTITY> MarkerOf(const WRITTEN_BANK& bank, size_t i) {
  const BANK_RECORD record = bank.Entity(i);
  return std::unique_ptr<MARKER_ENTITY>(TRACKED_NEW("MarkerOf") MARKER_ENTITY(&record));
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override { Entities.Reset(); }
  void TearDown() override { Entities.Reset(); }

  // Stores every entity of the bank as a marker in a run of table slots,
  // with its child table; returns the first slot.
  static int AddBankAsMarkers(const WRITTEN_BANK& bank) {
    const int count = static_cast<int>(bank.EntityCount());
    const int first = Entities.Add(count);
    for (int i = 0; i < count; ++i) {
      const BANK_RECORD record = bank.Entity(i);
      Entities[first + i] = TRACKED_NEW("SceneTest") MARKER_ENTITY(&record);
    }
    for (int i = 0; i < count; ++i) Entities[first + i]->SetChildrenFromRecord(bank.Entity(i), first, count);
    return first;
  }

  // One node per entity of the hierarchy, in pre-order, visible, with the
  // entity's children listed.
  static void BuildNodes(INSTANCE& instance, int entity) {
    PRS* node = instance.nodes.AddItem(Entities[entity]->CreateNode());
    node->entity = entity;
    node->flags |= PRS_VISIBLE;
    const ENTITY* e = Entities[entity];
    for (int i = 0; i < e->child_count; ++i) {
      node->children.Add(e->children[i]);
      BuildNodes(instance, e->children[i]);
    }
  }
};
