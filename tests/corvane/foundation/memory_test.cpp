/*
 * Tests the tracked allocator and fatal error reporting. Malloc, Calloc, Realloc and Free take a
 * source file, a tag and a line. Bad sizes and exhaustion end in Error, which throws, so
 * FatalMessage can catch the text and EXPECT_FATAL can match it. The tests check that zero sizes
 * still give usable blocks, that the memory lock is released on failure and never taken for a null
 * Free, and that tracked counts return to their starting values. They also check that Error cuts
 * its text short and runs a close-all-files hook, and that memory profiler pool scopes unwind when
 * an error is thrown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/memory_profiler.h"
#include "tests/support/fatal.h"

// A zero size must still give a block that can hold at least one byte, and two such blocks must
// not share an address.
TEST(Memory, ZeroSizeGivesDistinctUsableBlocks) {
  char* a = static_cast<char*>(Malloc(0, __FILE__, "test", __LINE__));
  char* b = static_cast<char*>(Malloc(0, __FILE__, "test", __LINE__));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  a[0] = 1;
  b[0] = 2;
  Free(a, __FILE__, "test", __LINE__);
  Free(b, __FILE__, "test", __LINE__);
}

TEST(Memory, NegativeSizesAreFatal) {
  struct Case {
    const char* name;
    void (*call)();
    const char* message;
  };
  // 65536 x 65536 is 4294967296, which does not fit in 32 bits, so Calloc reports an overflow
  // instead of allocating a wrapped size.
  const Case cases[] = {
      {"Malloc", [] { Malloc(-5, __FILE__, "test", __LINE__); }, "Malloc, Bad size (-5)\n"},
      {"Realloc", [] { Realloc(nullptr, -1, __FILE__, "test", __LINE__); }, "Realloc, Bad size (-1)\n"},
      {"Calloc", [] { Calloc(-2, 4, __FILE__, "test", __LINE__); }, "Calloc, Bad size (-2 x 4)\n"},
      {"Calloc overflow", [] { Calloc(0x10000, 0x10000, __FILE__, "test", __LINE__); },
       "Calloc, Size overflow (65536 x 65536)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FatalMessage(c.call), c.message) << c.name;
  }
}

TEST(Memory, ExhaustionReportsTheSizeAsPassed) {
  // A heap that refuses large blocks; the test's own small allocations still work.
  SetHeapAllocateForTests([](size_t bytes) -> void* { return bytes >= 100000 ? nullptr : std::malloc(bytes); });
  EXPECT_FATAL(Malloc(123456, __FILE__, "test", __LINE__), "Malloc, Out of memory (123456)\n");
  EXPECT_FATAL(MallocArray(100000, __FILE__, "test", __LINE__), "Malloc, Out of memory (100000)\n");
  EXPECT_EQ(MallocRaw(200000, __FILE__, "test", __LINE__), nullptr);
  // Passing nullptr puts the normal heap back.
  SetHeapAllocateForTests(nullptr);
  // The lock was released before the throw: another thread can take it.
  std::thread other([] { Free(Malloc(8, __FILE__, "test", __LINE__), __FILE__, "test", __LINE__); });
  other.join();
}

TEST(Memory, ReallocToZeroKeepsAOneByteBlock) {
  char* block = static_cast<char*>(Malloc(64, __FILE__, "test", __LINE__));
  block = static_cast<char*>(Realloc(block, 0, __FILE__, "test", __LINE__));
  ASSERT_NE(block, nullptr);
  block[0] = 7;
  Free(block, __FILE__, "test", __LINE__);
}

TEST(Memory, CallocZeroes) {
  unsigned char* block = static_cast<unsigned char*>(Calloc(16, 4, __FILE__, "test", __LINE__));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
  Free(block, __FILE__, "test", __LINE__);
}

TEST(Memory, FreeOfNullDoesNotLock) {
  // Another thread holds the lock until the null Free has returned (or has
  // been given 5 s): a Free that locks cannot return in that time. Both
  // threads exist before the lock is taken (making a thread allocates).
  std::atomic<bool> take{false};
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::atomic<bool> go{false};
  std::atomic<bool> freed{false};
  std::thread holder([&] {
    while (!take.load()) std::this_thread::yield();
    // MemoryLock is a recursive timed mutex, held here for the holder thread's whole scope.
    std::lock_guard<std::recursive_timed_mutex> guard(MemoryLock());
    holding.store(true);
    while (!release.load()) std::this_thread::yield();
  });
  std::thread freeing([&] {
    while (!go.load()) std::this_thread::yield();
    Free(nullptr, __FILE__, "test", __LINE__);
    freed.store(true);
  });
  take.store(true);
  while (!holding.load()) std::this_thread::yield();
  go.store(true);
  // Waits up to 5000 times 1 ms for the null Free to return.
  for (int wait = 0; wait < 5000 && !freed.load(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool returned_while_held = freed.load();
  release.store(true);
  holder.join();
  freeing.join();
  EXPECT_TRUE(returned_while_held);
}

namespace {
int g_constructed = 0;
// Counts its constructions and always fails with Error, which throws out of the constructor.
struct ThrowingConstructor {
  char payload[32];
  ThrowingConstructor() {
    ++g_constructed;
    Error("constructor failed");
  }
};
}  // namespace

TEST(Memory, TrackedCreationReleasesBlockWhenConstructorThrows) {
  // Under AddressSanitizer a missing release shows as a leak.
  g_constructed = 0;
  // A count of 1 shows the constructor ran, so the block was already allocated when the throw
  // came.
  EXPECT_FATAL((void)(TRACKED_NEW("test") ThrowingConstructor()), "constructor failed");
  EXPECT_EQ(g_constructed, 1);
}

// The live counts follow every way a tracked block is made, resized and
// given back, and come back to where they were.
TEST(Memory, LiveBlocksAndBytesComeBackAfterEveryBlockIsFreed) {
  const TRACKED_MEMORY before = TrackedMemory();
  void* a = Malloc(100, __FILE__, "test", __LINE__);
  void* b = Calloc(10, 30, __FILE__, "test", __LINE__);
  void* c = Realloc(nullptr, 50, __FILE__, "test", __LINE__);
  TRACKED_MEMORY now = TrackedMemory();
  EXPECT_EQ(now.blocks, before.blocks + 3);
  // The checks use GE because only the requested bytes are known: 100 + 10 x 30 + 50 = 450, and
  // after the Realloc 100 + 300 + 5000 = 5400.
  EXPECT_GE(now.bytes, before.bytes + 450);
  c = Realloc(c, 5000, __FILE__, "test", __LINE__);
  now = TrackedMemory();
  EXPECT_EQ(now.blocks, before.blocks + 3);
  EXPECT_GE(now.bytes, before.bytes + 5400);
  // Plain new is counted as a tracked block too, which brings the count to four.
  int* object = new int(7);
  EXPECT_EQ(TrackedMemory().blocks, before.blocks + 4);
  delete object;
  Free(a, __FILE__, "test", __LINE__);
  Free(b, __FILE__, "test", __LINE__);
  Free(c, __FILE__, "test", __LINE__);
  now = TrackedMemory();
  EXPECT_EQ(now.blocks, before.blocks);
  EXPECT_EQ(now.bytes, before.bytes);
}

TEST(Error, MessageIsCutAt255Characters) {
  const std::string long_text(400, 'x');
  const std::string message = FatalMessage([&] { Error("%s", long_text.c_str()); });
  // Only the first 255 characters of the formatted text are kept.
  EXPECT_EQ(message, std::string(255, 'x'));
}

namespace {
int g_close_all_calls = 0;
}

TEST(Error, ClosesAllFilesBeforeThrowing) {
  g_close_all_calls = 0;
  // The hook runs once for each Error, before the throw.
  SetErrorCloseAllFilesHook([] { ++g_close_all_calls; });
  EXPECT_FATAL(Error("bad %d", 3), "bad 3");
  SetErrorCloseAllFilesHook(nullptr);
  EXPECT_EQ(g_close_all_calls, 1);
}

TEST(Error, WorkerThreadErrorCanBeCaughtOnItsThread) {
  std::string caught;
  // FatalMessage works on a worker thread, so the error is caught on the thread that raised it.
  std::thread worker([&] { caught = FatalMessage([] { Error("worker %s", "failed"); }); });
  worker.join();
  EXPECT_EQ(caught, "worker failed");
}

TEST(MemoryProfiler, PoolScopeRestoresOnEveryExitAndNeverOverflows) {
  MEMORY_PROFILER& profiler = MemoryProfiler();
  const int depth = profiler.depth;
  {
    MEMORY_POOL_SCOPE outer("File %s", "A.SPR");
    EXPECT_EQ(profiler.depth, depth + 1);
    // The inner scope is destroyed while the exception unwinds, so depth drops back to the outer
    // scope's level.
    EXPECT_FATAL(([] {
                   MEMORY_POOL_SCOPE inner("Scene");
                   Error("load failed");
                 }()),
                 "load failed");
    EXPECT_EQ(profiler.depth, depth + 1);
  }
  EXPECT_EQ(profiler.depth, depth);

  struct Nest {
    static void Down(int levels) {
      MEMORY_POOL_SCOPE scope("View");
      if (levels > 0) Down(levels - 1);
    }
  };
  // 41 nested scopes in all, each undone on return, leave the depth where it started.
  Nest::Down(40);
  EXPECT_EQ(profiler.depth, depth);
}
