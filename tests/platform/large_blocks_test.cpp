#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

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

TEST(LargePageHeap, TheSanitizersAllocatorIsLeftAsItIs) {
  EXPECT_FALSE(platform::UseLargePagesForHeap(kReserve));
  void* block = std::malloc(1 << 20);
  std::free(block);
  platform::GiveBackFreeHeapPages();
  block = std::malloc(1 << 20);
  EXPECT_NE(block, nullptr);
  std::free(block);
}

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

// How many of the pages of [from, from + bytes) are resident.
size_t ResidentPages(const void* from, size_t bytes) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes) & ~(page - 1);
  static unsigned char states[kBlock / 4096];
  const size_t pages = end > first ? (end - first) / page : 0;
  if (pages == 0 || pages > sizeof states || mincore(reinterpret_cast<void*>(first), end - first, states) != 0)
    return ~size_t(0);
  size_t resident = 0;
  for (size_t i = 0; i < pages; ++i) resident += states[i] & 1;
  return resident;
}

// Sets the heap up, frees a filled block kept below a live one and gives the
// free pages back, then ends the process: 0 when the freed block's pages
// went back, the heap's end stayed where it was (its advised top kept), and
// a new block of the same size is filled and read back whole.
[[noreturn]] void FreeAndGiveBack() {
  int failures = 0;
  if (!platform::UseLargePagesForHeap(kReserve)) std::exit(2);
  auto* freed = static_cast<uint8_t*>(std::malloc(kBlock));
  void* kept = std::malloc(4096);
  if (!freed || !kept) std::exit(3);
  std::memset(freed, 1, kBlock);
  std::memset(kept, 2, 4096);
  const uintptr_t freed_at = reinterpret_cast<uintptr_t>(freed);
  std::free(freed);
  const void* end = sbrk(0);
  platform::GiveBackFreeHeapPages();
  // A free block keeps its first and last page partly (the heap's own
  // records): the middle is what must have gone back.
  const size_t resident = ResidentPages(reinterpret_cast<const void*>(freed_at + (1 << 20)), kBlock - (2 << 20));
  if (resident != 0) {
    ++failures;
    std::fprintf(stderr, "%zu pages of the freed block are still resident\n", resident);
  }
  if (sbrk(0) != end) {
    ++failures;
    std::fprintf(stderr, "the heap's top was given back\n");
  }
  auto* again = static_cast<uint8_t*>(std::malloc(kBlock));
  if (!again) std::exit(4);
  std::memset(again, 3, kBlock);
  for (size_t i = 0; i < kBlock; i += 4096) {
    if (again[i] != 3) {
      ++failures;
      std::fprintf(stderr, "a block from the given-back pages lost its bytes\n");
      break;
    }
  }
  std::free(again);
  std::free(kept);
  std::exit(failures == 0 ? 0 : 1);
}

}  // namespace

TEST(LargePageHeap, AFreedBlocksPagesGoBackAndTheTopStays) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(FreeAndGiveBack(), ::testing::ExitedWithCode(0), "");
}

// In a new process, as a program starts: the settings bind only threads made
// after them, and a test program's earlier threads leave heaps behind that
// later threads would be given.
TEST(LargePageHeap, BlocksOfTheMainAndOfLaterThreadsComeFromAdvisedMemory) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(SetUpAndCheckTheHeap(), ::testing::ExitedWithCode(0), "");
}

#endif
