// The chart of the code table: a bar for the code of every channel value, a
// grid, the code curve and the labels of both axes.
#pragma once

#include "Controls.h"
#include "Graphics.h"

// Two colours by the lowest bit of a code: even codes, odd codes.
inline constexpr TColor ChartColors[2] = {0x0000E0FF, 0x0000B0FF};

// Puts the "code table" button down and draws the chart over the whole
// 513 x 513 area from SwitchPoints (through CodeOf) and the curve
// coefficients, as they stand.
void DrawCodeChart(TSpeedButton& codeTableButton, TPaintBox& area);
