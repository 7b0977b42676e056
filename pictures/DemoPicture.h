// The built-in test pattern that "demo picture" writes.
#pragma once

#include "PixelRows.h"

// Writes every pixel of a work picture, rows from the top and
// columns from the left, as whole 0x00RRGGBB words. Four 256 x 256 blocks
// chosen by bit 8 of the column and of the row (so row and column 512 count
// as top and left): red by row; red by row with green by column; red by row
// with green by column + 7; grey (x + y). Channels are taken modulo 256.
void FillDemoPicture(const PixelRows& picture);
