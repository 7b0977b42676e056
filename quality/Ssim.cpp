#include "Ssim.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

constexpr int Side = 11, Reach = 5;  // window side, and the taps on each side of its centre
// Rows measured together: the window's reach above them, then new rows;
// and window positions measured together, whose filtered sums of every row
// of the band stay in the second-level cache.
constexpr std::size_t BandRows = Side - 1 + 64, StripColumns = 128;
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

// The horizontal pass of one plane, as FilterTaps makes it from the eleven
// shifted rows. Its loads straddle cache lines, one each for the eleven
// taps, and bound it; where the processor has 16-float registers the
// shifted rows are cut from two loads by register, the same sums in the
// same order.
#if defined(__x86_64__) && defined(__GNUC__)
// The 16 inputs from k on, where low holds those from 0 and high those from 16.
template <int K>
__attribute__((target("avx512f"))) __m512 Shifted(__m512i low, __m512i high) {
  // Masked with every lane kept: the unmasked form trips GCC 12's
  // -Wmaybe-uninitialized in its own header.
  return _mm512_castsi512_ps(_mm512_maskz_alignr_epi32(0xFFFF, high, low, K));
}

__attribute__((target("avx512f"))) void FilterRowWide(const float* __restrict in, float* __restrict out,
                                                      std::size_t count) {
  const __m512 t0 = _mm512_set1_ps(Taps[0]), t1 = _mm512_set1_ps(Taps[1]), t2 = _mm512_set1_ps(Taps[2]),
               t3 = _mm512_set1_ps(Taps[3]), t4 = _mm512_set1_ps(Taps[4]), t5 = _mm512_set1_ps(Taps[5]);
  std::size_t i = 0;
  // What the second load reads past the plane's end (the scratch is
  // padded) is never used.
  for (__m512i low = _mm512_castps_si512(_mm512_loadu_ps(in)); i + 16 <= count; i += 16) {
    const __m512i high = _mm512_castps_si512(_mm512_loadu_ps(in + i + 16));
    __m512 sum = _mm512_mul_ps(t5, Shifted<5>(low, high));
    sum = _mm512_add_ps(sum, _mm512_mul_ps(t4, _mm512_add_ps(Shifted<4>(low, high), Shifted<6>(low, high))));
    sum = _mm512_add_ps(sum, _mm512_mul_ps(t3, _mm512_add_ps(Shifted<3>(low, high), Shifted<7>(low, high))));
    sum = _mm512_add_ps(sum, _mm512_mul_ps(t2, _mm512_add_ps(Shifted<2>(low, high), Shifted<8>(low, high))));
    sum = _mm512_add_ps(sum, _mm512_mul_ps(t1, _mm512_add_ps(Shifted<1>(low, high), Shifted<9>(low, high))));
    sum = _mm512_add_ps(sum, _mm512_mul_ps(t0, _mm512_add_ps(_mm512_castsi512_ps(low), Shifted<10>(low, high))));
    _mm512_storeu_ps(out + i, sum);
    low = high;
  }
  const float* taps[Side];
  for (int k = 0; k < Side; ++k) taps[k] = in + i + k;
  FilterTaps(taps, out + i, count - i);
}
const bool WideRegisters = __builtin_cpu_supports("avx512f");
#endif

// Room after the last plane for what FilterRowWide reads past it.
constexpr std::size_t PlanePadding = 16;

void FilterRow(const float* in, float* out, std::size_t count) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (WideRegisters) {
    FilterRowWide(in, out, count);
    return;
  }
#endif
  const float* taps[Side];
  for (int k = 0; k < Side; ++k) taps[k] = in + k;
  FilterTaps(taps, out, count);
}

// The horizontal pass straight from a row's bytes, without AVX-512: every
// pair r[k] + r[10 - k] FilterTaps adds is a sum of small whole numbers, so
// it is formed exactly in integers and converted; the multiplies and the
// additions of the products stay in float, in FilterTaps' order, and give
// its figures to the last bit. No planes are written and read back, and
// each byte is loaded once where FilterRow loads each float eleven times.
#if defined(__x86_64__) && defined(__GNUC__)
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// 16 bytes from p on, less 128, in 16-bit lanes.
AVX2_INLINE __m256i Centred(const std::uint8_t* p) {
  return _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                          _mm256_set1_epi16(128));
}

// The eleven rows of 16 lanes the taps take, s[k] holding bytes k to k + 15,
// from three loads that end with byte 25, the last one used. Lanes shift
// within their 128-bit halves only, so each half comes from two loads 8
// bytes apart.
AVX2_INLINE void ShiftedRows(const std::uint8_t* p, __m256i s[Side]) {
  const __m256i a = Centred(p), b = Centred(p + 8);
  s[0] = a;
  s[1] = _mm256_alignr_epi8(b, a, 2);
  s[2] = _mm256_alignr_epi8(b, a, 4);
  s[3] = _mm256_alignr_epi8(b, a, 6);
  s[4] = _mm256_alignr_epi8(b, a, 8);
  s[5] = _mm256_alignr_epi8(b, a, 10);
  s[6] = _mm256_alignr_epi8(b, a, 12);
  s[7] = _mm256_alignr_epi8(b, a, 14);
  s[8] = b;
  s[10] = Centred(p + 10);
  s[9] = _mm256_alignr_epi8(s[10], s[2], 14);
}

// 16 values as the 32-bit halves of an unpack: Low holds values 0 to 3 and
// 8 to 11, High 4 to 7 and 12 to 15.
struct Halves {
  __m256i Low, High;
};
AVX2_INLINE Halves Interleave(__m256i a, __m256i b) {
  return {_mm256_unpacklo_epi16(a, b), _mm256_unpackhi_epi16(a, b)};
}
// Each product of neighbouring 16-bit lanes, the two summed: a x b + a' x b'.
AVX2_INLINE Halves Madd(const Halves& a, const Halves& b) {
  return {_mm256_madd_epi16(a.Low, b.Low), _mm256_madd_epi16(a.High, b.High)};
}
AVX2_INLINE Halves Add(const Halves& a, const Halves& b) {
  return {_mm256_add_epi32(a.Low, b.Low), _mm256_add_epi32(a.High, b.High)};
}

struct TapVectors {
  __m256 T[Reach + 1];
};

// Sums of the taps of one kind over 16 outputs, in Halves' lanes.
struct TapSums {
  __m256 Low, High;
};
// The centre's product begins the sum, as in FilterTaps...
AVX2_INLINE TapSums FirstTap(const TapVectors& taps, const Halves& centre) {
  return {_mm256_mul_ps(taps.T[Reach], _mm256_cvtepi32_ps(centre.Low)),
          _mm256_mul_ps(taps.T[Reach], _mm256_cvtepi32_ps(centre.High))};
}
// ...then each pair's, from tap 4 to tap 0.
AVX2_INLINE void AddTap(TapSums& sums, const TapVectors& taps, int k, const Halves& pair) {
  sums.Low = _mm256_add_ps(sums.Low, _mm256_mul_ps(taps.T[k], _mm256_cvtepi32_ps(pair.Low)));
  sums.High = _mm256_add_ps(sums.High, _mm256_mul_ps(taps.T[k], _mm256_cvtepi32_ps(pair.High)));
}
// In order of output.
AVX2_INLINE void Store(const TapSums& sums, float* out) {
  _mm256_storeu_ps(out, _mm256_permute2f128_ps(sums.Low, sums.High, 0x20));
  _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(sums.Low, sums.High, 0x31));
}

// 16 outputs of every kind from the original's bytes at original and each
// rounding's a further `stride` on. Kinds lie `kindStride` floats apart.
AVX2_INLINE void FilterSixteen(const TapVectors& taps, const std::uint8_t* original, std::size_t stride,
                               std::size_t roundings, float* out, std::size_t kindStride) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
  const Halves ones{one, one};
  // r[k] beside r[10 - k] in each 32-bit lane, and the centre beside
  // nought last, whose products with each other or with ones are the pair
  // sums of FilterTaps.
  Halves xPairs[Reach + 1], xSquares[Reach + 1];
  {
    __m256i x[Side];
    ShiftedRows(original, x);
    for (int k = 0; k < Reach; ++k) xPairs[k] = Interleave(x[k], x[Side - 1 - k]);
    xPairs[Reach] = Interleave(x[Reach], zero);
  }
  TapSums xSums = FirstTap(taps, Madd(xPairs[Reach], ones));
  for (int k = Reach - 1; k >= 0; --k) AddTap(xSums, taps, k, Madd(xPairs[k], ones));
  Store(xSums, out);
  for (int k = 0; k <= Reach; ++k) xSquares[k] = Madd(xPairs[k], xPairs[k]);
  for (std::size_t j = 0; j < roundings; ++j) {
    __m256i y[Side];
    ShiftedRows(original + (1 + j) * stride, y);
    const Halves centre = Interleave(y[Reach], zero);
    TapSums ySums = FirstTap(taps, Madd(centre, ones));
    TapSums squares = FirstTap(taps, Add(xSquares[Reach], Madd(centre, centre)));
    TapSums products = FirstTap(taps, Madd(xPairs[Reach], centre));
    for (int k = Reach - 1; k >= 0; --k) {
      const Halves pair = Interleave(y[k], y[Side - 1 - k]);
      AddTap(ySums, taps, k, Madd(pair, ones));
      AddTap(squares, taps, k, Add(xSquares[k], Madd(pair, pair)));
      AddTap(products, taps, k, Madd(xPairs[k], pair));
    }
    float* kinds = out + (1 + 3 * j) * kindStride;
    Store(ySums, kinds);
    Store(squares, kinds + kindStride);
    Store(products, kinds + 2 * kindStride);
  }
}

// The horizontal pass of one row's channel for every kind at once, at
// least 16 outputs: the last 16 are measured again where count is not a
// multiple of 16, the same figures written twice, so that no load passes
// the row's last byte.
__attribute__((target("avx2"))) void FilterBytes(const std::uint8_t* original, std::size_t stride,
                                                 std::size_t roundings, float* out, std::size_t count) {
  TapVectors taps;
  for (int k = 0; k <= Reach; ++k) taps.T[k] = _mm256_set1_ps(Taps[static_cast<std::size_t>(k)]);
  for (std::size_t i = 0;; i += 16) {
    if (i + 16 > count) i = count - 16;
    FilterSixteen(taps, original + i, stride, roundings, out + i, count);
    if (i + 16 == count) break;
  }
}
// Without AVX-512, with AVX2.
const bool FilterFromBytes = !WideRegisters && __builtin_cpu_supports("avx2");
#endif

// Two window rows from twelve rows, each as FilterTaps makes it: the rows
// they share are read once.
WIDEST_VECTORS void FilterTwoRows(const float* const* __restrict in, float* __restrict upper, float* __restrict lower,
                                  std::size_t count) {
  const float* r[Side + 1];
  for (int k = 0; k <= Side; ++k) r[k] = in[k];
  const float t0 = Taps[0], t1 = Taps[1], t2 = Taps[2], t3 = Taps[3], t4 = Taps[4], t5 = Taps[5];
  for (std::size_t i = 0; i < count; ++i) {
    upper[i] = t5 * r[5][i] + t4 * (r[4][i] + r[6][i]) + t3 * (r[3][i] + r[7][i]) + t2 * (r[2][i] + r[8][i]) +
               t1 * (r[1][i] + r[9][i]) + t0 * (r[0][i] + r[10][i]);
    lower[i] = t5 * r[6][i] + t4 * (r[5][i] + r[7][i]) + t3 * (r[4][i] + r[8][i]) + t2 * (r[3][i] + r[9][i]) +
               t1 * (r[2][i] + r[10][i]) + t0 * (r[1][i] + r[11][i]);
  }
}

// Four window rows from fourteen rows, each as FilterTaps makes it: the
// vertical pass is bound by its loads, and each row is read once for all
// four it adds to.
WIDEST_VECTORS void FilterFourRows(const float* const* __restrict in, float* __restrict first,
                                   float* __restrict second, float* __restrict third, float* __restrict fourth,
                                   std::size_t count) {
  const float* r[Side + 3];
  for (int k = 0; k < Side + 3; ++k) r[k] = in[k];
  const float t0 = Taps[0], t1 = Taps[1], t2 = Taps[2], t3 = Taps[3], t4 = Taps[4], t5 = Taps[5];
  for (std::size_t i = 0; i < count; ++i) {
    first[i] = t5 * r[5][i] + t4 * (r[4][i] + r[6][i]) + t3 * (r[3][i] + r[7][i]) + t2 * (r[2][i] + r[8][i]) +
               t1 * (r[1][i] + r[9][i]) + t0 * (r[0][i] + r[10][i]);
    second[i] = t5 * r[6][i] + t4 * (r[5][i] + r[7][i]) + t3 * (r[4][i] + r[8][i]) + t2 * (r[3][i] + r[9][i]) +
                t1 * (r[2][i] + r[10][i]) + t0 * (r[1][i] + r[11][i]);
    third[i] = t5 * r[7][i] + t4 * (r[6][i] + r[8][i]) + t3 * (r[5][i] + r[9][i]) + t2 * (r[4][i] + r[10][i]) +
               t1 * (r[3][i] + r[11][i]) + t0 * (r[2][i] + r[12][i]);
    fourth[i] = t5 * r[8][i] + t4 * (r[7][i] + r[9][i]) + t3 * (r[6][i] + r[10][i]) + t2 * (r[5][i] + r[11][i]) +
                t1 * (r[4][i] + r[12][i]) + t0 * (r[3][i] + r[13][i]);
  }
}

// One row's channel of the original as a plane of x less 128 (smaller
// squares keep more of a float's precision).
WIDEST_VECTORS void MakeOriginalPlane(const std::uint8_t* __restrict original, float* __restrict x, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) x[i] = static_cast<float>(int{original[i]} - 128);
}

// The same row's channel of a rounding as planes of y less 128, x^2 + y^2
// and x y.
WIDEST_VECTORS void MakeRoundingPlanes(const std::uint8_t* __restrict original, const std::uint8_t* __restrict rounded,
                                       float* __restrict y, float* __restrict squares, float* __restrict products,
                                       std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const float a = static_cast<float>(int{original[i]} - 128), b = static_cast<float>(int{rounded[i]} - 128);
    y[i] = b;
    squares[i] = a * a + b * b;
    products[i] = a * b;
  }
}

// SSIM of each window from its filtered sums, added to the column's total,
// with one division. The terms are arranged so that identical pictures
// give exactly 1: then mu_x = mu_y, the squares' sum is twice the
// product's, every doubling is exact, and numerator and denominator are
// the same products of the same numbers.
WIDEST_VECTORS void AddWindowSsim(const float* __restrict x, const float* __restrict y, const float* __restrict squares,
                                  const float* __restrict products, double* __restrict columnSums, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const float muX = x[i] + 128, muY = y[i] + 128;
    const float centred = x[i] * x[i] + y[i] * y[i];
    const float luminance = 2 * (muX * muY) + C1, luminanceBase = muX * muX + muY * muY + C1;
    const float structure = 2 * (products[i] - x[i] * y[i]) + C2, structureBase = (squares[i] - centred) + C2;
    columnSums[i] += static_cast<double>((luminance * structure) / (luminanceBase * structureBase));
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

namespace {

// The words of one row as byte planes, red, green and blue.
void SplitChannels(const std::uint32_t* words, std::uint8_t* planes, std::size_t width) {
  std::uint8_t *red = planes, *green = planes + width, *blue = planes + 2 * width;
  for (std::size_t i = 0; i < width; ++i) {
    red[i] = static_cast<std::uint8_t>(words[i] >> ChannelShift[0]);
    green[i] = static_cast<std::uint8_t>(words[i] >> ChannelShift[1]);
    blue[i] = static_cast<std::uint8_t>(words[i] >> ChannelShift[2]);
  }
}

}  // namespace

SsimRows::SsimRows(std::size_t width, std::size_t roundings, WorkerPool* pool)
    : Width(width), Columns(width >= Side ? width - (Side - 1) : 0), Roundings(roundings),
      Pool(pool && pool->Size() > 1 && Columns > StripColumns ? pool : nullptr),
      ColumnSums(roundings * 3 * Columns) {
  if (Columns == 0) return;
  const std::size_t bandBytes = BandRows * (1 + roundings) * 3 * width;
  Filling.resize(bandBytes);
  Band.resize(bandBytes);
  Scratches.resize(Pool ? Pool->Size() : 1);
  for (Scratch& scratch : Scratches) scratch = NewScratch();
  if (Pool) Measuring.emplace(*Pool);
}

SsimRows::Scratch SsimRows::NewScratch() const {
  const std::size_t kinds = 1 + 3 * Roundings, strip = std::min(StripColumns, Columns);
  Scratch scratch;
  scratch.Planes.resize(kinds * (strip + Side - 1) + PlanePadding);
  scratch.Filtered.resize(BandRows * kinds * strip);
  scratch.Window.resize(4 * kinds * strip);
  return scratch;
}

void SsimRows::Add(const std::uint32_t* original, std::span<const std::uint32_t* const> rounded) {
  ++RowsAdded;
  if (Columns == 0) return;
  const std::size_t pictureBytes = 3 * Width;
  std::uint8_t* row = Filling.data() + RowsFilled * (1 + Roundings) * pictureBytes;
  SplitChannels(original, row, Width);
  for (std::size_t j = 0; j < Roundings; ++j) SplitChannels(rounded[j], row + (1 + j) * pictureBytes, Width);
  if (++RowsFilled == BandRows) MeasureBand();
}

// Once the band before is measured, the rows filled become the band, and
// every window row among them is measured strip by strip: on the pool,
// while the next rows fill, or here.
void SsimRows::MeasureBand() {
  if (RowsFilled < Side) return;
  if (Measuring) Measuring->Wait();
  std::swap(Filling, Band);
  RowsHeld = RowsFilled;
  const std::size_t rowBytes = (1 + Roundings) * 3 * Width;
  std::copy(Band.begin() + static_cast<std::ptrdiff_t>((RowsHeld - (Side - 1)) * rowBytes),
            Band.begin() + static_cast<std::ptrdiff_t>(RowsHeld * rowBytes), Filling.begin());
  RowsFilled = Side - 1;
  NextStrip = 0;
  if (!Measuring) {
    MeasureStrips(Scratches.front());
    return;
  }
  // Each strip adds to its own columns only, so the sums are those of one
  // thread.
  for (Scratch& scratch : Scratches) Measuring->Run([this, &scratch] { MeasureStrips(scratch); });
}

// Strips of the band until none is left.
void SsimRows::MeasureStrips(Scratch& scratch) {
  for (std::size_t first; (first = NextStrip++ * StripColumns) < Columns;)
    MeasureStrip(first, std::min(StripColumns, Columns - first), scratch);
}

// The windows at `count` positions from `first` in every window row held:
// per channel, the horizontal pass of each held row, then the vertical pass
// of each window row and its SSIM.
void SsimRows::MeasureStrip(std::size_t first, std::size_t count, Scratch& scratch) {
  const std::size_t kinds = 1 + 3 * Roundings, inputs = count + Side - 1, pictureBytes = 3 * Width;
  const auto bytesOf = [&](std::size_t row, std::size_t picture, int channel) {
    return Band.data() + (row * (1 + Roundings) + picture) * pictureBytes + static_cast<std::size_t>(channel) * Width + first;
  };
  for (int c = 0; c < 3; ++c) {
    for (std::size_t row = 0; row < RowsHeld; ++row) {
      float* filtered = scratch.Filtered.data() + row * kinds * count;
#if defined(__x86_64__) && defined(__GNUC__)
      if (FilterFromBytes && count >= 16) {
        FilterBytes(bytesOf(row, 0, c), pictureBytes, Roundings, filtered, count);
        continue;
      }
#endif
      MakeOriginalPlane(bytesOf(row, 0, c), scratch.Planes.data(), inputs);
      for (std::size_t j = 0; j < Roundings; ++j) {
        float* y = scratch.Planes.data() + (1 + 3 * j) * inputs;
        MakeRoundingPlanes(bytesOf(row, 0, c), bytesOf(row, 1 + j, c), y, y + inputs, y + 2 * inputs, inputs);
      }
      for (std::size_t kind = 0; kind < kinds; ++kind)
        FilterRow(scratch.Planes.data() + kind * inputs, filtered + kind * count, count);
    }
    // Window rows four at a time where four are held, then two, then one.
    for (std::size_t top = 0, windowRows = 0; top + Side <= RowsHeld; top += windowRows) {
      const std::size_t open = RowsHeld + 1 - Side - top;
      windowRows = open >= 4 ? 4 : open >= 2 ? 2 : 1;
      float* windows[4];
      for (std::size_t w = 0; w < 4; ++w) windows[w] = scratch.Window.data() + w * kinds * count;
      for (std::size_t kind = 0; kind < kinds; ++kind) {
        const float* rows[Side + 3];
        for (std::size_t k = 0; k < Side - 1 + windowRows; ++k)
          rows[k] = scratch.Filtered.data() + ((top + k) * kinds + kind) * count;
        const std::size_t at = kind * count;
        if (windowRows == 4)
          FilterFourRows(rows, windows[0] + at, windows[1] + at, windows[2] + at, windows[3] + at, count);
        else if (windowRows == 2)
          FilterTwoRows(rows, windows[0] + at, windows[1] + at, count);
        else
          FilterTaps(rows, windows[0] + at, count);
      }
      for (std::size_t w = 0; w < windowRows; ++w)
        for (std::size_t j = 0; j < Roundings; ++j) {
          const float* y = windows[w] + (1 + 3 * j) * count;
          AddWindowSsim(windows[w], y, y + count, y + 2 * count,
                        ColumnSums.data() + (j * 3 + static_cast<std::size_t>(c)) * Columns + first, count);
        }
    }
  }
}

SsimSums SsimRows::Sums(std::size_t rounding) {
  MeasureBand();
  if (Measuring) Measuring->Wait();
  SsimSums sums;
  if (Columns == 0 || RowsAdded < Side) return sums;
  for (int c = 0; c < 3; ++c) {
    const double* column = ColumnSums.data() + (rounding * 3 + static_cast<std::size_t>(c)) * Columns;
    for (std::size_t i = 0; i < Columns; ++i) sums.Sum[static_cast<std::size_t>(c)] += column[i];
  }
  sums.Windows = Columns * (RowsAdded - (Side - 1));
  return sums;
}

SsimSums MeasureSsim(const PixelRows& original, const PixelRows& rounded) {
  return MeasureSsim(original, {&rounded, 1}).front();
}

std::vector<SsimSums> MeasureSsim(const PixelRows& original, std::span<const PixelRows> roundings, WorkerPool* pool) {
  for (const PixelRows& rounded : roundings) CheckResultRows(original, {rounded});
  SsimRows rows(static_cast<std::size_t>(original.Width), roundings.size(), pool);
  std::vector<const std::uint32_t*> rounded(roundings.size());
  for (int y = 0; y < original.Height; ++y) {
    for (std::size_t i = 0; i < roundings.size(); ++i) rounded[i] = roundings[i].Row(y);
    rows.Add(original.Row(y), rounded);
  }
  std::vector<SsimSums> sums;
  for (std::size_t i = 0; i < roundings.size(); ++i) sums.push_back(rows.Sums(i));
  return sums;
}
