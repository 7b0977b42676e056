#include "Figures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Exceptions.h"
#include "ValueRounding.h"
#include "ValueSums.h"

double RoundingError::Mse() const {
  if (Pixels == 0) return 0;
  return static_cast<double>(SquaredError[0] + SquaredError[1] + SquaredError[2]) /
         (3.0 * static_cast<double>(Pixels));
}

double RoundingError::ChannelMse(int channel) const {
  if (Pixels == 0) return 0;
  return static_cast<double>(SquaredError.at(static_cast<std::size_t>(channel))) / static_cast<double>(Pixels);
}

double RoundingFigures::BestLevelsMse() const {
  if (Simple.Pixels == 0) return 0;
  return static_cast<double>(BestLevelsSquaredError) / (3.0 * static_cast<double>(Simple.Pixels));
}

void AddRowError(RoundingError& error, const std::uint32_t* original, const std::uint32_t* rounded,
                 std::size_t width) {
  for (std::size_t x = 0; x < width; ++x)
    for (int c = 0; c < 3; ++c) {
      const int shift = 16 - 8 * c;  // red, green, blue
      const std::int64_t difference =
          std::int64_t{(original[x] >> shift) & 255} - std::int64_t{(rounded[x] >> shift) & 255};
      error.SquaredError[static_cast<std::size_t>(c)] += static_cast<std::uint64_t>(difference * difference);
    }
  error.Pixels += width;
}

RoundingError MeasureError(const PixelRows& original, const PixelRows& rounded) {
  CheckResultRows(original, {rounded});
  RoundingError error;
  for (int y = 0; y < original.Height; ++y)
    AddRowError(error, original.Row(y), rounded.Row(y), static_cast<std::size_t>(original.Width));
  return error;
}

namespace {

RoundingError MeasureRounding(const ChannelHistograms& counts, const LevelTable& levels) {
  RoundingError error;
  error.Pixels = counts.Pixels();
  for (int c = 0; c < 3; ++c)
    for (unsigned v = 0; v < 256; ++v) {
      const std::int64_t difference = std::int64_t{v} - levels[v];
      error.SquaredError[c] += counts.Channel[c][v] * static_cast<std::uint64_t>(difference * difference);
    }
  return error;
}

}  // namespace

std::uint64_t LeastLevelsError(const Histogram& counts, int levels) {
  if (levels < 1) throw ERangeError();
  // Over the held values only: empty values between them change no run's error.
  const ValueSums sums = ValueSums::OfHeldValues(counts);
  const int n = sums.Size();
  if (n <= levels) return 0;

  // The values of one level of an optimal map form a run, so the optimum
  // is a split of the held values into at most `levels` runs: best[r] is the
  // least error of the first r values with the levels used so far.
  // error[to * (n + 1) + from]: the runs that end at one place lie side by
  // side, as the innermost loop reads them.
  const std::size_t row = static_cast<std::size_t>(n) + 1;
  std::vector<std::uint64_t> error(row * row);
  for (int to = 0; to <= n; ++to)
    for (int from = 0; from <= to; ++from) error[to * row + from] = sums.LeastError(from, to);
  std::vector<std::uint64_t> best(row), next(row);
  for (int to = 0; to <= n; ++to) best[to] = error[to * row];
  for (int level = 2; level <= levels; ++level) {
    for (int to = 0; to <= n; ++to) {
      const std::uint64_t* ending = &error[to * row];
      std::uint64_t least = best[to];
      for (int from = 0; from < to; ++from) least = std::min(least, best[from] + ending[from]);
      next[to] = least;
    }
    std::swap(best, next);
  }
  return best[n];
}

RoundingFigures MeasureRoundings(const ChannelHistograms& counts, const CodeTables& tables) {
  RoundingFigures figures;
  figures.Simple = MeasureRounding(counts, SimpleLevels());
  figures.Smart = MeasureRounding(counts, SmartLevels(tables));
  figures.Uniform = MeasureRounding(counts, UniformLevels());
  figures.BestLevelsSquaredError = LeastLevelsError(counts.Pooled(), CodeCount);
  return figures;
}

double Psnr(double mse) {
  if (mse == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 / mse);
}
