// A fixed set of threads, one per core, that run tasks; and the group of
// tasks that one piece of work hands to it. The best-curve search, the
// command line's files and its background rows and PNG deflate all run
// here rather than on threads of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
  // `threads` workers; 0 means one per core (at least one).
  explicit WorkerPool(std::size_t threads = 0);
  // Runs what is still queued, then joins the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t Size() const { return Threads.size(); }

  // Queues a task; a worker runs it in the order given. Tasks must not
  // throw: TaskGroup wraps them so that their exceptions reach the caller.
  void Post(std::function<void()> task);

private:
  void Work();

  std::mutex Mutex;
  std::condition_variable Queued;
  std::deque<std::function<void()>> Tasks;
  bool Stopping = false;
  std::vector<std::thread> Threads;
};

// Tasks that belong together. Leaving the group's scope waits for every one
// of them, however it is left, so that no task outlives the data it reads.
// A task may itself run a group on the same pool and wait for it: waiting
// runs the group's tasks that no worker has taken yet on the waiting
// thread, so a pool whose every worker waits still gets on.
class TaskGroup {
public:
  explicit TaskGroup(WorkerPool& pool);
  // Waits as Wait does, keeping any exception to itself.
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  WorkerPool& Workers() const { return Pool; }

  void Run(std::function<void()> task);

  // Whether every task has ended, waiting at most `time` for it. Runs no
  // task itself: the caller stays free to report progress.
  bool WaitFor(std::chrono::milliseconds time);
  // Runs the tasks no worker has taken, waits for the others, then raises
  // the first exception any of them raised (the first in the order they
  // ended).
  void Wait();

private:
  // The queue entries a group posts may run after the group is gone (when
  // the waiting thread ran their tasks), so they share this and not the
  // group itself.
  struct Tasks {
    std::mutex Mutex;
    std::condition_variable Ended;
    std::deque<std::function<void()>> Waiting;  // not taken by any thread yet
    std::size_t Unfinished = 0;                 // waiting or running
    std::exception_ptr Failure;

    // Takes one waiting task and runs it; false when none was waiting.
    bool RunOne();
  };

  // Runs what waits, then waits for what runs.
  void Finish();

  WorkerPool& Pool;
  std::shared_ptr<Tasks> Shared;
};
