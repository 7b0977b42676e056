#include "CodeChart.h"

#include <cstdint>
#include <limits>

#include "CodeTables.h"
#include "Exceptions.h"
#include "PictureSide.h"
#include "SysUtils.h"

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

}  // namespace

void DrawCodeChart(TCanvas& canvas, const CodeTables& tables, ChartCurve curve) {
  DrawBackground(canvas);
  DrawBars(canvas, tables.SwitchPoints);
  DrawGrid(canvas);
  if (curve == ChartCurve::Drawn) DrawCurve(canvas, tables.Curve);
  DrawLabels(canvas);
}
