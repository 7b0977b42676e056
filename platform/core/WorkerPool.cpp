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
    lock.unlock();
    task();
  }
}

TaskGroup::~TaskGroup() {
  std::unique_lock lock(Mutex);
  Ended.wait(lock, [this] { return Running == 0; });
}

void TaskGroup::Run(std::function<void()> task) {
  {
    const std::lock_guard lock(Mutex);
    ++Running;
  }
  Pool.Post([this, task = std::move(task)]() mutable {
    std::exception_ptr failure;
    try {
      task();
    } catch (...) {
      failure = std::current_exception();
    }
    task = nullptr;  // its captures go before the group may
    const std::lock_guard lock(Mutex);
    if (failure && !Failure) Failure = failure;
    if (--Running == 0) Ended.notify_all();
  });
}

bool TaskGroup::WaitFor(std::chrono::milliseconds time) {
  std::unique_lock lock(Mutex);
  return Ended.wait_for(lock, time, [this] { return Running == 0; });
}

void TaskGroup::Wait() {
  std::unique_lock lock(Mutex);
  Ended.wait(lock, [this] { return Running == 0; });
  if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
}
