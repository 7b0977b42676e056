#include "Dithering.h"

#include <algorithm>
#include <vector>

#include "Exceptions.h"
#include "LinearLight.h"

namespace {

constexpr int ChannelShift[3] = {16, 8, 0};  // red, green, blue in a 0x00RRGGBB word

// One 8 x 8 Bayer matrix, entries 0-63: M2 = [[0, 2], [3, 1]] and
// M2n = [[4Mn, 4Mn + 2], [4Mn + 3, 4Mn + 1]].
using Bayer = std::array<std::array<int, 8>, 8>;
constexpr Bayer MakeBayer() {
  Bayer m{};
  for (int size = 1; size < 8; size *= 2)
    for (int y = size - 1; y >= 0; --y)
      for (int x = size - 1; x >= 0; --x) {
        const int base = 4 * m[y][x];
        m[y][x] = base;
        m[y][x + size] = base + 2;
        m[y + size][x] = base + 3;
        m[y + size][x + size] = base + 1;
      }
  return m;
}
constexpr Bayer BayerMatrix = MakeBayer();
static_assert(BayerMatrix[0][1] == 32 && BayerMatrix[7][7] == 21);

}  // namespace

class DitheredRows::Way {
public:
  virtual ~Way() = default;
  virtual void Round(const std::uint32_t* row, std::uint32_t* rounded) = 0;
};

namespace {

// The ordered dither of a value v against M, with the levels sorted:
// below L0 or above L15 the end levels; else between Lk <= v < Lk+1 the
// upper one exactly when 128 (v - Lk) > (2M + 1)(Lk+1 - Lk). In linear
// light v and the levels are compared as lin(v) and lin(L).
std::uint8_t OrderedLevel(const CodeTable& sorted, int value, int m, DitherLight light) {
  const auto carried = [light](int v) {
    return light == DitherLight::Linear ? int{LinearOf(static_cast<std::uint8_t>(v))} : v;
  };
  const int v = carried(value);
  if (v <= carried(sorted.front())) return sorted.front();
  if (v >= carried(sorted.back())) return sorted.back();
  int k = CodeCount - 2;
  while (carried(sorted[static_cast<std::size_t>(k)]) > v) --k;
  const int low = carried(sorted[static_cast<std::size_t>(k)]), high = carried(sorted[static_cast<std::size_t>(k) + 1]);
  return 128 * (v - low) > (2 * m + 1) * (high - low) ? sorted[static_cast<std::size_t>(k) + 1]
                                                      : sorted[static_cast<std::size_t>(k)];
}

// Every level chosen beforehand for each matrix entry and value, so a pixel
// costs three lookups, in linear light as in sRGB.
class OrderedRows final : public DitheredRows::Way {
public:
  OrderedRows(const LevelRule& rule, DitherLight light, std::size_t width, PictureOrigin origin)
      : Width(width), Column(static_cast<std::size_t>(origin.Left)), RowNumber(static_cast<std::size_t>(origin.Top)) {
    CodeTable sorted = rule.Levels;
    std::sort(sorted.begin(), sorted.end());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        for (int v = 0; v < 256; ++v)
          Levels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)][static_cast<std::size_t>(v)] =
              OrderedLevel(sorted, v, BayerMatrix[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], light);
  }

  void Round(const std::uint32_t* row, std::uint32_t* rounded) override {
    const auto& levels = Levels[RowNumber++ % 8];
    for (std::size_t x = 0; x < Width; ++x) {
      const std::uint32_t word = row[x];
      const auto& level = levels[(Column + x) % 8];
      rounded[x] = std::uint32_t{level[(word >> 16) & 255]} << 16 | std::uint32_t{level[(word >> 8) & 255]} << 8 |
                   level[word & 255];
    }
  }

private:
  std::size_t Width, Column, RowNumber;
  std::array<std::array<std::array<std::uint8_t, 256>, 8>, 8> Levels{};
};

// A level and the error it leaves, e = w - L (in linear light w - lin(L)),
// with 7e beside it: the neighbour's share is the only one the next pixel
// waits for, so it comes out of the lookup ready. Sums are carried at the
// width of an address, so that none is widened on the way to an index.
using Sum = std::ptrdiff_t;
struct Quantised {
  int Level, Error;
  Sum Seven;
};

// Floyd-Steinberg on stored values. With errors of at most 255 in
// sixteenths, a pixel receives at most 16 * 255, so w stays within
// -255..510: one table over that range clamps, rounds and gives the error
// in a single lookup. A table for each field keeps the index a plain
// scaled one.
class SrgbValues {
public:
  // Quantise takes w + Offset, which starts from 0.
  static constexpr int Offset = 255;

  explicit SrgbValues(const LevelRule& rule) {
    for (int i = 0; i < Count; ++i) {
      const int clamped = std::clamp(i - Offset, 0, 255);
      const int level = rule.LevelOf[static_cast<std::size_t>(clamped)];
      Levels[static_cast<std::size_t>(i)] = level;
      Errors[static_cast<std::size_t>(i)] = clamped - level;
      Sevens[static_cast<std::size_t>(i)] = 7 * (clamped - level);
    }
  }
  static Sum Carried(int value) { return value; }
  Quantised Quantise(Sum index) const {
    const auto i = static_cast<std::size_t>(index);
    return {Levels[i], Errors[i], Sevens[i]};
  }

private:
  static constexpr int Count = 510 + Offset + 1;
  std::array<int, Count> Levels{}, Errors{};
  std::array<Sum, Count> Sevens{};
};

// Floyd-Steinberg in linear light: w clamped to 0-65535, the per-value rule
// applied to the largest value at or below it, the error measured in lin.
class LinearValues {
public:
  explicit LinearValues(const LevelRule& rule) : LevelAt(65536) {
    for (int w = 0; w < 65536; ++w)
      LevelAt[static_cast<std::size_t>(w)] = rule.LevelOf[ValueAtOrBelow(static_cast<std::uint16_t>(w))];
    for (int v = 0; v < 256; ++v) Linear[static_cast<std::size_t>(v)] = LinearOf(static_cast<std::uint8_t>(v));
  }
  Sum Carried(int value) const { return Linear[static_cast<std::size_t>(value)]; }
  static constexpr int Offset = 0;
  Quantised Quantise(Sum w) const {
    w = std::clamp<Sum>(w, 0, 65535);
    const int level = LevelAt[static_cast<std::size_t>(w)];
    const int error = static_cast<int>(w) - Linear[static_cast<std::size_t>(level)];
    return {level, error, Sum{7} * error};
  }

private:
  std::vector<std::uint8_t> LevelAt;
  std::array<int, 256> Linear{};
};

// Serpentine error diffusion with a single row of errors per channel: ahead
// of the pixel it holds what this row received from the row above, behind it
// what the next row has received so far. Only the pixel's 7e to its
// neighbour is on the path from one pixel to the next; the shares of the
// row below go through memory beside it, which keeps the three channels'
// paths in registers.
template <class Values>
class DiffusedRows final : public DitheredRows::Way {
public:
  DiffusedRows(const LevelRule& rule, std::size_t width) : Space(rule), Width(width), Below(3 * (width + 2)) {}

  void Round(const std::uint32_t* row, std::uint32_t* rounded) override {
    if (RowNumber++ % 2 == 0)
      RoundRow<1>(row, rounded);
    else
      RoundRow<-1>(row, rounded);
  }

private:
  // Below[3 * (x + 1) + c] is pixel x's; one unused pixel at each end takes
  // what falls off the sides.
  template <int D>
  void RoundRow(const std::uint32_t* row, std::uint32_t* rounded) {
    Sum carry[3] = {};
    int ahead[3] = {};
    const std::ptrdiff_t width = static_cast<std::ptrdiff_t>(Width);
    std::int32_t* below = Below.data() + 3;
    std::fill_n(below + 3 * (D > 0 ? -1 : width), 3, 0);  // what falls off the side we start from
    for (std::ptrdiff_t i = 0; i < width; ++i) {
      const std::ptrdiff_t x = D > 0 ? i : width - 1 - i;
      const std::uint32_t word = row[x];
      std::int32_t* here = below + 3 * x;
      std::uint32_t result = 0;
      for (int c = 0; c < 3; ++c) {
        const int value = static_cast<int>((word >> ChannelShift[c]) & 255);
        // Quantise's index of w = v + (r + 8 >> 4), as (16 (v + offset) + 8
        // + r) >> 4, the same integer, with all but the neighbour's 7e added
        // before it is known.
        const Sum known = 16 * (Space.Carried(value) + Values::Offset) + 8 + here[c];
        const Quantised q = Space.Quantise((known + carry[c]) >> 4);
        result |= static_cast<std::uint32_t>(q.Level) << ChannelShift[c];
        here[c - 3 * D] += 3 * q.Error;  // the next row's x - d is complete
        here[c] = ahead[c] + 5 * q.Error;
        ahead[c] = q.Error;
        carry[c] = q.Seven;
      }
      rounded[x] = result;
    }
  }

  Values Space;
  std::size_t Width, RowNumber = 0;
  std::vector<std::int32_t> Below;
};

}  // namespace

LevelRule SimpleRule() {
  LevelRule rule;
  rule.LevelOf = SimpleLevels();
  for (int code = 0; code < CodeCount; ++code) rule.Levels[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(16 * code + 15);
  return rule;
}

LevelRule SmartRule(const CodeTables& tables) {
  LevelRule rule;
  rule.LevelOf = SmartLevels(tables);
  rule.Levels = tables.CodeValues;
  return rule;
}

LevelRule UniformRule() {
  LevelRule rule;
  rule.LevelOf = UniformLevels();
  for (int code = 0; code < CodeCount; ++code) rule.Levels[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(17 * code);
  return rule;
}

DitheredRows::DitheredRows(const LevelRule& rule, Dither dither, DitherLight light, std::size_t width,
                           PictureOrigin origin) {
  switch (dither) {
    case Dither::None: throw Exception("No dither was chosen");
    case Dither::Ordered: Rounding = std::make_unique<OrderedRows>(rule, light, width, origin); break;
    case Dither::FloydSteinberg:
      if (light == DitherLight::Linear)
        Rounding = std::make_unique<DiffusedRows<LinearValues>>(rule, width);
      else
        Rounding = std::make_unique<DiffusedRows<SrgbValues>>(rule, width);
      break;
  }
}

DitheredRows::~DitheredRows() = default;
DitheredRows::DitheredRows(DitheredRows&&) noexcept = default;
DitheredRows& DitheredRows::operator=(DitheredRows&&) noexcept = default;

void DitheredRows::Round(const std::uint32_t* row, std::uint32_t* rounded) { Rounding->Round(row, rounded); }

void DitherPicture(const LevelRule& rule, Dither dither, DitherLight light, const PixelRows& original,
                   const PixelRows& rounded, PictureOrigin origin) {
  CheckResultRows(original, {rounded});
  DitheredRows rows(rule, dither, light, static_cast<std::size_t>(original.Width), origin);
  for (int y = 0; y < original.Height; ++y) rows.Round(original.Row(y), rounded.Row(y));
}
