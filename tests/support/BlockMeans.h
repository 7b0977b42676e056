// The plain reference for a fit view: each block's mean worked out pixel by
// pixel from the picture it is of.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "LoadedPicture.h"

// The pixel at (x, y), 0x00RRGGBB.
using PixelSource = std::function<std::uint32_t(int x, int y)>;

// Shown pixel (bx, by) is the rounded mean, half up, of the pixels of the
// width x height picture with x / step == bx and y / step == by.
inline testing::AssertionResult ShowsBlockMeans(const LoadedPicture& shown, int width, int height, int step,
                                                const PixelSource& at) {
  const int shownWidth = (width + step - 1) / step, shownHeight = (height + step - 1) / step;
  if (shown.Width != shownWidth || shown.Height != shownHeight ||
      shown.Pixels.size() != static_cast<std::size_t>(shownWidth) * shownHeight)
    return testing::AssertionFailure() << "shown " << shown.Width << "x" << shown.Height << ", expected " << shownWidth
                                       << "x" << shownHeight;
  for (int by = 0; by < shownHeight; ++by)
    for (int bx = 0; bx < shownWidth; ++bx) {
      double sum[3] = {};
      int count = 0;
      for (int y = by * step; y < std::min(height, (by + 1) * step); ++y)
        for (int x = bx * step; x < std::min(width, (bx + 1) * step); ++x, ++count)
          for (int c = 0; c < 3; ++c) sum[c] += at(x, y) >> (16 - 8 * c) & 0xFF;
      std::uint32_t expected = 0;
      for (int c = 0; c < 3; ++c) expected = expected << 8 | static_cast<std::uint32_t>(sum[c] / count + 0.5);
      const std::uint32_t got = shown.Pixels[static_cast<std::size_t>(by) * shownWidth + bx];
      if (got != expected)
        return testing::AssertionFailure() << "shown pixel (" << bx << ", " << by << ") is " << std::hex << got
                                           << ", the block's mean " << expected;
    }
  return testing::AssertionSuccess();
}
