/*
 * Tests FILE_SYSTEM lookup, opening, loading, the file-error callbacks, the handle-slot limit and
 * locking, all inside a sandbox folder. Files are written in mixed case and found by upper-cased
 * or lower-cased names. OpenSlots counts the entries in FileSystem().handles that are in use, so
 * most tests end by checking that every Open was matched by a Close or cleared by a fatal error.
 * SetErrorCallback sets a callback that every thread sees. FILE_ERROR_CALLBACK_OVERRIDE replaces
 * it only on its own thread and only until its scope ends.
 */
#include "corvane/foundation/file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "tests/support/fatal.h"
#include "tests/support/file_system_sandbox.h"

namespace {

// Counts callback calls; SetUp resets the count for each test.
int g_callback_calls = 0;
void CountingCallback() { ++g_callback_calls; }
void SilentCallback() {}

// A negative read count is treated as 0 so that resize stays valid.
std::string ReadAll(FILE_HANDLE* handle, int32_t count) {
  std::string text(static_cast<size_t>(count), '\0');
  const int32_t got = handle->Read(text.data(), count);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

// Non-null entries are handles still open; 0 means nothing leaked.
int OpenSlots() {
  int open = 0;
  for (FILE_HANDLE* handle : FileSystem().handles) open += handle != nullptr;
  return open;
}

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { g_callback_calls = 0; }
  FILE_SYSTEM_SANDBOX sandbox;
  TEMP_FOLDER& folder = sandbox.folder;
};

TEST_F(FileSystemTest, FindsMixedCaseFilesByUpperCasedNames) {
  folder.WriteText("Levels/Level1SP.3df", "world data");
  folder.MakeFolder("Screens");
  EXPECT_TRUE(FileSystem().Exists("levels\\level1sp.3df"));
  // The full name is ".\\" plus the name as upper-cased, with the separators left as given.
  auto* path = static_cast<PATH_DISK*>(FileSystem().Find("LEVELS/LEVEL1SP.3DF", false));
  ASSERT_NE(path, nullptr);
  EXPECT_STREQ(path->full_name, ".\\LEVELS/LEVEL1SP.3DF");
  // 10 is the length of "world data".
  EXPECT_EQ(FileSystem().GetSize("levels\\level1sp.3df"), 10);
  EXPECT_FALSE(FileSystem().Exists("levels\\missing.3df"));
  // A folder with that name does not count as a file.
  EXPECT_FALSE(FileSystem().Exists("screens"));  // folders are not files

  char* loaded = static_cast<char*>(FileSystem().Load("Levels\\Level1sp.3DF", nullptr));
  EXPECT_EQ(std::string(loaded, 10), "world data");
  // Load hands back an engine allocation, so it is released through Free.
  Free(loaded, __FILE__, "test", __LINE__);

  FILE_HANDLE* handle = FileSystem().Open("levels\\level1sp.3df", kFileModeReadBinary);
  // A read without kFileModeMemory gives a disk handle.
  ASSERT_NE(dynamic_cast<FILE_HANDLE_DISK*>(handle), nullptr);
  EXPECT_EQ(ReadAll(handle, 5), "world");
  FileSystem().Close(handle);
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(FileSystemTest, SearchPathsAreTriedInOrder) {
  folder.WriteText("first/same.txt", "1");
  folder.WriteText("second/same.txt", "22");
  folder.WriteText("second/only.txt", "333");
  FileSystem().ClearPaths();
  FileSystem().AddPath("first");
  FileSystem().AddPath("second");
  // same.txt exists in both folders. The size 1 proves "first" is searched first, and only.txt
  // falls through to "second".
  EXPECT_EQ(FileSystem().GetSize("same.txt"), 1);
  EXPECT_EQ(FileSystem().GetSize("only.txt"), 3);
}

TEST_F(FileSystemTest, MissingFilesEndWithTheCallersMessage) {
  // The Open message has no trailing newline, unlike the GetSize and Load messages.
  EXPECT_FATAL(FileSystem().Open("none.bin", kFileModeReadBinary), "FILE_SYSTEM::Open - File none.bin not found");
  EXPECT_FATAL(FileSystem().GetSize("none.bin"), "FILE_SYSTEM::GetSize - File none.bin not found\n");
  EXPECT_FATAL(FileSystem().Load("none.bin", nullptr), "FILE_SYSTEM::Load - File none.bin not found\n");
}

TEST_F(FileSystemTest, ShortDiskReadIsFatalWithoutCallback) {
  folder.WriteText("data.bin", "0123456789abcdefghij");
  FILE_HANDLE* handle = FileSystem().Open("data.bin", kFileModeReadBinary);
  ASSERT_NE(handle, nullptr);
  handle->Seek(-4, SEEK_END);
  char buffer[10];
  // The read asks for more bytes than remain, and with no callback set that short read is fatal.
  EXPECT_FATAL(handle->Read(buffer, 10), "FILE_HANDLE_DISK::Read, Unable to read file data.bin");
  // The fatal error also frees the slot this handle held.
  EXPECT_EQ(OpenSlots(), 0) << "the fatal error closes every file";
}

TEST_F(FileSystemTest, ShortDiskReadCallsTheCallbackAndReturnsTheCount) {
  folder.WriteText("data.bin", "0123456789abcdefghij");
  FileSystem().SetErrorCallback(CountingCallback);
  FILE_HANDLE* handle = FileSystem().Open("data.bin", kFileModeReadBinary);
  handle->Seek(16, SEEK_SET);
  char buffer[10];
  // With a callback set, a short read returns what it got: from 16 in a 20-byte file that is 4
  // bytes, and the callback is called once.
  EXPECT_EQ(handle->Read(buffer, 10), 4);
  EXPECT_EQ(std::string(buffer, 4), "ghij");
  EXPECT_EQ(g_callback_calls, 1);
  EXPECT_STREQ(LastFailedFileName(), "data.bin") << "the callback can name the file";
  // A seek before the start returns -1 and also goes to the callback.
  EXPECT_EQ(handle->Seek(-100, SEEK_SET), -1);
  EXPECT_EQ(g_callback_calls, 2);
  FileSystem().Close(handle);
}

TEST_F(FileSystemTest, AThreadsOverrideDoesNotSilenceOtherThreads) {
  folder.WriteText("data.bin", "0123");
  std::promise<void> installed;
  std::promise<void> finished;
  // The worker keeps its override alive until `finished`, so the main thread's read below happens
  // while the worker's thread is silenced.
  std::future<int32_t> worker = std::async(std::launch::async, [&] {
    FILE_ERROR_CALLBACK_OVERRIDE silence(SilentCallback);
    FILE_HANDLE_DISK file;
    file.Open("DATA.BIN", kFileModeRead);
    char buffer[8];
    const int32_t got = file.Read(buffer, 8);  // short, silenced on this thread
    installed.set_value();
    finished.get_future().wait();
    return got;
  });
  installed.get_future().wait();
  FILE_HANDLE_DISK file;
  ASSERT_TRUE(file.Open("data.bin", kFileModeRead));
  char buffer[8];
  // This thread has no override and no callback, so the same short read is fatal here.
  EXPECT_FATAL(file.Read(buffer, 8), "FILE_HANDLE_DISK::Read, Unable to read file data.bin");
  finished.set_value();
  EXPECT_EQ(worker.get(), 4);
  // The worker's override never leaked onto this thread.
  EXPECT_EQ(CurrentFileErrorCallback(), nullptr);
}

TEST_F(FileSystemTest, OverrideIsRestoredWhenItsScopeEnds) {
  FileSystem().SetErrorCallback(CountingCallback);
  {
    FILE_ERROR_CALLBACK_OVERRIDE outer(SilentCallback);
    {
      // Overrides stack: a null override hides the outer one, and each scope's end restores the
      // one before it.
      FILE_ERROR_CALLBACK_OVERRIDE inner(nullptr);
      EXPECT_EQ(CurrentFileErrorCallback(), nullptr);
    }
    EXPECT_EQ(CurrentFileErrorCallback(), &SilentCallback);
  }
  EXPECT_EQ(CurrentFileErrorCallback(), &CountingCallback);
}

TEST_F(FileSystemTest, SixthOpenFileIsFatalAndLeavesNoFileOpen) {
  folder.WriteText("a.bin", "a");
  // kHandleSlots is 5, as the count below shows.
  FILE_HANDLE* opened[FILE_SYSTEM::kHandleSlots];
  for (FILE_HANDLE*& handle : opened) {
    handle = FileSystem().Open("a.bin", kFileModeReadBinary);
    ASSERT_NE(handle, nullptr);
  }
  EXPECT_EQ(OpenSlots(), 5);
  EXPECT_FATAL(FileSystem().Open("a.bin", kFileModeReadBinary),
               "FILE_SYSTEM::Open - No free file handle for a.bin (5 open)");
  // The fatal error for the sixth open closes all five handles.
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(FileSystemTest, ClosingAHandleThatIsNotOpenChangesNothing) {
  folder.WriteText("a.bin", "a");
  FILE_HANDLE* handle = FileSystem().Open("a.bin", kFileModeReadBinary);
  FILE_HANDLE_MEM stranger;
  // Neither a handle that Open never returned nor null is in the table, so Close ignores both.
  FileSystem().Close(&stranger);
  FileSystem().Close(nullptr);
  EXPECT_EQ(OpenSlots(), 1);
  FileSystem().Close(handle);
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(FileSystemTest, WritesUseTheNameAsGivenInsideExistingFolders) {
  folder.MakeFolder("Out");
  // The existing folder "Out" is found through "out". The check below shows the file written as
  // "RESULT.BIN".
  FILE_HANDLE* handle = FileSystem().Open("out\\Result.bin", kFileModeWriteBinary);
  ASSERT_NE(dynamic_cast<FILE_HANDLE_DISK*>(handle), nullptr);
  EXPECT_EQ(handle->Write("abc", 3), 3);
  // Padding after 3 bytes adds 5 zero bytes, reaching 8.
  handle->Align(8);
  EXPECT_EQ(handle->Tell(), 8);
  FileSystem().Close(handle);
  EXPECT_EQ(folder.ReadFile("Out/RESULT.BIN"), (Bytes{'a', 'b', 'c', 0, 0, 0, 0, 0}));
  // A write into a folder that does not exist returns null without a fatal error and takes no
  // slot.
  EXPECT_EQ(FileSystem().Open("missing\\result.bin", kFileModeWriteBinary), nullptr);
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(FileSystemTest, MemoryModeReadHoldsTheWholeFile) {
  folder.WriteText("a.bin", "memory");
  // kFileModeMemory loads the whole file into a FILE_HANDLE_MEM, so size is 6 and a read of 10
  // returns the 6 bytes.
  FILE_HANDLE* handle = FileSystem().Open("a.bin", kFileModeReadBinary | kFileModeMemory);
  auto* memory = dynamic_cast<FILE_HANDLE_MEM*>(handle);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->size, 6);
  EXPECT_EQ(ReadAll(handle, 10), "memory");
  FileSystem().Close(handle);
}

TEST_F(FileSystemTest, OverlongNamesAreNotCut) {
  const std::string name = std::string(300, 'n') + ".bin";
  // The 304-character name is refused rather than cut to fit, both for writing and for Exists.
  EXPECT_EQ(FileSystem().Open(name.c_str(), kFileModeWriteBinary), nullptr);
  EXPECT_FALSE(FileSystem().Exists(name.c_str()));
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(FileSystemTest, ThreadsShareTheSlotsSafely) {
  folder.WriteText("a.bin", "aaaa");
  folder.WriteText("b.bin", "bbbb");
  auto reader = [](const char* name, char expected) {
    int good = 0;
    // Each thread opens, reads and closes its own file 300 times. Every read must see its own
    // file's bytes, and no slot may stay taken.
    for (int i = 0; i < 300; ++i) {
      FILE_HANDLE* handle = FileSystem().Open(name, kFileModeReadBinary);
      char buffer[4] = {};
      handle->Read(buffer, 4);
      good += buffer[3] == expected;
      FileSystem().Close(handle);
    }
    return good;
  };
  std::future<int> other = std::async(std::launch::async, reader, "b.bin", 'b');
  EXPECT_EQ(reader("a.bin", 'a'), 300);
  EXPECT_EQ(other.get(), 300);
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(FileSystemTest, ErrorClosesEveryOpenFile) {
  folder.WriteText("a.bin", "a");
  FileSystem().Open("a.bin", kFileModeReadBinary);
  // b.bin does not exist but opening it for writing creates it, so two slots are in use.
  FileSystem().Open("b.bin", kFileModeWriteBinary);
  EXPECT_EQ(OpenSlots(), 2);
  EXPECT_FATAL(Error("stop %d", 1), "stop 1");
  EXPECT_EQ(OpenSlots(), 0);
}

}  // namespace

namespace {

// Holds every whole-file disk read until the test lets it go.
std::atomic<bool> g_read_entered{false};
std::atomic<bool> g_read_released{false};
// Installed as the disk-read hook, HoldRead flags that a read has begun and then spins until the
// test sets g_read_released.
void HoldRead() {
  g_read_entered.store(true);
  while (!g_read_released.load()) std::this_thread::yield();
}

}  // namespace

// While one thread reads a whole disk file, another can still take the
// engine lock (allocate, queue a sound read): the file system holds it only
// around its tables.
TEST(FileSystemLocking, AWholeFileReadLeavesTheEngineLockFree) {
  FILE_SYSTEM_SANDBOX sandbox;
  sandbox.folder.WriteText("SLOW.DAT", "slow data");
  const std::function<std::string()> reads[] = {
      [] {
        char* block = static_cast<char*>(FileSystem().Load("slow.dat", nullptr));
        std::string text(block, 9);
        Free(block, __FILE__, "test", __LINE__);
        return text;
      },
      [] {
        FILE_HANDLE* handle = FileSystem().Open("slow.dat", kFileModeRead | kFileModeMemory);
        std::string text = ReadAll(handle, 9);
        FileSystem().Close(handle);
        return text;
      },
  };
  // Both reads below, Load and a memory-mode Open, pass through the hook.
  SetDiskReadHookForTests(HoldRead);
  for (const auto& read : reads) {
    g_read_entered.store(false);
    g_read_released.store(false);
    std::future<std::string> reader = std::async(std::launch::async, read);
    while (!g_read_entered.load()) std::this_thread::yield();
    // At once when free; a regression keeps it held and fails after 5 s.
    // (Polled with try_lock: ThreadSanitizer misreads the timed lock.)
    bool taken = false;
    // Up to 5000 tries 1 ms apart, about 5 s. Taking the lock proves the held reader is not
    // holding MemoryLock.
    for (int wait = 0; wait < 5000 && !(taken = MemoryLock().try_lock()); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (taken) {
      // An allocation while the reader is still held shows the allocator can be used meanwhile.
      Free(Malloc(16, __FILE__, "test", __LINE__), __FILE__, "test", __LINE__);
      MemoryLock().unlock();
    }
    // Released before the checks so the reader can finish even when the lock was not taken;
    // otherwise reader.get() would wait for ever.
    g_read_released.store(true);
    EXPECT_TRUE(taken);
    EXPECT_EQ(reader.get(), "slow data");
  }
  // Cleared so that later reads are not held.
  SetDiskReadHookForTests(nullptr);
  EXPECT_EQ(OpenSlots(), 0);
}
