// The words of the status line along the bottom of the window, and of the
// note on figures that no longer tell of what the window shows.
#pragma once

#include <cstdint>
#include <string>

#include "CodeTables.h"
#include "WindowState.h"

// What the rules make of one pixel of the picture, 0x00RRGGBB, at (x, y):
// "x 120 y 37 · original 201 64 12 · simple 207 63 15 · smart 198 61 14 ·
// codes 12 4 1", channels red, green, blue; without smart and codes before
// there are tables (null).
std::string PixelLine(int x, int y, std::uint32_t original, const CodeTables* tables);

// What the chart shows at a channel value: "value 120 · code 7 · level 119";
// the value alone before there are tables (null).
std::string ChartLine(int value, const CodeTables* tables);

// "300 × 200 · small.png", with the part kept of a larger picture (or the
// blocks its fit view averages) and the load's warnings; empty before any
// picture.
std::string PictureLine(const ShownPicture& picture);

// What figures that are not Here belong to: "These figures belong to the
// previous picture." and so on; empty for Here and Nowhere.
std::string FiguresBelongNote(FiguresBelong belong);
