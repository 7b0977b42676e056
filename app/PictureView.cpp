/*
 * Computes offsets and zooms for the view of a picture by pure arithmetic: each function takes
 * views by value or const reference and returns a new one, so the caller must store the result.
 * Moves, zooms and newly centred held views end in Clamped, which takes its span from ShownSpan
 * and so allows larger offsets the higher the zoom.
 */
#include "PictureView.h"

#include <algorithm>

namespace {

// The inner max keeps the upper bound from falling below 0, which std::clamp does not allow; a
// picture smaller than the span gets offset 0.
int Within(int value, int size, int span) { return std::clamp(value, 0, std::max(0, size - span)); }

std::string Span(const char* axis, int from, int to) {
  return std::string(axis) + " " + std::to_string(from) + "–" + std::to_string(to);
}

// Whether [from, from + span) lies inside [heldFrom, heldFrom + side), the
// part of the picture past its edge left out.
bool Inside(int from, int span, int size, int heldFrom, int side) {
  return from >= heldFrom && std::min(from + span, size) <= heldFrom + side;
}

}  // namespace

int ShownSpan(const PictureView& view, int side) { return view.Scale == ViewScale::Fit ? side : side / view.Zoom; }

PictureView Clamped(PictureView view, int width, int height, int side) {
  const int span = ShownSpan(view, side);
  view.Left = Within(view.Left, width, span);
  view.Top = Within(view.Top, height, span);
  return view;
}

PictureView Moved(PictureView view, int dx, int dy, int width, int height, int side) {
  if (view.Scale == ViewScale::Fit) return view;
  view.Left += dx;
  view.Top += dy;
  return Clamped(view, width, height, side);
}

PictureView ZoomedAround(const PictureView& view, int zoom, int x, int y, int block, int width, int height,
                         int side) {
  const bool fit = view.Scale == ViewScale::Fit;
  // From Left 200 at 1:1, x 100 is pixel 300; at zoom 8 the new Left is 300 - 100 / 8 = 288, and
  // 288 + 12 is 300 again.
  const int pictureX = fit ? x * block : view.Left + x / view.Zoom;
  const int pictureY = fit ? y * block : view.Top + y / view.Zoom;
  return Clamped({ViewScale::Full, pictureX - x / zoom, pictureY - y / zoom, zoom}, width, height, side);
}

PictureView HeldFor(const PictureView& view, const PictureView& held, int width, int height, int side) {
  if (view.Scale == ViewScale::Fit || view.Zoom == 1) return {view.Scale, view.Left, view.Top, 1};
  // A zoomed view shows a sliver of one more pixel at its right and bottom.
  const int span = ShownSpan(view, side) + 1;
  // A held fit view is refused, since its offset is only a remembered one.
  if (held.Scale == ViewScale::Full && Inside(view.Left, span, width, held.Left, side) &&
      Inside(view.Top, span, height, held.Top, side))
    return held;
  // With side 513, zoom 8 and Left 300, span is 65 and the held Left 300 + 32 - 256 = 76, leaving
  // room on both sides for moves before the next recentring.
  const PictureView centred{ViewScale::Full, view.Left + span / 2 - side / 2, view.Top + span / 2 - side / 2, 1};
  return Clamped(centred, width, height, side);
}

std::string PositionLine(const PictureView& view, int shownWidth, int shownHeight, int block, int width,
                         int height) {
  // A fit view shows all of the picture; its shown size is of the means.
  const bool whole = view.Scale == ViewScale::Fit;
  // A fit view may still carry the offset of the last full-size view, which must not be printed.
  const int left = whole ? 0 : view.Left, top = whole ? 0 : view.Top;
  const int right = whole ? width : left + shownWidth, bottom = whole ? height : top + shownHeight;
  std::string line = Span("x", left, right) + ", " + Span("y", top, bottom) + " of " + std::to_string(width) +
                     " × " + std::to_string(height);
  if (block > 1) line += ", each pixel the mean of " + std::to_string(block) + " × " + std::to_string(block);
  if (!whole && view.Zoom > 1) line += " at " + std::to_string(view.Zoom) + ":1";
  return line;
}
