/*
 * Checks that rows of 32-bit pixels stay within set sizes and addresses, and enlarges pictures by
 * whole-number zooms. The checks read no pixels and throw on failure; the enlargement calls
 * neither, but clips to its target.
 */
#include "PixelRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Exceptions.h"

void CheckLoopRows(const PixelRows& rows) {
  if (rows.Height < 1 || rows.Height > 65536 || rows.Width < 1 || rows.Width > 65536) throw ERangeError();
  const std::uint64_t stride = rows.Stride < 0 ? std::uint64_t(-rows.Stride) : std::uint64_t(rows.Stride);
  const std::uint64_t span = std::uint64_t(rows.Height - 1) * stride * 4;
  const auto top = reinterpret_cast<std::uintptr_t>(rows.Top);
  // With a negative stride later rows lie below Top, so the span must not exceed Top's own
  // address.
  if (span > INT32_MAX || (rows.Stride < 0 ? span > top : span > UINTPTR_MAX - top)) throw EIntOverflow();
}

void CheckResultRows(const PixelRows& source, std::initializer_list<PixelRows> results) {
  CheckLoopRows(source);
  for (const PixelRows& result : results) {
    if (result.Width < source.Width || result.Height < source.Height) throw ERangeError();
    // A larger result passes: only the part the source's size covers is checked, at the result's
    // own stride.
    CheckLoopRows({result.Top, result.Stride, source.Width, source.Height});
  }
}

void MagnifyRows(const PixelRows& from, int zoom, const PixelRows& to, std::uint32_t setBits) {
  if (from.Empty() || to.Empty() || zoom < 1) return;
  // The product is taken in 64 bits, since it may exceed an int before the cut.
  const int width = static_cast<int>(std::min<long long>(to.Width, static_cast<long long>(from.Width) * zoom));
  const int height = static_cast<int>(std::min<long long>(to.Height, static_cast<long long>(from.Height) * zoom));
  const auto bytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
  for (int y = 0; y < height; y += zoom) {
    // The first row of a square is spread out; the rest of it are copies.
    const std::uint32_t* source = from.Row(y / zoom);
    std::uint32_t* first = to.Row(y);
    for (int x = 0, column = 0; x < width; ++column) {
      const std::uint32_t word = (source[column] & 0x00FFFFFFu) | setBits;
      // The last square may be cut: at zoom 4 and width 513, column 128 sets only x = 512.
      for (const int end = std::min(width, x + zoom); x < end; ++x) first[x] = word;
    }
    for (int copy = y + 1; copy < std::min(height, y + zoom); ++copy) std::memcpy(to.Row(copy), first, bytes);
  }
}
