// The chart of the code table: a bar for the code of every channel value, a
// grid, the code curve and the labels of both axes.
#pragma once

#include "CodeTables.h"
#include "Graphics.h"

// Two colours by the lowest bit of a code: even codes, odd codes.
inline constexpr TColor ChartColors[2] = {0x0000E0FF, 0x0000B0FF};

// Whether the tables' curve is drawn: tables fitted to a picture have none.
enum class ChartCurve { Drawn, None };

// Draws the chart over the canvas's top-left 513 x 513 pixels: bars from the
// switching points (through CodeOf), the curve from the coefficients.
void DrawCodeChart(TCanvas& canvas, const CodeTables& tables, ChartCurve curve = ChartCurve::Drawn);
