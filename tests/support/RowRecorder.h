// A sink that asks for a region and keeps what it is handed, checking the
// order of the calls as it goes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "RowSink.h"

struct RowRecorder final : RowSink {
  explicit RowRecorder(RowRegion asked) : Asked(asked) {}

  RowRegion Begin(int width, int height) override {
    if (Begins++ > 0) Faults += "Begin called again; ";
    FullWidth = width;
    FullHeight = height;
    Region = {std::min(Asked.Width, width), std::min(Asked.Height, height)};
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
