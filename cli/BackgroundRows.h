// Rows handed on to another sink on a thread of its own, a batch at a time,
// so that decoding a picture and the work on its rows (counting, rounding,
// PNG writing) run side by side on two cores.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "RowSink.h"

class BackgroundRows final : public RowSink {
public:
  explicit BackgroundRows(RowSink& worker) : Worker(worker) {}
  ~BackgroundRows() override;  // stops the thread, dropping rows not yet handed on

  RowRegion Begin(int width, int height) override;
  void Row(int y, const std::uint32_t* pixels) override;
  // Hands on the last rows and waits for them; raises what the worker
  // raised, here or at any later row.
  void Finish();

private:
  struct Batch {
    std::vector<std::uint32_t> Words;
    int FirstRow = 0, Rows = 0;
  };
  void Work();
  void HandOver();
  void Stop();

  RowSink& Worker;
  int Width = 0;
  int RowsPerBatch = 1;
  Batch Filling, Handed;
  bool HandedFull = false, Stopping = false;
  std::exception_ptr Failure;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::thread Thread;
};
