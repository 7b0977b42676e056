/*
 * Tallies pixel words into a 256-entry table per channel; a counter fills two partial tallies row
 * by row and adds them when read.
 */
#include "Histogram.h"

#include <numeric>

Histogram ChannelHistograms::Pooled() const {
  Histogram pooled{};
  for (const Histogram& channel : Channel)
    for (unsigned v = 0; v < 256; ++v) pooled[v] += channel[v];
  return pooled;
}

// Each counted pixel raises one entry in every channel, so channel 0 alone gives the number.
std::uint64_t ChannelHistograms::Pixels() const {
  return std::accumulate(Channel[0].begin(), Channel[0].end(), std::uint64_t{0});
}

ChannelHistograms& ChannelHistograms::operator+=(const ChannelHistograms& other) {
  for (int c = 0; c < 3; ++c)
    for (unsigned v = 0; v < 256; ++v) Channel[c][v] += other.Channel[c][v];
  return *this;
}

namespace {

// The top byte is ignored: 0xFF102030 raises entry 16 of channel 0, 32 of channel 1 and 48 of
// channel 2.
void Count(std::array<Histogram, 3>& channel, std::uint32_t word) {
  ++channel[0][(word >> 16) & 255u];
  ++channel[1][(word >> 8) & 255u];
  ++channel[2][word & 255u];
}

}  // namespace

void ChannelCounter::Count(const std::uint32_t* row, std::size_t width) {
  // Neighbouring pixels often share a value; counting even and odd columns
  // in separate tables keeps one increment from waiting on the one before.
  std::size_t x = 0;
  for (; x + 1 < width; x += 2) {
    ::Count(Even.Channel, row[x]);
    ::Count(Odd.Channel, row[x + 1]);
  }
  // An odd width leaves one pixel: width 5 pairs columns 0 to 3, then counts column 4.
  if (x < width) ::Count(Even.Channel, row[x]);
}

ChannelHistograms ChannelCounter::Counts() const {
  ChannelHistograms counts = Even;
  counts += Odd;
  return counts;
}

ChannelHistograms CountChannels(const PixelRows& rows) {
  CheckLoopRows(rows);
  ChannelCounter counter;
  for (int y = 0; y < rows.Height; ++y) counter.Count(rows.Row(y), static_cast<std::size_t>(rows.Width));
  return counter.Counts();
}
