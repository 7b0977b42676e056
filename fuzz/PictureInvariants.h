// What every decoded picture must satisfy, whatever the file claimed. A
// picture that breaks it aborts, so the fuzzer keeps the input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "LoadedPicture.h"

inline void CheckPicture(const LoadedPicture& p) {
  const bool sizes = p.FullWidth >= 0 && p.FullHeight >= 0 && p.Width == std::min(p.FullWidth, KeptSide) &&
                     p.Height == std::min(p.FullHeight, KeptSide) &&
                     p.Pixels.size() == static_cast<std::size_t>(p.Width) * static_cast<std::size_t>(p.Height);
  const bool words = std::none_of(p.Pixels.begin(), p.Pixels.end(), [](std::uint32_t w) { return w >> 24 != 0; });
  if (sizes && words) return;
  std::fprintf(stderr, "bad picture: %dx%d of %dx%d, %zu pixels%s\n", p.Width, p.Height, p.FullWidth,
               p.FullHeight, p.Pixels.size(), words ? "" : ", top byte set");
  std::abort();
}
