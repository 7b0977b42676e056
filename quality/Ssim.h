// SSIM of a rounding against its original (Wang, Bovik, Sheikh and
// Simoncelli 2004, their reference parameters): an 11 x 11 Gaussian window
// with sigma 1.5, normalised; K1 = 0.01, K2 = 0.03, L = 255; per channel on
// the 8-bit values over every window that lies wholly inside the picture;
// the mean of the three channels. A picture under 11 pixels in either side
// has no SSIM.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "PixelRows.h"
#include "WorkerPool.h"

// The SSIM of every window summed per channel, so that pictures (or parts
// of one) can be pooled before the mean is taken.
struct SsimSums {
  std::array<double, 3> Sum{};  // red, green, blue
  std::uint64_t Windows = 0;

  SsimSums& operator+=(const SsimSums& other);
  // Per channel and the mean of the three; none for no windows.
  std::optional<double> Channel(int channel) const;
  std::optional<double> Mean() const;
};

// SSIM streamed over a picture's rows, top row first, for one or more
// roundings of the same original, which share the original's sums. It holds
// two bands of rows, not the picture, and measures a band in strips of
// columns whose filtered sums stay in the cache. Given a pool of more than
// one worker, a full band is handed to the pool while the next one fills,
// and the caller takes what no worker has begun once it needs the band
// back, so a busy pool costs nothing but the help; the figures are the
// same to the last bit. Words are 0x00RRGGBB, top bytes ignored.
class SsimRows {
public:
  explicit SsimRows(std::size_t width, std::size_t roundings = 1, WorkerPool* pool = nullptr);
  // Its band's measures hold it by address.
  SsimRows(const SsimRows&) = delete;
  SsimRows& operator=(const SsimRows&) = delete;

  // The next row of the original and of each rounding, each width words.
  void Add(const std::uint32_t* original, std::span<const std::uint32_t* const> rounded);
  void Add(const std::uint32_t* original, const std::uint32_t* rounded) { Add(original, {&rounded, 1}); }
  // The sums of one rounding over every row added so far.
  SsimSums Sums(std::size_t rounding = 0);

private:
  // One strip's channel: the horizontal pass of every held row, then the
  // vertical pass of one or two window rows; each as planes of x, then y, x^2 + y^2
  // and x y for each rounding (x and y less 128).
  // On cache lines, so that the vertical pass's loads never straddle two.
  template <class T>
  struct LineAligned {
    using value_type = T;
    LineAligned() = default;
    template <class U>
    LineAligned(const LineAligned<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64})); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{64}); }
    bool operator==(const LineAligned&) const = default;
  };
  using Floats = std::vector<float, LineAligned<float>>;
  struct Scratch {
    Floats Planes, Filtered, Window;
  };
  Scratch NewScratch() const;
  // Hands the rows filled to be measured, keeping the last ten as the
  // next band's context.
  void MeasureBand();
  void MeasureStrips(Scratch& scratch);
  void MeasureStrip(std::size_t first, std::size_t count, Scratch& scratch);

  std::size_t Width, Columns, Roundings;  // Columns: window positions in a row, width - 10
  WorkerPool* Pool;
  std::size_t RowsAdded = 0, RowsFilled = 0, RowsHeld = 0;
  // Rows as byte planes: the original's red, green and blue, then each
  // rounding's. Rows are added to Filling; Band holds the RowsHeld rows
  // being measured.
  std::vector<std::uint8_t> Filling, Band;
  std::vector<Scratch> Scratches;  // one for each worker that measures a band
  std::atomic<std::size_t> NextStrip = 0;
  std::vector<double, LineAligned<double>> ColumnSums;  // per rounding, channel and column: the SSIM of every window so far
  // The band on the pool; last, so that leaving waits for it.
  std::optional<TaskGroup> Measuring;
};

// The SSIM of a whole picture against its rounding (at least as large).
SsimSums MeasureSsim(const PixelRows& original, const PixelRows& rounded);
// The same for several roundings of it at once, sharing the original's
// sums, with idle workers of the pool taking strips: the same figures to
// the last bit.
std::vector<SsimSums> MeasureSsim(const PixelRows& original, std::span<const PixelRows> roundings,
                                  WorkerPool* pool = nullptr);
