#include "BackgroundRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Large enough that handing over costs little, small enough that two
// batches stay a few megabytes.
constexpr std::size_t BatchBytes = 1 << 20;

}  // namespace

BackgroundRows::~BackgroundRows() { Stop(); }

RowRegion BackgroundRows::Begin(int width, int height) {
  const RowRegion region = Worker.Begin(width, height);
  Width = region.Width;
  const std::size_t rowBytes = std::max<std::size_t>(1, static_cast<std::size_t>(Width) * 4);
  RowsPerBatch = static_cast<int>(std::max<std::size_t>(1, BatchBytes / rowBytes));
  Filling.Words.resize(static_cast<std::size_t>(Width) * static_cast<std::size_t>(RowsPerBatch));
  Handed.Words.resize(Filling.Words.size());
  Thread = std::thread([this] { Work(); });
  return region;
}

void BackgroundRows::Row(int y, const std::uint32_t* pixels) {
  if (Filling.Rows == 0) Filling.FirstRow = y;
  std::memcpy(Filling.Words.data() + static_cast<std::size_t>(Filling.Rows) * static_cast<std::size_t>(Width),
              pixels, static_cast<std::size_t>(Width) * 4);
  if (++Filling.Rows == RowsPerBatch) HandOver();
}

// Waits until the worker took the last batch, then gives it this one.
void BackgroundRows::HandOver() {
  std::unique_lock lock(Mutex);
  Changed.wait(lock, [this] { return !HandedFull || Failure; });
  if (Failure) std::rethrow_exception(Failure);
  std::swap(Filling, Handed);
  HandedFull = true;
  Filling.Rows = 0;
  Changed.notify_all();
}

void BackgroundRows::Work() {
  for (;;) {
    std::unique_lock lock(Mutex);
    Changed.wait(lock, [this] { return HandedFull || Stopping; });
    if (!HandedFull) return;
    lock.unlock();
    try {
      for (int r = 0; r < Handed.Rows; ++r)
        Worker.Row(Handed.FirstRow + r, Handed.Words.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(Width));
    } catch (...) {
      lock.lock();
      Failure = std::current_exception();
      Changed.notify_all();
      return;
    }
    lock.lock();
    HandedFull = false;
    Changed.notify_all();
  }
}

void BackgroundRows::Finish() {
  if (!Thread.joinable()) return;  // Begin never came
  if (Filling.Rows > 0) HandOver();
  {
    std::unique_lock lock(Mutex);
    Changed.wait(lock, [this] { return !HandedFull || Failure; });
  }
  Stop();
  if (Failure) std::rethrow_exception(Failure);
}

void BackgroundRows::Stop() {
  if (!Thread.joinable()) return;
  {
    std::lock_guard lock(Mutex);
    Stopping = true;
    HandedFull = false;
  }
  Changed.notify_all();
  Thread.join();
}
