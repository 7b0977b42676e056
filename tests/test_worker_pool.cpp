#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "WorkerPool.h"

TEST(WorkerPool, EveryTaskRunsOnceAndWaitSeesThemAll) {
  WorkerPool pool(3);
  std::vector<std::atomic<int>> runs(1000);
  TaskGroup group(pool);
  for (auto& run : runs) group.Run([&run] { ++run; });
  group.Wait();
  for (const auto& run : runs) EXPECT_EQ(run.load(), 1);
}

TEST(WorkerPool, WaitRaisesWhatATaskRaisedAfterTheOthersEnded) {
  WorkerPool pool(2);
  std::atomic<int> finished = 0;
  TaskGroup group(pool);
  group.Run([] { throw std::runtime_error("piece 3 failed"); });
  for (int i = 0; i < 20; ++i) group.Run([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++finished;
    });
  try {
    group.Wait();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "piece 3 failed");
  }
  EXPECT_EQ(finished.load(), 20);
}

TEST(WorkerPool, LeavingAGroupWaitsForItsTasks) {
  WorkerPool pool(2);
  std::atomic<bool> ended = false;
  {
    TaskGroup group(pool);
    group.Run([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ended = true;
    });
    EXPECT_FALSE(group.WaitFor(std::chrono::milliseconds(0)));
  }
  EXPECT_TRUE(ended);
}

TEST(WorkerPool, TwoGroupsShareOnePool) {
  WorkerPool pool(1);
  TaskGroup slow(pool), quick(pool);
  std::atomic<bool> release = false;
  slow.Run([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  quick.Run([] {});
  release = true;
  quick.Wait();
  slow.Wait();
}

TEST(WorkerPool, WaitRunsTheTasksNoWorkerTookOnTheWaitingThread) {
  WorkerPool pool(1);
  TaskGroup blocker(pool);
  std::atomic<bool> release = false;
  blocker.Run([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  std::vector<std::thread::id> ranOn;
  {
    TaskGroup group(pool);
    for (int i = 0; i < 3; ++i) group.Run([&] { ranOn.push_back(std::this_thread::get_id()); });
    group.Wait();
  }
  EXPECT_EQ(ranOn, std::vector<std::thread::id>(3, std::this_thread::get_id()));
  // The pool's entries for those tasks run only now, after their group is
  // gone: they must find nothing left to do.
  release = true;
  blocker.Wait();
}

TEST(WorkerPool, ATaskWaitingOnAGroupOfItsOwnGetsOnWhenNoWorkerIsFree) {
  WorkerPool pool(1);
  std::atomic<int> inner = 0;
  TaskGroup outer(pool);
  outer.Run([&] {
    TaskGroup nested(pool);
    for (int i = 0; i < 3; ++i) nested.Run([&] { ++inner; });
    nested.Wait();
  });
  // WaitFor runs nothing here, so the pool's one worker is the thread that
  // waits on the nested group.
  EXPECT_TRUE(outer.WaitFor(std::chrono::seconds(20)));
  EXPECT_EQ(inner.load(), 3);
}
