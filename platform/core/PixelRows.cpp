#include "PixelRows.h"

#include <cstdint>

#include "Exceptions.h"

void CheckLoopRows(const PixelRows& rows) {
  if (rows.Height < 1 || rows.Height > 65536 || rows.Width < 1 || rows.Width > 65536) throw ERangeError();
  const std::uint64_t stride = rows.Stride < 0 ? std::uint64_t(-rows.Stride) : std::uint64_t(rows.Stride);
  const std::uint64_t span = std::uint64_t(rows.Height - 1) * stride * 4;
  const auto top = reinterpret_cast<std::uintptr_t>(rows.Top);
  if (span > INT32_MAX || (rows.Stride < 0 ? span > top : span > UINTPTR_MAX - top)) throw EIntOverflow();
}

void CheckResultRows(const PixelRows& source, std::initializer_list<PixelRows> results) {
  CheckLoopRows(source);
  for (const PixelRows& result : results) {
    if (result.Width < source.Width || result.Height < source.Height) throw ERangeError();
    CheckLoopRows({result.Top, result.Stride, source.Width, source.Height});
  }
}
