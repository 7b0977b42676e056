// A sink that asks for a region and keeps what it is handed, checking the
// order of the calls as it goes; and the check that it was handed every row
// of that region with the pixels expected.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RowSink.h"

struct RowRecorder final : RowSink {
  explicit RowRecorder(RowRegion asked) : Asked(asked) {}

  RowRegion Begin(int width, int height) override {
    if (Begins++ > 0) Faults += "Begin called again; ";
    FullWidth = width;
    FullHeight = height;
    // Cut to the picture: what the decoder is to hand over.
    const int left = std::min(Asked.Left, width), top = std::min(Asked.Top, height);
    Region = {std::min(Asked.Width, width - left), std::min(Asked.Height, height - top), left, top};
    return Asked;
  }
  void Row(int y, const std::uint32_t* pixels) override {
    if (y != Rows) Faults += "row " + std::to_string(y) + " where " + std::to_string(Rows) + " was due; ";
    ++Rows;
    Pixels.insert(Pixels.end(), pixels, pixels + Region.Width);
  }

  RowRegion Asked;
  int Begins = 0, FullWidth = 0, FullHeight = 0, Rows = 0;
  RowRegion Region;
  std::vector<std::uint32_t> Pixels;  // Region.Width x Rows
  std::string Faults;
};

// Asks for everything.
inline constexpr RowRegion WholePicture = {1 << 30, 1 << 30};

// The pixel at (x, y) of the whole picture, 0x00RRGGBB.
using PixelAt = std::function<std::uint32_t(int x, int y)>;

// The sink was begun once with the picture's size and then handed every row
// of the region it asked for, in order, each pixel as `expected` has it at
// its place in the picture.
inline testing::AssertionResult HandedTheRegion(const RowRecorder& sink, int fullWidth, int fullHeight,
                                                const PixelAt& expected) {
  if (!sink.Faults.empty()) return testing::AssertionFailure() << sink.Faults;
  if (sink.Begins != 1) return testing::AssertionFailure() << "begun " << sink.Begins << " times";
  if (sink.FullWidth != fullWidth || sink.FullHeight != fullHeight)
    return testing::AssertionFailure() << "size " << sink.FullWidth << "x" << sink.FullHeight << ", expected "
                                       << fullWidth << "x" << fullHeight;
  if (sink.Rows != sink.Region.Height)
    return testing::AssertionFailure() << sink.Rows << " rows of " << sink.Region.Height;
  for (int y = 0; y < sink.Region.Height; ++y)
    for (int x = 0; x < sink.Region.Width; ++x) {
      const std::uint32_t got = sink.Pixels[static_cast<std::size_t>(y) * sink.Region.Width + x];
      const int pictureX = sink.Region.Left + x, pictureY = sink.Region.Top + y;
      if (got != expected(pictureX, pictureY))
        return testing::AssertionFailure() << "pixel (" << pictureX << ", " << pictureY << ") is " << std::hex << got
                                           << ", expected " << expected(pictureX, pictureY);
    }
  return testing::AssertionSuccess();
}
