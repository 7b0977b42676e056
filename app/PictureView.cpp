#include "PictureView.h"

#include <algorithm>

namespace {

int Within(int value, int size, int side) { return std::clamp(value, 0, std::max(0, size - side)); }

std::string Span(const char* axis, int from, int to) {
  return std::string(axis) + " " + std::to_string(from) + "–" + std::to_string(to);
}

}  // namespace

PictureView Clamped(PictureView view, int width, int height, int side) {
  view.Left = Within(view.Left, width, side);
  view.Top = Within(view.Top, height, side);
  return view;
}

PictureView Moved(PictureView view, int dx, int dy, int width, int height, int side) {
  if (view.Scale == ViewScale::Fit) return view;
  view.Left += dx;
  view.Top += dy;
  return Clamped(view, width, height, side);
}

std::string PositionLine(const PictureView& view, int shownWidth, int shownHeight, int block, int width,
                         int height) {
  // A fit view shows all of the picture; its shown size is of the means.
  const bool whole = view.Scale == ViewScale::Fit;
  const int left = whole ? 0 : view.Left, top = whole ? 0 : view.Top;
  const int right = whole ? width : left + shownWidth, bottom = whole ? height : top + shownHeight;
  std::string line = Span("x", left, right) + ", " + Span("y", top, bottom) + " of " + std::to_string(width) +
                     " × " + std::to_string(height);
  if (block > 1) line += ", each pixel the mean of " + std::to_string(block) + " × " + std::to_string(block);
  return line;
}
