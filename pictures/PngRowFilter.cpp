/*
 * Picks a filter for each PNG row and returns the filter byte followed by the filtered bytes. Rows
 * of few levels are copied as they are; for others all five filters are tried and the smallest sum
 * of magnitudes wins. The unfiltered row is then kept as the prediction for the next, so rows must
 * come in order, top first.
 */
#include "PngRowFilter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

namespace {

constexpr int MostLevels = 16;

// Whether no channel of the row takes more than sixteen values.
bool FewLevels(std::span<const std::uint8_t> row, std::size_t channels) {
  // One bit for each byte value, in four words a channel, for at most three channels: value 200
  // sets bit 8 of word 3.
  std::array<std::array<std::uint64_t, 4>, 3> seen{};
  for (std::size_t i = 0; i < row.size(); i += channels)
    for (std::size_t c = 0; c < channels; ++c) seen[c][row[i + c] >> 6] |= std::uint64_t{1} << (row[i + c] & 63);
  return std::all_of(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(channels), [](const std::array<std::uint64_t, 4>& bits) {
    int levels = 0;
    for (const std::uint64_t word : bits) levels += std::popcount(word);
    return levels <= MostLevels;
  });
}

std::uint8_t Paeth(int left, int above, int aboveLeft) {
  // Worked in int, as the guess can leave 0 to 255. Ties go to left, then above, as a PNG reader
  // decides them: 16, 7 and 10 guess 13, equally far from left and aboveLeft, and give 16.
  const int guess = left + above - aboveLeft;
  const int toLeft = std::abs(guess - left), toAbove = std::abs(guess - above), toAboveLeft = std::abs(guess - aboveLeft);
  if (toLeft <= toAbove && toLeft <= toAboveLeft) return static_cast<std::uint8_t>(left);
  return static_cast<std::uint8_t>(toAbove <= toAboveLeft ? above : aboveLeft);
}

// The bytes read as signed, their absolute values summed.
std::uint64_t SumOfMagnitudes(std::span<const std::uint8_t> bytes) {
  std::uint64_t sum = 0;
  // 250 stands for -6 and adds 6; 128 adds 128.
  for (const std::uint8_t b : bytes) sum += b < 128 ? b : 256u - b;
  return sum;
}

}  // namespace

PngRowFilter::PngRowFilter(std::size_t rowBytes, std::size_t channels)
    : Channels(channels), Above(rowBytes), Chosen(rowBytes + 1), Trial(rowBytes + 1) {}

std::span<const std::uint8_t> PngRowFilter::Filter(std::span<const std::uint8_t> rgb) {
  if (FewLevels(rgb, Channels)) {
    Chosen[0] = static_cast<std::uint8_t>(PngFilter::None);
    std::copy(rgb.begin(), rgb.end(), Chosen.begin() + 1);
  } else {
    std::uint64_t least = UINT64_MAX;
    for (const PngFilter filter : {PngFilter::None, PngFilter::Sub, PngFilter::Up, PngFilter::Average, PngFilter::Paeth}) {
      Trial[0] = static_cast<std::uint8_t>(filter);
      Apply(filter, rgb, Trial.data() + 1);
      const std::uint64_t sum = SumOfMagnitudes(std::span(Trial).subspan(1));
      // Strictly less, so a tie keeps the earlier filter. The swap saves a copy, and the next
      // trial overwrites the loser.
      if (sum < least) {
        least = sum;
        std::swap(Chosen, Trial);
      }
    }
  }
  // Only after Apply has read the previous row, and on the unfiltered path too, since the next row
  // may need it.
  std::copy(rgb.begin(), rgb.end(), Above.begin());
  return Chosen;
}

void PngRowFilter::Apply(PngFilter filter, std::span<const std::uint8_t> row, std::uint8_t* out) const {
  const std::uint8_t* x = row.data();
  const std::uint8_t* b = Above.data();
  const std::size_t n = row.size();
  const std::size_t first = std::min(Channels, n);  // the first pixel has nothing on its left
  switch (filter) {
    case PngFilter::None:
      std::copy(x, x + n, out);
      break;
    case PngFilter::Sub:
      std::copy(x, x + first, out);
      // Differences wrap modulo 256: 5 after 10 gives 251.
      for (std::size_t i = first; i < n; ++i) out[i] = static_cast<std::uint8_t>(x[i] - x[i - Channels]);
      break;
    case PngFilter::Up:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(x[i] - b[i]);
      break;
    case PngFilter::Average:
      for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(x[i] - b[i] / 2);
      // The sum is an int, so 255 and 254 average to 254 without wrapping.
      for (std::size_t i = first; i < n; ++i) out[i] = static_cast<std::uint8_t>(x[i] - (x[i - Channels] + b[i]) / 2);
      break;
    case PngFilter::Paeth:
      // With zeros on the left, Paeth's prediction is the byte above.
      for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(x[i] - b[i]);
      for (std::size_t i = first; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(x[i] - Paeth(x[i - Channels], b[i], b[i - Channels]));
      break;
  }
}
