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

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override { Entities.Reset(); }
  void TearDown() override { Entities.Reset(); }

  // Stores every entity of the bank as a marker in a run of table slots,
  // with its child table; returns the first slot.
  int AddBankAsMarkers(const BANK_IMAGE& image) {
    const int count = static_cast<int>(image.entity_offsets.size());
    const int first = Entities.Add(count);
    for (int i = 0; i < count; ++i)
      Entities[first + i] = TRACKED_NEW("SceneTest") MARKER_ENTITY(EntityRecordOf(image, i));
    for (int i = 0; i < count; ++i) Entities[first + i]->SetChildrenFromRecord(EntityRecordOf(image, i), first, count);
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
