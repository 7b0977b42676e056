#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "WorkerPool.h"

namespace {

// Holds the tasks that wait on it until the test opens it, or until a
// deadline passes: a pool that never frees them then fails its test rather
// than hanging it. Opening it on the way out frees them however the test
// ended.
class Gate {
public:
  ~Gate() { Open(); }
  void Open() {
    if (!Opened.exchange(true)) Release.set_value();
  }
  // Whether the gate opened before the deadline.
  bool Wait() const { return Released.wait_for(std::chrono::seconds(20)) == std::future_status::ready; }

private:
  std::atomic<bool> Opened = false;
  std::promise<void> Release;
  std::shared_future<void> Released = Release.get_future().share();
};

}  // namespace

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

// One group's task holds a worker; the other worker runs the second
// group's tasks, and that group ends on its own while the first's goes on.
// WaitFor runs no task itself, so only the pool's workers can end them.
TEST(WorkerPool, TwoGroupsShareOnePool) {
  WorkerPool pool(2);
  Gate gate;  // outlives the groups, whose tasks wait on it
  TaskGroup slow(pool), quick(pool);
  slow.Run([&] { EXPECT_TRUE(gate.Wait()) << "the gate was never opened"; });
  std::atomic<int> quickRuns = 0;
  for (int i = 0; i < 10; ++i) quick.Run([&] { ++quickRuns; });
  EXPECT_TRUE(quick.WaitFor(std::chrono::seconds(20))) << "the second group waited for the first";
  EXPECT_EQ(quickRuns.load(), 10);
  EXPECT_FALSE(slow.WaitFor(std::chrono::milliseconds(0))) << "the first group ended with its task held";
  gate.Open();
  EXPECT_TRUE(slow.WaitFor(std::chrono::seconds(20)));
}

TEST(WorkerPool, WaitRunsTheTasksNoWorkerTookOnTheWaitingThread) {
  WorkerPool pool(1);
  Gate gate;
  TaskGroup blocker(pool);
  blocker.Run([&] { EXPECT_TRUE(gate.Wait()) << "the gate was never opened"; });
  std::vector<std::thread::id> ranOn;
  {
    TaskGroup group(pool);
    for (int i = 0; i < 3; ++i) group.Run([&] { ranOn.push_back(std::this_thread::get_id()); });
    group.Wait();
  }
  EXPECT_EQ(ranOn, std::vector<std::thread::id>(3, std::this_thread::get_id()));
  // The pool's entries for those tasks run only now, after their group is
  // gone: they must find nothing left to do.
  gate.Open();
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
