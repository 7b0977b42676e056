// Rows handed on to another sink on the worker pool, a batch at a time, so
// that decoding a picture and the work on its rows (counting, rounding, PNG
// writing) run side by side on two cores. Where no worker is free (every
// one decoding a file of its own), the decoding thread works its batches
// itself.
#pragma once

#include <cstdint>
#include <vector>

#include "RowSink.h"
#include "WorkerPool.h"

class BackgroundRows final : public RowSink {
public:
  BackgroundRows(RowSink& worker, WorkerPool& pool) : Worker(worker), Handed(pool) {}

  void StoredGrey() override { Worker.StoredGrey(); }
  RowRegion Begin(int width, int height) override;
  void Row(int y, const std::uint32_t* pixels) override;
  void Warning(const std::string& text) override { Worker.Warning(text); }
  // Hands on the last rows and waits for them; raises what the worker
  // raised, here or at any later row.
  void Finish();

private:
  struct Batch {
    std::vector<std::uint32_t> Words;
    int FirstRow = 0, Rows = 0;
  };
  void HandOver();

  RowSink& Worker;
  int Width = 0;
  int RowsPerBatch = 1;
  Batch Filling, Working;
  // The one batch on its way through the worker; declared last, so that
  // leaving waits for it before the batches go.
  TaskGroup Handed;
};
