#include "CodeChart.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "CodeTables.h"
#include "Exceptions.h"
#include "Extended.h"
#include "PictureSide.h"
#include "SysUtils.h"
#include "ValueRounding.h"

namespace {

constexpr int Side = PictureSide;  // the square drawing area
constexpr int Baseline = 512;  // the row of code 0
constexpr int CodeStep = 32;   // pixels per code
constexpr TColor GridColor = 0x00FFE0E0;

int RowOfCode(int code) { return Baseline - CodeStep * code; }

void DrawBackground(TCanvas& canvas) {
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = clWhite;
  canvas.FillRect(Rect(0, 0, Side, Side));
}

// Two columns per channel value, each as high as the value's code.
void DrawBars(TCanvas& canvas, const CodeTable& switchPoints) {
  for (int x = 0; x < 512; ++x) {
    const int code = CodeOf(switchPoints, static_cast<std::uint8_t>(x / 2));
    canvas.Pen.Color = ChartColors[code & 1];
    canvas.MoveTo(x, Baseline);
    canvas.LineTo(x, RowOfCode(code));
  }
}

// A line for every code, and one every 20 columns, blue where the column is
// a multiple of 100 (the channel values 0, 50, ..., 250).
void DrawGrid(TCanvas& canvas) {
  canvas.Pen.Width = 1;
  canvas.Pen.Color = GridColor;
  for (int y = 0; y < Side; y += CodeStep) {
    canvas.MoveTo(0, y);
    canvas.LineTo(Side, y);
  }
  for (int x = 0; x < Side; x += 20) {
    canvas.Pen.Color = x % 100 == 0 ? clBlue : GridColor;
    canvas.MoveTo(x, 0);
    canvas.LineTo(x, Side);
  }
}

// The column of the curve at a code: 2 f(i), computed as the switching
// points are, truncated, then narrowed with a range check.
int CurveColumn(const CodeCurve& curve, int code) {
  const auto column = static_cast<std::int64_t>(2 * CurveValue<Extended>(curve, code));
  if (column < std::numeric_limits<std::int32_t>::min() ||
      column > std::numeric_limits<std::int32_t>::max())
    throw ERangeError();
  return static_cast<int>(column);
}

// From the foot of code 0 through the corner of every code from 1 to 15.
void DrawCurve(TCanvas& canvas, const CodeCurve& curve) {
  canvas.Pen.Color = clBlack;
  canvas.MoveTo(0, Baseline);
  for (int code = 1; code < CodeCount; ++code) canvas.LineTo(CurveColumn(curve, code), RowOfCode(code));
}

void DrawLabels(TCanvas& canvas) {
  canvas.Brush.Style = bsClear;
  canvas.Font.Name = "arial";
  canvas.Font.Height = 16;
  canvas.Font.Color = clBlack;
  for (int code = 0; code < CodeCount; ++code)
    canvas.TextOut(5, RowOfCode(code) - 16, IntToStr(code));
  for (int k = 1; k <= 4; ++k) canvas.TextOut(100 * k + 5, 490, IntToStr(50 * k));
}

// Two columns per channel value from the baseline, as the bars are.
void DrawValues(TCanvas& canvas, const ChannelCounts& values) {
  const std::uint64_t tallest = *std::max_element(values.begin(), values.end());
  canvas.Pen.Color = ValuesColor;
  for (int x = 0; x < 512; ++x) {
    canvas.MoveTo(x, Baseline);
    canvas.LineTo(x, Baseline - ValuesHeight(values[static_cast<std::size_t>(x / 2)], tallest));
  }
}

// Right-aligned at the chart's edge, at the height of the code's label.
void DrawShares(TCanvas& canvas, const CodeTables& tables, const ChannelCounts& values) {
  const std::array<std::uint64_t, CodeCount> taken = ValuesOfCodes(tables, values);
  std::uint64_t total = 0;
  for (const std::uint64_t count : taken) total += count;
  if (total == 0) return;
  canvas.Brush.Style = bsClear;
  canvas.Font.Color = SharesColor;
  for (int code = 0; code < CodeCount; ++code) {
    const std::string text = ShareText(taken[static_cast<std::size_t>(code)], total);
    canvas.TextOut(Side - 5 - canvas.TextWidth(text), RowOfCode(code) - 16, text);
  }
}

}  // namespace

std::array<std::uint64_t, CodeCount> ValuesOfCodes(const CodeTables& tables, const ChannelCounts& values) {
  std::array<std::uint64_t, CodeCount> taken{};
  for (int value = 0; value < 256; ++value)
    taken[SmartCode(tables, static_cast<std::uint8_t>(value))] += values[static_cast<std::size_t>(value)];
  return taken;
}

int ValuesHeight(std::uint64_t count, std::uint64_t tallest) {
  if (count == 0) return 0;
  return static_cast<int>(std::max<std::uint64_t>(1, count * Baseline / tallest));
}

std::string ShareText(std::uint64_t count, std::uint64_t total) {
  if (count == 0) return "0%";
  if (count == total) return "100%";
  const double percent = 100.0 * static_cast<double>(count) / static_cast<double>(total);
  if (percent < 0.05) return "<0.1%";
  if (percent >= 99.95) return ">99.9%";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", percent);
  return text;
}

void DrawCodeChart(TCanvas& canvas, const CodeTables& tables, ChartCurve curve, const ChannelCounts* values) {
  DrawBackground(canvas);
  if (values) DrawValues(canvas, *values);
  DrawBars(canvas, tables.SwitchPoints);
  DrawGrid(canvas);
  if (curve == ChartCurve::Drawn) DrawCurve(canvas, tables.Curve);
  DrawLabels(canvas);
  if (values) DrawShares(canvas, tables, *values);
}
