// Which part of a loaded picture the window shows, and how: at full size
// from an offset ("1:1"), or the whole picture as block means ("fit").
// Plain values and arithmetic, so that the window and its tests agree on
// every clamp and every word of the position line.
#pragma once

#include <string>

enum class ViewScale { Full, Fit };

struct PictureView {
  ViewScale Scale = ViewScale::Full;
  // The 1:1 view's top-left pixel in the picture; kept while "fit" is down,
  // so that "1:1" goes back where it was.
  int Left = 0, Top = 0;

  bool operator==(const PictureView&) const = default;
};

// The offset cut so that the view stays inside a picture of this size: at
// most the picture's size less the area's side, and never below 0.
PictureView Clamped(PictureView view, int width, int height, int side);

// A hand tool's or a key's move of the 1:1 view by (dx, dy) picture pixels,
// clamped; a fit view does not move.
PictureView Moved(PictureView view, int dx, int dy, int width, int height, int side);

// Where the view lies, for the line under the left area, ends exclusive as
// the offset plus the shown size: "x 200–713, y 100–613 of 1100 × 700";
// a fit view that reduces adds ", each pixel the mean of 3 × 3".
// shownWidth and shownHeight are what the area shows of the picture; block
// is the fit view's s (1 at 1:1).
std::string PositionLine(const PictureView& view, int shownWidth, int shownHeight, int block, int width,
                         int height);
