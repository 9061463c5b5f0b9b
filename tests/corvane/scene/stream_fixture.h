#pragma once
// The streaming tests' common start: no bank, empty queues, no loaded bytes
// and the loader stepped by hand (Update) unless a test starts its thread;
// the streamer's defaults are put back afterwards.
#include <gtest/gtest.h>

#include "corvane/scene/entity_table.h"
#include "corvane/scene/stream.h"

class StreamFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Entities.Reset();
    Stream.Release();
    Stream.EnableThread(false);
    Stream.mesh_bytes = 0;
    Stream.texture_bytes = 0;
    Stream.over_budget_loads = 0;
  }
  void TearDown() override {
    Stream.Release();
    Stream.EnableThread(true);
    Stream.budget = STREAM::kBudget;
    Entities.Reset();
  }
  // Runs the loader until it is idle.
  static void Drain() {
    for (int i = 0; i < 100 && !Stream.Update(); ++i) {
    }
  }
};
