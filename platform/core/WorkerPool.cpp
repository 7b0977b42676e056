/*
 * Worker threads take tasks from one locked queue, first in, first out. A TaskGroup keeps its
 * tasks in a queue of its own and posts one pool entry for each; workers and the thread that waits
 * for the group both draw from that queue through RunOne. The group is done when its Unfinished
 * count reaches zero.
 */
#include "WorkerPool.h"

#include <algorithm>
#include <utility>

WorkerPool::WorkerPool(std::size_t threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  Threads.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) Threads.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(Mutex);
    // Set under the mutex: otherwise a worker that had just found nothing to do could miss the
    // wake-up, sleep on and block the join.
    Stopping = true;
  }
  Queued.notify_all();
  for (std::thread& thread : Threads) thread.join();
}

void WorkerPool::Post(std::function<void()> task) {
  {
    const std::lock_guard lock(Mutex);
    Tasks.push_back(std::move(task));
  }
  Queued.notify_one();
}

void WorkerPool::Work() {
  for (;;) {
    std::unique_lock lock(Mutex);
    Queued.wait(lock, [this] { return Stopping || !Tasks.empty(); });
    if (Tasks.empty()) return;  // stopping, and nothing left to run
    std::function<void()> task = std::move(Tasks.front());
    Tasks.pop_front();
    // Released before the call, so other workers go on taking tasks and this one may itself call
    // Post.
    lock.unlock();
    task();
  }
}

TaskGroup::TaskGroup(WorkerPool& pool) : Pool(pool), Shared(std::make_shared<Tasks>()) {}

TaskGroup::~TaskGroup() { Finish(); }

void TaskGroup::Run(std::function<void()> task) {
  {
    const std::lock_guard lock(Shared->Mutex);
    Shared->Waiting.push_back(std::move(task));
    // Raised under the same lock as the push, so nobody can take the task before it is counted.
    ++Shared->Unfinished;
  }
  // One entry a task: a worker that takes it runs whichever task waits
  // first, or nothing when a waiting thread ran them all already.
  Pool.Post([tasks = Shared] { tasks->RunOne(); });
}

bool TaskGroup::Tasks::RunOne() {
  std::unique_lock lock(Mutex);
  if (Waiting.empty()) return false;
  std::function<void()> task = std::move(Waiting.front());
  Waiting.pop_front();
  lock.unlock();
  std::exception_ptr failure;
  try {
    task();
  } catch (...) {
    failure = std::current_exception();
  }
  task = nullptr;  // its captures go before the group may
  lock.lock();
  if (failure && !Failure) Failure = failure;
  // The count falls only after the failure is stored, so a waiter that sees zero also sees the
  // exception.
  if (--Unfinished == 0) Ended.notify_all();
  return true;
}

bool TaskGroup::WaitFor(std::chrono::milliseconds time) {
  std::unique_lock lock(Shared->Mutex);
  return Shared->Ended.wait_for(lock, time, [this] { return Shared->Unfinished == 0; });
}

void TaskGroup::Finish() {
  while (Shared->RunOne()) {
  }
  std::unique_lock lock(Shared->Mutex);
  Shared->Ended.wait(lock, [this] { return Shared->Unfinished == 0; });
}

void TaskGroup::Wait() {
  Finish();
  const std::lock_guard lock(Shared->Mutex);
  // The exchange clears the stored exception, so a second Wait doesn't raise it again.
  if (Shared->Failure) std::rethrow_exception(std::exchange(Shared->Failure, nullptr));
}
