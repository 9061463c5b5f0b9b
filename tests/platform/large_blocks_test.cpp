#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/large_blocks.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

constexpr size_t kReserve = size_t(64) << 20;

}  // namespace

#if defined(SANITIZER_ALLOCATOR)

TEST(LargePageHeap, TheSanitizersAllocatorIsLeftAsItIs) { EXPECT_FALSE(platform::UseLargePagesForHeap(kReserve)); }

#else

namespace {

constexpr size_t kBlock = size_t(6) << 20;

// Whether the mapping holding `address` is advised for large pages (the
// "hg" flag in the process's memory map).
bool AdvisedForLargePages(const void* address) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(maps, line)) {
    unsigned long long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = at >= from && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.find(" hg") != std::string::npos;
    }
  }
  return false;
}

// A block as a level's load makes one, on the calling thread: whether it
// lies in advised memory.
bool LoadBlockIsAdvised() {
  void* block = std::malloc(kBlock);
  if (!block) return false;
  std::memset(block, 1, kBlock);
  const bool advised = AdvisedForLargePages(static_cast<uint8_t*>(block) + kBlock / 2);
  std::free(block);
  return advised;
}

// Sets the heap up as a program does first, then ends the process: 0 when a
// block of the main thread and one of a thread started afterwards both lie
// in advised memory, else 1 with what failed on standard error.
[[noreturn]] void SetUpAndCheckTheHeap() {
  int failures = 0;
  if (!platform::UseLargePagesForHeap(kReserve)) {
    std::fprintf(stderr, "the reserve was not advised\n");
    std::exit(1);
  }
  if (!LoadBlockIsAdvised()) {
    ++failures;
    std::fprintf(stderr, "the main thread's block is not advised\n");
  }
  bool helper_advised = false;
  std::thread helper([&helper_advised] { helper_advised = LoadBlockIsAdvised(); });
  helper.join();
  if (!helper_advised) {
    ++failures;
    std::fprintf(stderr, "a helper thread's block is not advised\n");
  }
  // A second call keeps the heap as it is and answers the same.
  if (!platform::UseLargePagesForHeap(kReserve)) {
    ++failures;
    std::fprintf(stderr, "a second call refused\n");
  }
  std::exit(failures == 0 ? 0 : 1);
}

}  // namespace

// In a new process, as a program starts: the settings bind only threads made
// after them, and a test program's earlier threads leave heaps behind that
// later threads would be given.
TEST(LargePageHeap, BlocksOfTheMainAndOfLaterThreadsComeFromAdvisedMemory) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(SetUpAndCheckTheHeap(), ::testing::ExitedWithCode(0), "");
}

#endif
