/*
 * Checks the in-memory file handle FILE_HANDLE_MEM for seeking, reading, growth on write and zero
 * padding, and checks MakeDiskName. Each test fills a handle through Write and then reads its
 * position, size, capacity and buffer fields directly to check the bookkeeping.
 */
#include "corvane/foundation/file_handle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// Byte i holds i, so a byte read back shows which offset it came from (buffer[0] == 70 below).
void Fill(FILE_HANDLE_MEM& handle, int32_t size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  handle.Write(bytes.data(), size);
}

TEST(MemoryHandle, SeekClampsToTheBuffer) {
  FILE_HANDLE_MEM handle;
  Fill(handle, 100);
  struct Case {
    int32_t start;
    int32_t offset;
    int32_t origin;
    int32_t position;
    int32_t result;
  };
  // Per case: a target past the end stops the position at 100 but Seek still returns the target
  // (120 gives 120, and -5 from SEEK_END gives 105). SEEK_END counts the offset back from the end
  // (30 gives 70). A target below zero gives 0 for both. An unknown origin 7 leaves the position
  // where it was.
  const Case cases[] = {
      {0, 120, SEEK_SET, 100, 120}, {0, 30, SEEK_END, 70, 70},  {50, 10, SEEK_CUR, 60, 60},
      {50, -80, SEEK_CUR, 0, 0},    {10, 5, 7, 10, 10},          {0, -5, SEEK_END, 100, 105},
      {0, 100, SEEK_SET, 100, 100},
  };
  for (const Case& c : cases) {
    handle.position = c.start;
    EXPECT_EQ(handle.Seek(c.offset, c.origin), c.result) << c.offset << " from " << c.origin;
    EXPECT_EQ(handle.Tell(), c.position) << c.offset << " from " << c.origin;
  }
}

TEST(MemoryHandle, ReadStopsAtTheEnd) {
  FILE_HANDLE_MEM handle;
  Fill(handle, 100);
  // The position is 70, so only bytes 70 to 99 remain: 30 of the 50 asked for.
  handle.Seek(30, SEEK_END);
  uint8_t buffer[50] = {};
  EXPECT_EQ(handle.Read(buffer, 50), 30);
  EXPECT_EQ(buffer[0], 70);
  EXPECT_EQ(buffer[29], 99);
  // At the end a read returns 0, and a negative count also returns 0.
  EXPECT_EQ(handle.Read(buffer, 50), 0);
  EXPECT_EQ(handle.Read(buffer, -1), 0);
}

// Growth sets capacity to twice the new size. Writing 10 bytes gives capacity 20, and 14 more at
// the end give size 24 and capacity 48.
TEST(MemoryHandle, WriteGrowsToTwiceTheNewSize) {
  FILE_HANDLE_MEM handle;
  EXPECT_EQ(handle.Write("0123456789", 10), 10);
  EXPECT_EQ(handle.size, 10);
  EXPECT_EQ(handle.capacity, 20);
  handle.Seek(5, SEEK_SET);
  EXPECT_EQ(handle.Write("abc", 3), 3);  // inside: no growth
  EXPECT_EQ(handle.size, 10);
  EXPECT_EQ(handle.capacity, 20);
  handle.Seek(0, SEEK_END);
  EXPECT_EQ(handle.Write("01234567890123", 14), 14);
  EXPECT_EQ(handle.size, 24);
  EXPECT_EQ(handle.capacity, 48);
  // Release empties the buffer and rewinds the position.
  handle.Release();
  EXPECT_EQ(handle.size, 0);
  EXPECT_EQ(handle.Tell(), 0);
}

TEST(MemoryHandle, AlignWritesZerosUpToTheBoundary) {
  struct Case {
    int32_t position;
    int32_t n;
    int32_t end;
  };
  // Align pads with zero bytes to the next multiple of n. From 35 to a multiple of 16 it pads to
  // 48. An aligned position (32, and 0) and n of 0 add nothing.
  const Case cases[] = {{35, 16, 48}, {32, 16, 32}, {1, 64, 64}, {5, 0, 5}, {0, 16, 0}};
  for (const Case& c : cases) {
    FILE_HANDLE_MEM handle;
    std::vector<uint8_t> ones(static_cast<size_t>(c.position), 0xFF);
    handle.Write(ones.data(), c.position);
    handle.Align(c.n);
    EXPECT_EQ(handle.Tell(), c.end) << c.position << " to " << c.n;
    EXPECT_EQ(handle.size, c.end) << c.position << " to " << c.n;
    for (int32_t i = c.position; i < c.end; ++i) EXPECT_EQ(handle.buffer[i], 0);
  }
}

// Only letters change case; dots and backslashes stay.
TEST(DiskName, UpperCasesLettersOnly) {
  char out[256];
  MakeDiskName(".\\levels\\Level1sp.3df", out);
  EXPECT_STREQ(out, ".\\LEVELS\\LEVEL1SP.3DF");
}

}  // namespace
