// Which part of a loaded picture the window shows, and how: at full size
// from an offset ("1:1"), magnified from an offset (2:1 to 16:1), or the
// whole picture as block means ("fit"). Plain values and arithmetic, so that
// the window and its tests agree on every clamp and every word of the
// position line.
#pragma once

#include <string>

enum class ViewScale { Full, Fit };

struct PictureView {
  ViewScale Scale = ViewScale::Full;
  // The top-left pixel shown, in the picture; kept while "fit" is down, so
  // that "1:1" goes back where it was.
  int Left = 0, Top = 0;
  // At full size, the side of the square each picture pixel becomes: 1 at
  // 1:1, up to 16 at 16:1.
  int Zoom = 1;

  bool operator==(const PictureView&) const = default;
};

// The zoom steps past 1:1, in the order the window offers them.
inline constexpr int ZoomSteps[] = {2, 4, 8, 16};

// How many whole picture pixels a full-size view shows across an area of
// this side: the side itself at 1:1, 64 of 513 at 8:1.
int ShownSpan(const PictureView& view, int side);

// The offset cut so that the view stays inside a picture of this size: at
// most the picture's size less what the view shows of it, and never below 0.
PictureView Clamped(PictureView view, int width, int height, int side);

// A hand tool's or a key's move of a full-size view by (dx, dy) picture
// pixels, clamped; a fit view does not move.
PictureView Moved(PictureView view, int dx, int dy, int width, int height, int side);

// The full-size view at another zoom that keeps the picture pixel under the
// area's point (x, y) under it, clamped. A fit view's pixel there is the
// corner of its block.
PictureView ZoomedAround(const PictureView& view, int zoom, int x, int y, int block, int width, int height,
                         int side);

// The 1:1 view whose pixels the work pictures hold for a view: the view
// itself, except that a zoomed view is cut from the held one while it lies
// inside, and else from a view centred on it.
PictureView HeldFor(const PictureView& view, const PictureView& held, int width, int height, int side);

// Where the view lies, for the line under the left area, ends exclusive as
// the offset plus the shown size: "x 200–713, y 100–613 of 1100 × 700";
// a fit view that reduces adds ", each pixel the mean of 3 × 3", a zoomed
// one " at 8:1". shownWidth and shownHeight are the whole picture pixels
// the area shows; block is the fit view's s (1 at full size).
std::string PositionLine(const PictureView& view, int shownWidth, int shownHeight, int block, int width,
                         int height);
