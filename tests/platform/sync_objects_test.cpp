/*
 * Tests of the platform layer's named counting semaphores, its main-thread check and thread
 * creation, and the app-activation flag with its listeners. The semaphore cases show that one name
 * maps to one object, that later calls with that name do not apply new counts, and that Release
 * refuses to pass the maximum. The activation case shows that listeners are called only when the
 * flag actually changes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/win32/activation.h"
#include "platform/win32/named_semaphore.h"
#include "platform/win32/threads.h"

TEST(NamedSemaphore, OneObjectPerNameCountedUpToItsMaximum) {
  // A fresh name on each run: named semaphores live as long as the process.
  static int run = 0;
  // The static counter gives a different name if the test body runs more than once in the process,
  // for example under --gtest_repeat, so the first call here always creates a semaphore with count
  // 1 and maximum 3.
  const std::string name = "test counted " + std::to_string(run++);
  platform::CountingSemaphore& first = platform::NamedSemaphore(name.c_str(), 1, 3);
  // The same name returns the same object, and its counts 0 and 100 are not applied: the Release
  // checks below still meet the maximum of 3.
  platform::CountingSemaphore& again = platform::NamedSemaphore(name.c_str(), 0, 100);
  EXPECT_EQ(&first, &again);
  EXPECT_NE(&first, &platform::NamedSemaphore("test other", 0, 1));

  EXPECT_TRUE(again.Release(2));
  // After Release(2) the count is 1 + 2 = 3, so one more would make 4 and is refused; Release(0)
  // is refused too.
  EXPECT_FALSE(again.Release(1));  // would pass the maximum of 3
  EXPECT_FALSE(again.Release(0));
  // Three zero-timeout waits take the count from 3 to 0, so the fourth wait times out after 10 ms.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(first.Wait(0)) << i;
  EXPECT_FALSE(first.Wait(10));
}

TEST(NamedSemaphore, InfiniteWaitEndsAtTheSignalFromAnotherThread) {
  platform::CountingSemaphore& semaphore = platform::NamedSemaphore("test wake", 0, 10);
  std::atomic<bool> woke{false};
  std::thread waiter([&] { woke.store(semaphore.Wait(-1)); });
  // The 20 ms pause gives the waiter time to start waiting, so woke still being false shows that
  // the infinite wait had not returned before the Release.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke.load());
  semaphore.Release(1);
  waiter.join();
  EXPECT_TRUE(woke.load());
}

TEST(Threads, MainThreadIsToldApart) {
  EXPECT_TRUE(platform::IsMainThread());
  std::atomic<int> seen{-1};
  // A captureless lambda converts to a plain function pointer. The new thread stores
  // IsMainThread's answer, so a -1 left in seen would mean the entry never ran.
  auto entry = [](void* result) { static_cast<std::atomic<int>*>(result)->store(platform::IsMainThread()); };
  platform::ThreadHandle* thread = platform::CreateThread(entry, &seen);
  ASSERT_NE(thread, nullptr);
  platform::SetThreadPriority(thread, 2);  // refused without privileges; ignored
  // The check below expects the entry to have finished by the time CloseThread returns.
  platform::CloseThread(thread);
  EXPECT_EQ(seen.load(), 0);
}

TEST(Activation, ListenersHearChangesOnly) {
  struct Record {
    int calls = 0;
    bool last = true;
  } record;
  auto listener = [](bool active, void* context) {
    auto* r = static_cast<Record*>(context);
    ++r->calls;
    r->last = active;
  };
  ASSERT_TRUE(platform::IsAppActive());
  ASSERT_TRUE(platform::AddActivationListener(listener, &record));
  // Setting the flag to the value it already has calls no listener, and the repeated false adds no
  // call either, so calls is 1 after two false calls.
  platform::SetAppActive(true);
  EXPECT_EQ(record.calls, 0);
  platform::SetAppActive(false);
  platform::SetAppActive(false);
  EXPECT_EQ(record.calls, 1);
  EXPECT_FALSE(record.last);
  EXPECT_FALSE(platform::IsAppActive());
  platform::SetAppActive(true);
  EXPECT_EQ(record.calls, 2);
  EXPECT_TRUE(record.last);

  // Removal uses the same function and context. Afterwards, further changes leave calls at 2.
  platform::RemoveActivationListener(listener, &record);
  platform::SetAppActive(false);
  platform::SetAppActive(true);
  EXPECT_EQ(record.calls, 2);
}
