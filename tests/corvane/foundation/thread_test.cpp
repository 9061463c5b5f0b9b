#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/mutex.h"
#include "corvane/foundation/semaphore.h"
#include "corvane/foundation/thread.h"
#include "tests/support/fatal.h"

namespace {

// Runs until asked to stop, counting its passes.
class PollingThread : public THREAD {
 public:
  ~PollingThread() override { StopAndJoin(); }
  std::atomic<int> passes{0};
  void Run() override {
    while (!StopRequested()) {
      ++passes;
      Sleep(0.001f);
    }
  }
};

// A second thread that tries the lock on request. It is made before the
// test takes the lock: making or ending a thread allocates, which needs the lock.
class LockProbe {
 public:
  LockProbe() : thread_([this] { Serve(); }) {}
  ~LockProbe() {
    quit_.store(true);
    thread_.join();
  }

  bool TryLock(MUTEX& mutex, float timeout) {
    mutex_ = &mutex;
    timeout_ = timeout;
    asked_.store(true);
    while (asked_.load()) std::this_thread::yield();
    return taken_;
  }

 private:
  void Serve() {
    while (!quit_.load()) {
      if (!asked_.load()) {
        std::this_thread::yield();
        continue;
      }
      taken_ = mutex_->Lock(timeout_);
      if (taken_) mutex_->Unlock();
      asked_.store(false);
    }
  }

  std::atomic<bool> asked_{false};
  std::atomic<bool> quit_{false};
  MUTEX* mutex_ = nullptr;
  float timeout_ = 0.0f;
  bool taken_ = false;
  std::thread thread_;
};

}  // namespace

TEST(Mutex, EveryMutexIsTheOneRecursiveMemoryLock) {
  MUTEX first;
  MUTEX second;
  EXPECT_EQ(first.handle, second.handle);
  EXPECT_EQ(first.handle, &MemoryLock());
  EXPECT_EQ(first.handle, SpareMutex.handle);

  LockProbe other;
  ASSERT_TRUE(first.Lock(-1));
  EXPECT_TRUE(second.Lock(0.0f));  // the holder may take it again
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(other.TryLock(second, 0.05f));
  EXPECT_FALSE(other.TryLock(first, 0.0f));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(45));
  second.Unlock();
  EXPECT_FALSE(other.TryLock(first, 0.01f));  // still held once
  first.Unlock();
  EXPECT_TRUE(other.TryLock(second, 0.05f));
}

TEST(Semaphore, SignalsAreCountedAndWakeAWaiter) {
  SEMAPHORE semaphore;
  SEMAPHORE same;
  EXPECT_EQ(semaphore.handle, same.handle);
  // The named semaphore lives for the process: signals an earlier test (a
  // sound worker's queue) left in it are taken first.
  while (semaphore.Wait(0.0f)) {
  }
  EXPECT_FALSE(semaphore.Wait(0.01f));
  semaphore.Signal();
  semaphore.Signal();
  EXPECT_TRUE(same.Wait(0.0f));
  EXPECT_TRUE(semaphore.Wait(0.0f));
  EXPECT_FALSE(semaphore.Wait(0.0f));

  std::atomic<bool> woke{false};
  std::thread waiter([&] { woke.store(semaphore.Wait(-1.0f)); });
  same.Signal();
  waiter.join();
  EXPECT_TRUE(woke.load());
}

TEST(Thread, StartRunsTheBodyAndStopEndsIt) {
  PollingThread thread;
  EXPECT_EQ(thread.running.load(), 0);
  thread.Start(5);  // out of range: default priority
  EXPECT_EQ(thread.running.load(), 1);
  thread.Stop(true);
  EXPECT_EQ(thread.finished.load(), 1);
  EXPECT_EQ(thread.stop_requested.load(), 1);
}

TEST(Thread, StartingARunningThreadIsFatal) {
  PollingThread thread;
  thread.Start(0);
  EXPECT_FATAL(thread.Start(0), "THREAD::Start - Already running");
  EXPECT_EQ(thread.finished.load(), 0);  // the first body carries on
}

TEST(Thread, StopBeforeStartDoesNothing) {
  PollingThread thread;
  thread.Stop(true);
  EXPECT_EQ(thread.stop_requested.load(), 0);
}

TEST(Thread, DestructorWaitsForABodyThatIgnoresTheStopRequest) {
  // The body outlives the 40 ms that Stop waits; the object must outlive the body.
  class SlowThread : public THREAD {
   public:
    explicit SlowThread(std::atomic<bool>* done) : done_(done) {}
    ~SlowThread() override { Join(); }
    void Run() override {
      Sleep(0.15f);
      value_ = 42;  // a write into the object after the stop request
      done_->store(value_ == 42);
    }

   private:
    std::atomic<bool>* done_;
    int value_ = 0;
  };
  std::atomic<bool> done{false};
  {
    SlowThread thread(&done);
    thread.Start(-1);
  }
  EXPECT_TRUE(done.load());
}

TEST(Thread, FatalErrorInTheBodyIsRaisedOnTheMainThread) {
  static std::atomic<int> closes{0};
  closes = 0;
  SetErrorCloseAllFilesHook([] { ++closes; });
  class FailingThread : public THREAD {
   public:
    void Run() override { Error("Stream %d failed", 3); }
  };
  FailingThread first;
  FailingThread second;
  first.Start(0);
  while (!first.finished.load()) THREAD::Sleep(0.002f);
  second.Start(0);
  while (!second.finished.load()) THREAD::Sleep(0.002f);

  EXPECT_EQ(closes.load(), 0);  // the worker never closes the main thread's files
  EXPECT_TRUE(ThreadErrorPending());
  EXPECT_FATAL(RethrowThreadError(), "Stream 3 failed");
  EXPECT_EQ(closes.load(), 1);
  EXPECT_FALSE(ThreadErrorPending());
  EXPECT_FATAL(RethrowThreadError(), "<returned>");  // handed over once only
  SetErrorCloseAllFilesHook(nullptr);
}

TEST(Thread, AFinishedThreadCanBeStartedAgain) {
  class CountingThread : public THREAD {
   public:
    std::atomic<int> runs{0};
    void Run() override { ++runs; }
  };
  CountingThread thread;
  for (int run = 1; run <= 2; ++run) {
    thread.Start(0);
    thread.Join();
    EXPECT_EQ(thread.runs.load(), run);
    EXPECT_EQ(thread.finished.load(), 1);
  }
}

// A derived thread destroyed right after Start: its destructor stops the body
// while the derived part still stands, so the body neither reaches a pure
// virtual Run nor touches freed members. Many rounds give the race its chances
// (and ThreadSanitizer a look at every hand-over).
TEST(Thread, DestroyedRightAfterStartStopsBeforeItsPartsGo) {
  class Worker : public THREAD {
   public:
    explicit Worker(std::atomic<int>* bodies) : bodies_(bodies) {}
    ~Worker() override { StopAndJoin(); }
    void Run() override {
      ++*bodies_;
      while (!StopRequested()) std::this_thread::yield();
      scratch_.assign(16, 1);  // uses the derived part after the stop request
    }

   private:
    std::atomic<int>* bodies_;
    std::vector<int> scratch_;
  };
  std::atomic<int> bodies{0};
  for (int round = 0; round < 500; ++round) {
    Worker worker(&bodies);
    worker.Start(0);
  }
  EXPECT_EQ(bodies.load(), 500);
}

// A class that leaves its running body to the base destructor is caught
// there, every time, instead of racing its own destruction.
TEST(ThreadDeathTest, BaseDestructorRefusesABodyStillRunning) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  class Careless : public THREAD {
   public:
    void Run() override {
      while (!StopRequested()) std::this_thread::yield();
    }
  };
  EXPECT_DEATH(
      {
        Careless careless;
        careless.Start(0);
      },
      "Thread still running: its class must stop it in its own destructor");
}
