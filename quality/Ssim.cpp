#include "Ssim.h"

#include <cmath>

namespace {

constexpr int Side = 11, Reach = 5;  // window side, and the taps on each side of its centre
constexpr int SumKinds = 4;          // filtered per channel: x, y, x^2 + y^2, x y
constexpr float C1 = static_cast<float>((0.01 * 255) * (0.01 * 255)), C2 = static_cast<float>((0.03 * 255) * (0.03 * 255));
constexpr int ChannelShift[3] = {16, 8, 0};

// The 1-D Gaussian (sigma 1.5) normalised to sum 1; the window is its
// outer product, which sums to 1 as well.
std::array<float, Side> GaussianTaps() {
  std::array<double, Side> taps{};
  double total = 0;
  for (int k = 0; k < Side; ++k) total += taps[k] = std::exp(-double((k - Reach) * (k - Reach)) / (2 * 1.5 * 1.5));
  std::array<float, Side> normalised{};
  for (int k = 0; k < Side; ++k) normalised[k] = static_cast<float>(taps[k] / total);
  return normalised;
}
const std::array<float, Side> Taps = GaussianTaps();

// The passes run over whole rows of floats, element by element, so the
// compiler vectorises them; where the processor offers wider registers a
// clone for them is chosen at load time. Without fused multiply-adds every
// clone computes the same sums in the same order, and so gives the same
// figure.
#if defined(__x86_64__) && (defined(__GNUC__) && !defined(__clang__) || defined(__clang__) && __clang_major__ >= 14)
#define WIDEST_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define WIDEST_VECTORS
#endif

// The symmetric taps pair the samples on either side of the centre.
WIDEST_VECTORS void FilterTaps(const float* const* __restrict in, float* __restrict out, std::size_t count) {
  const float* r[Side];
  for (int k = 0; k < Side; ++k) r[k] = in[k];
  const float t0 = Taps[0], t1 = Taps[1], t2 = Taps[2], t3 = Taps[3], t4 = Taps[4], t5 = Taps[5];
  for (std::size_t i = 0; i < count; ++i)
    out[i] = t5 * r[5][i] + t4 * (r[4][i] + r[6][i]) + t3 * (r[3][i] + r[7][i]) + t2 * (r[2][i] + r[8][i]) +
             t1 * (r[1][i] + r[9][i]) + t0 * (r[0][i] + r[10][i]);
}

// One row's channel as four planes: x and y less 128 (smaller squares keep
// more of a float's precision), x^2 + y^2 and x y.
WIDEST_VECTORS void MakePlanes(const std::uint32_t* __restrict original, const std::uint32_t* __restrict rounded,
                               int shift, float* __restrict planes, std::size_t width) {
  float *x = planes, *y = planes + width, *squares = planes + 2 * width, *products = planes + 3 * width;
  for (std::size_t i = 0; i < width; ++i) {
    const float a = static_cast<float>(static_cast<int>((original[i] >> shift) & 255) - 128);
    const float b = static_cast<float>(static_cast<int>((rounded[i] >> shift) & 255) - 128);
    x[i] = a;
    y[i] = b;
    squares[i] = a * a + b * b;
    products[i] = a * b;
  }
}

// SSIM of each window from its four filtered sums, added to the column's
// total. The terms are arranged so that identical pictures give exactly 1:
// then mu_x = mu_y, the squares' sum is twice the product's, and every
// doubling is exact.
WIDEST_VECTORS void AddWindowSsim(const float* __restrict sums, double* __restrict columnSums, std::size_t count) {
  const float *x = sums, *y = sums + count, *squares = sums + 2 * count, *products = sums + 3 * count;
  for (std::size_t i = 0; i < count; ++i) {
    const float muX = x[i] + 128, muY = y[i] + 128;
    const float centred = x[i] * x[i] + y[i] * y[i];
    const float luminance = (2 * (muX * muY) + C1) / (muX * muX + muY * muY + C1);
    const float structure = (2 * (products[i] - x[i] * y[i]) + C2) / ((squares[i] - centred) + C2);
    columnSums[i] += static_cast<double>(luminance * structure);
  }
}

}  // namespace

SsimSums& SsimSums::operator+=(const SsimSums& other) {
  for (int c = 0; c < 3; ++c) Sum[c] += other.Sum[c];
  Windows += other.Windows;
  return *this;
}

std::optional<double> SsimSums::Channel(int channel) const {
  if (Windows == 0) return std::nullopt;
  return Sum.at(static_cast<std::size_t>(channel)) / static_cast<double>(Windows);
}

std::optional<double> SsimSums::Mean() const {
  if (Windows == 0) return std::nullopt;
  return (Sum[0] + Sum[1] + Sum[2]) / (3 * static_cast<double>(Windows));
}

SsimRows::SsimRows(std::size_t width)
    : Width(width), Columns(width >= Side ? width - (Side - 1) : 0), Ring(Side * 3 * SumKinds * Columns),
      Planes(Columns ? SumKinds * width : 0), Window(SumKinds * Columns), ColumnSums(3 * Columns) {}

void SsimRows::Add(const std::uint32_t* original, const std::uint32_t* rounded) {
  if (Columns == 0) return;
  float* ringRow = Ring.data() + (RowsAdded % Side) * 3 * SumKinds * Columns;
  for (int c = 0; c < 3; ++c) {
    MakePlanes(original, rounded, ChannelShift[c], Planes.data(), Width);
    for (int s = 0; s < SumKinds; ++s) {
      const float* plane = Planes.data() + s * Width;
      const float* taps[Side];
      for (int k = 0; k < Side; ++k) taps[k] = plane + k;
      FilterTaps(taps, ringRow + (c * SumKinds + s) * Columns, Columns);
    }
  }
  if (++RowsAdded >= Side) AddWindowRow();
}

// The vertical pass over the ring, oldest row first, then each window's SSIM.
void SsimRows::AddWindowRow() {
  for (int c = 0; c < 3; ++c) {
    for (int s = 0; s < SumKinds; ++s) {
      const float* rows[Side];
      for (std::size_t k = 0; k < Side; ++k)
        rows[k] = Ring.data() + ((RowsAdded + k) % Side) * 3 * SumKinds * Columns + (c * SumKinds + s) * Columns;
      FilterTaps(rows, Window.data() + s * Columns, Columns);
    }
    AddWindowSsim(Window.data(), ColumnSums.data() + c * Columns, Columns);
  }
}

SsimSums SsimRows::Sums() const {
  SsimSums sums;
  if (Columns == 0 || RowsAdded < Side) return sums;
  for (int c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < Columns; ++i) sums.Sum[c] += ColumnSums[c * Columns + i];
  sums.Windows = Columns * (RowsAdded - (Side - 1));
  return sums;
}

SsimSums MeasureSsim(const PixelRows& original, const PixelRows& rounded) {
  CheckResultRows(original, {rounded});
  SsimRows rows(static_cast<std::size_t>(original.Width));
  for (int y = 0; y < original.Height; ++y) rows.Add(original.Row(y), rounded.Row(y));
  return rows.Sums();
}
