#include "game/effects/hud_messages.h"

#include <gtest/gtest.h>

namespace {

struct HUD_FIXTURE : ::testing::Test {
  ~HUD_FIXTURE() override { HUD_MESSAGES::FreeAll(); }
  static void Run(float seconds, float dt = 0.05f) {
    for (int i = 0; i < static_cast<int>(seconds / dt + 0.5f); ++i) HUD_MESSAGES::Update(dt);
  }
};

TEST_F(HUD_FIXTURE, CallbackArrivesAsTheMoveEnds) {
  int32_t faults = 0;
  const HUD_MESSAGE_HANDLE item =
      HUD_MESSAGES::AddMoving(320, 240, 600, 40, 2.0f, 1.0f, "FAULT", 0.75f, 0.5f, 0.5f, 1.0f, 3, nullptr, 0);
  HUD_MESSAGES::SetIntCallback(item, &faults, 1, 1.75f);
  // Steps of a quarter second are exact: delay 3 steps, hold 2, move 2.
  Run(1.5f, 0.25f);
  EXPECT_EQ(faults, 0);
  EXPECT_EQ(HUD_MESSAGES::Find(item)->x, 460.0f) << "half-way";
  Run(0.25f, 0.25f);
  EXPECT_EQ(faults, 1);
  const HUD_MESSAGES::ITEM* live = HUD_MESSAGES::Find(item);
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->x, 600.0f);
  EXPECT_EQ(live->y, 40.0f);
  EXPECT_EQ(live->scale, 1.0f);
}

TEST_F(HUD_FIXTURE, ANewItemOfTheSameOwnerHurriesTheOldOne) {
  float penalty = 0.0f;
  const HUD_MESSAGE_HANDLE first =
      HUD_MESSAGES::AddMoving(0, 0, 100, 0, 1, 1, "+2", 0.75f, 0.5f, 0.5f, 0.0f, 7, nullptr, 0);
  HUD_MESSAGES::SetFloatCallback(first, &penalty, 2.0f, 1.75f);
  HUD_MESSAGES::Update(0.25f);
  HUD_MESSAGES::AddMoving(0, 0, 100, 0, 1, 1, "+2", 0.75f, 0.5f, 0.5f, 0.0f, 7, nullptr, 0);
  const HUD_MESSAGES::ITEM* hurried = HUD_MESSAGES::Find(first);
  EXPECT_EQ(hurried->delay, 0.0f);
  EXPECT_EQ(hurried->hold, 0.0f);
  EXPECT_FLOAT_EQ(hurried->callback_delay, 1.5f - 1.0f);
  HUD_MESSAGES::Update(0.25f);
  EXPECT_EQ(HUD_MESSAGES::Find(first)->x, 50.0f) << "moving at once";
  HUD_MESSAGES::Update(0.25f);
  EXPECT_EQ(penalty, 2.0f);
  // Another owner is left alone.
  HUD_MESSAGES::Add("GO!", 1.0f, 1, nullptr, 0, 320, 240);
  EXPECT_GT(HUD_MESSAGES::Find(first)->move_time, -1.0f);
}

TEST_F(HUD_FIXTURE, ClearAppliesPendingCallbacksAndItemsStillRun) {
  int32_t faults = 0;
  const HUD_MESSAGE_HANDLE item =
      HUD_MESSAGES::AddMoving(0, 0, 10, 0, 1, 1, "FAULT", 1.0f, 0.0f, 1.0f, 0.0f, 2, nullptr, 0);
  HUD_MESSAGES::SetIntCallback(item, &faults, 1, 2.0f);
  HUD_MESSAGES::Clear();
  EXPECT_EQ(faults, 1);
  ASSERT_NE(HUD_MESSAGES::Find(item), nullptr);
  EXPECT_EQ(HUD_MESSAGES::Find(item)->delay, 1.0f);
  Run(5.0f);
  EXPECT_EQ(faults, 1) << "applied once";
  EXPECT_EQ(HUD_MESSAGES::Find(item), nullptr);
}

TEST_F(HUD_FIXTURE, AStillItemAndAnEmptyOneAndStaleHandles) {
  const HUD_MESSAGE_HANDLE go = HUD_MESSAGES::Add("GO!", 0.5f, 1, nullptr, 0xffffffff, 320.5f, 200);
  EXPECT_EQ(HUD_MESSAGES::Find(go)->scale, 2.0f);
  EXPECT_EQ(HUD_MESSAGES::Find(go)->x, 320.5f);
  const HUD_MESSAGE_HANDLE empty = HUD_MESSAGES::AddMoving(0, 0, 0, 0, 1, 1, "", 0, 0, 0, 0, 9, nullptr, 0);
  HUD_MESSAGES::Update(0.1f);
  EXPECT_EQ(HUD_MESSAGES::Find(empty), nullptr) << "all four times 0: gone after one update";
  HUD_MESSAGES::Add("3", 0.5f, 1, nullptr, 0, 0, 0);
  EXPECT_NE(HUD_MESSAGES::Find(go), nullptr) << "a later Add of the same owner does not remove it";
  HUD_MESSAGES::Update(1.0f);
  HUD_MESSAGES::Update(0.1f);
  EXPECT_EQ(HUD_MESSAGES::Find(go), nullptr);
  int32_t count = 0;
  HUD_MESSAGES::SetText(go, "stale");  // names nothing: no effect, no crash
  HUD_MESSAGES::SetIntCallback(go, &count, 1, 0.0f);
  HUD_MESSAGES::SetHold(go, 3.0f);
  HUD_MESSAGES::Update(0.1f);
  EXPECT_EQ(count, 0);
}

}  // namespace
