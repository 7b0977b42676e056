// The chart of the code table: a bar for the code of every channel value, a
// grid, the code curve and the labels of both axes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "CodeTables.h"
#include "Graphics.h"

// Two colours by the lowest bit of a code: even codes, odd codes.
inline constexpr TColor ChartColors[2] = {0x0000E0FF, 0x0000B0FF};

// Whether the tables' curve is drawn: tables fitted to a picture have none.
enum class ChartCurve { Drawn, None };

// How many of a picture's channel values take each value 0 to 255.
using ChannelCounts = std::array<std::uint64_t, 256>;

// The overlays of a picture's values, in colours the chart has nowhere else:
// their histogram behind the bars, and each code's share of them.
inline constexpr TColor ValuesColor = 0x00D0D0D0, SharesColor = 0x00606060;

// Draws the chart over the canvas's top-left 513 x 513 pixels: bars from the
// switching points (through CodeOf), the curve from the coefficients. With
// a picture's values, their histogram lies behind the bars, each value's
// two columns as high as its count against the tallest (512 rows for the
// tallest, at least a row for any), and each code's share of them stands at
// the right end of its row.
void DrawCodeChart(TCanvas& canvas, const CodeTables& tables, ChartCurve curve = ChartCurve::Drawn,
                   const ChannelCounts* values = nullptr);

// The rows of the histogram's columns for a value counted so often, the
// tallest count given.
int ValuesHeight(std::uint64_t count, std::uint64_t tallest);

// How many of the values take each code under the tables' lookup, its
// floor included.
std::array<std::uint64_t, CodeCount> ValuesOfCodes(const CodeTables& tables, const ChannelCounts& values);

// A code's share of the values, as its row shows it: "12.3%", "0%" for none,
// "<0.1%" and ">99.9%" short of none and all, "100%" for all.
std::string ShareText(std::uint64_t count, std::uint64_t total);
