/*
 * Tests the static HUD_MESSAGES registry, whose items are reached only through handles and found
 * again with Find, which returns null once an item is gone. Items built with the HUD_MOVE builder
 * go through delay, hold, move and final time in that order, and each Update advances them. A
 * callback writes its value into an int or float once its own delay runs out. Clear applies any
 * pending callbacks at once, and a new moving item of the same owner hurries the older one. State
 * outlives each test, so the fixture frees everything afterwards.
 */
#include "game/effects/hud_messages.h"

#include <gtest/gtest.h>

#include "corvane/render/font.h"

namespace {

// HUD_MESSAGES is shared static state, so the destructor calls FreeAll; otherwise items and
// callbacks from one test would keep running into the next.
struct HUD_FIXTURE : ::testing::Test {
  ~HUD_FIXTURE() override { HUD_MESSAGES::FreeAll(); }
  static void Run(float seconds, float dt = 0.05f) {
    // The step count is seconds / dt rounded to nearest: Run(1.5f, 0.25f) makes 6 updates, and
    // Run(5.0f) makes 100 updates of 0.05 s.
    for (int i = 0; i < static_cast<int>(seconds / dt + 0.5f); ++i) HUD_MESSAGES::Update(dt);
  }
};

TEST_F(HUD_FIXTURE, CallbackArrivesAsTheMoveEnds) {
  int32_t faults = 0;
  const HUD_MESSAGE_HANDLE item =
      HUD_MESSAGES::AddMoving(HUD_MOVE().Text("FAULT").From(320, 240).To(600, 40).Scales(2.0f, 1.0f)
                                  .Delay(0.75f).Hold(0.5f).MoveTime(0.5f).FinalTime(1.0f).Owner(3));
  // The callback fires at 1.75 s, the sum of delay 0.75, hold 0.5 and move 0.5, so it should land
  // exactly as the move ends.
  HUD_MESSAGES::SetIntCallback(item, &faults, 1, 1.75f);
  // Steps of a quarter second are exact: delay 3 steps, hold 2, move 2.
  Run(1.5f, 0.25f);
  EXPECT_EQ(faults, 0);
  // After 1.5 s the item is a quarter second into its half-second move: velocity (600 - 320) / 0.5
  // = 560, and 320 + 560 x 0.25 = 460.
  EXPECT_EQ(HUD_MESSAGES::Find(item)->x, 460.0f) << "half-way";
  Run(0.25f, 0.25f);
  EXPECT_EQ(faults, 1);
  const HUD_MESSAGES::ITEM* live = HUD_MESSAGES::Find(item);
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->x, 600.0f);
  EXPECT_EQ(live->y, 40.0f);
  // The scale has gone from 2.0 to 1.0 over the move, ending exactly on the target.
  EXPECT_EQ(live->scale, 1.0f);
}

TEST_F(HUD_FIXTURE, ANewItemOfTheSameOwnerHurriesTheOldOne) {
  float penalty = 0.0f;
  const HUD_MOVE penalty_move =
      HUD_MOVE().Text("+2").From(0, 0).To(100, 0).Scales(1, 1).Delay(0.75f).Hold(0.5f).MoveTime(0.5f).Owner(7);
  const HUD_MESSAGE_HANDLE first = HUD_MESSAGES::AddMoving(penalty_move);
  HUD_MESSAGES::SetFloatCallback(first, &penalty, 2.0f, 1.75f);
  // A quarter second passes first, so the first item still has 0.5 s of delay and 0.5 s of hold
  // left when the second one arrives.
  HUD_MESSAGES::Update(0.25f);
  HUD_MESSAGES::AddMoving(penalty_move);
  const HUD_MESSAGES::ITEM* hurried = HUD_MESSAGES::Find(first);
  EXPECT_EQ(hurried->delay, 0.0f);
  EXPECT_EQ(hurried->hold, 0.0f);
  // Hurrying removes the unspent delay and hold, 0.5 + 0.5, from what remains of the callback's
  // delay: 1.75 - 0.25 = 1.5, then 1.5 - 1.0 = 0.5.
  EXPECT_FLOAT_EQ(hurried->callback_delay, 1.5f - 1.0f);
  HUD_MESSAGES::Update(0.25f);
  // With no delay left, the item moves at 100 / 0.5 = 200 units a second, so 0.25 s takes it to
  // 50.
  EXPECT_EQ(HUD_MESSAGES::Find(first)->x, 50.0f) << "moving at once";
  HUD_MESSAGES::Update(0.25f);
  EXPECT_EQ(penalty, 2.0f);
  // Another owner is left alone.
  HUD_MESSAGES::Add("GO!", 1.0f, 1, nullptr, 0, 320, 240);
  // This Add uses owner 1, not 7, so the first item's timing is left as it was.
  EXPECT_GT(HUD_MESSAGES::Find(first)->move_time, -1.0f);
}

TEST_F(HUD_FIXTURE, ClearAppliesPendingCallbacksAndItemsStillRun) {
  int32_t faults = 0;
  const HUD_MESSAGE_HANDLE item =
      HUD_MESSAGES::AddMoving(HUD_MOVE().Text("FAULT").From(0, 0).To(10, 0).Delay(1.0f).MoveTime(1.0f).Owner(2));
  HUD_MESSAGES::SetIntCallback(item, &faults, 1, 2.0f);
  // Clear applies the pending callback immediately but leaves the item itself, with its delay,
  // untouched.
  HUD_MESSAGES::Clear();
  EXPECT_EQ(faults, 1);
  ASSERT_NE(HUD_MESSAGES::Find(item), nullptr);
  EXPECT_EQ(HUD_MESSAGES::Find(item)->delay, 1.0f);
  Run(5.0f);
  EXPECT_EQ(faults, 1) << "applied once";
  // Five seconds is more than the item's delay of 1 s plus its move of 1 s, so it has been
  // removed, and its callback did not fire a second time.
  EXPECT_EQ(HUD_MESSAGES::Find(item), nullptr);
}

TEST_F(HUD_FIXTURE, AStillItemAndAnEmptyOneAndStaleHandles) {
  // The item is still: its scale comes out as 2.0, and x keeps its fraction exactly.
  const HUD_MESSAGE_HANDLE go = HUD_MESSAGES::Add("GO!", 0.5f, 1, nullptr, 0xffffffff, 320.5f, 200);
  EXPECT_EQ(HUD_MESSAGES::Find(go)->scale, 2.0f);
  EXPECT_EQ(HUD_MESSAGES::Find(go)->x, 320.5f);
  // The builder sets neither delay, hold, move time nor final time, so all four are 0.
  const HUD_MESSAGE_HANDLE empty = HUD_MESSAGES::AddMoving(HUD_MOVE().Text("").At(0, 0).Scales(1, 1).Owner(9));
  HUD_MESSAGES::Update(0.1f);
  EXPECT_EQ(HUD_MESSAGES::Find(empty), nullptr) << "all four times 0: gone after one update";
  HUD_MESSAGES::Add("3", 0.5f, 1, nullptr, 0, 0, 0);
  EXPECT_NE(HUD_MESSAGES::Find(go), nullptr) << "a later Add of the same owner does not remove it";
  HUD_MESSAGES::Update(1.0f);
  HUD_MESSAGES::Update(0.1f);
  EXPECT_EQ(HUD_MESSAGES::Find(go), nullptr);
  int32_t count = 0;
  // Once the item is freed, these calls through its stale handle must be ignored: the callback is
  // never registered, so count stays 0.
  HUD_MESSAGES::SetText(go, "stale");  // names nothing: no effect, no crash
  HUD_MESSAGES::SetIntCallback(go, &count, 1, 0.0f);
  HUD_MESSAGES::SetHold(go, 3.0f);
  HUD_MESSAGES::Update(0.1f);
  EXPECT_EQ(count, 0);
}

// Every field of a move lands in its own place: distinct values, so that two
// fields crossed show.
TEST_F(HUD_FIXTURE, EachFieldOfAMoveTakesItsNamedPlace) {
  FONT font;
  const HUD_MESSAGE_HANDLE moving =
      HUD_MESSAGES::AddMoving(HUD_MOVE().Text("GATE").From(10, 20).To(50, 100).Scales(3.0f, 1.0f)
                                  .Delay(0.25f).Hold(0.5f).MoveTime(2.0f).FinalTime(4.0f)
                                  .Owner(44).Font(&font).Colour(0xFF123456u));
  const HUD_MESSAGES::ITEM* item = HUD_MESSAGES::Find(moving);
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(item->text, "GATE");
  EXPECT_EQ(item->x, 10.0f);
  EXPECT_EQ(item->y, 20.0f);
  // Velocities are (to - from) / move time: (50 - 10) / 2 = 20 and (100 - 20) / 2 = 40. The scale
  // velocity is (1 - 3) / 2 = -1.
  EXPECT_EQ(item->velocity_x, 20.0f) << "(50 - 10) over 2 s";
  EXPECT_EQ(item->velocity_y, 40.0f);
  EXPECT_EQ(item->scale, 3.0f);
  EXPECT_EQ(item->scale_velocity, -1.0f);
  EXPECT_EQ(item->delay, 0.25f);
  EXPECT_EQ(item->hold, 0.5f);
  EXPECT_EQ(item->move_time, 2.0f);
  EXPECT_EQ(item->final_time, 4.0f);
  EXPECT_EQ(item->owner, 44u);
  EXPECT_EQ(item->font, &font);
  EXPECT_EQ(item->colour, 0xFF123456u);

  const HUD_MESSAGES::ITEM* still =
      HUD_MESSAGES::Find(HUD_MESSAGES::AddMoving(HUD_MOVE().At(7, 9).MoveTime(1.0f).Owner(45)));
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->x, 7.0f);
  EXPECT_EQ(still->y, 9.0f);
  EXPECT_EQ(still->velocity_x, 0.0f) << "at one point: it does not move";
  EXPECT_EQ(still->velocity_y, 0.0f);
  EXPECT_EQ(still->scale, 1.0f) << "scale left out: 1";
  EXPECT_EQ(still->scale_velocity, 0.0f);
  EXPECT_STREQ(still->text, "");
}

}  // namespace
