// What the fuzz targets ask of every decode, whatever the file claimed. A
// broken promise aborts, so the fuzzer keeps the input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "Exceptions.h"
#include "LoadedPicture.h"
#include "PictureFile.h"
#include "PictureSide.h"

[[noreturn]] inline void Broken(const char* what, long long a, long long b) {
  std::fprintf(stderr, "%s (%lld, %lld)\n", what, a, b);
  std::abort();
}

// Decodes as "load picture" does, with a progress callback that checks its
// reports. One input in seven is cancelled at the second report, so that
// cancelling is fuzzed as well. Our own errors are the expected way out;
// anything else escaping is a fault.
inline void DecodeAndCheck(PictureKind kind, const std::uint8_t* data, std::size_t size) {
  const bool cancel = size % 7 == 0;
  long long last = -1, calls = 0;
  const ProgressCallback progress = [&](long long done, long long total) {
    if (done < 0 || done > total) Broken("progress outside 0..total", done, total);
    if (done < last) Broken("progress went back", last, done);
    last = done;
    return !(cancel && ++calls == 2);
  };
  KeptPicture corner({PictureSide, PictureSide});
  try {
    DecodePicture(kind, MemorySource(std::span(data, size)), corner, progress);
  } catch (const Exception&) {
    return;
  }
  const LoadedPicture p = corner.Take();
  if (p.FullWidth < 0 || p.FullHeight < 0) Broken("negative size", p.FullWidth, p.FullHeight);
  if (p.Width != std::min(p.FullWidth, PictureSide)) Broken("kept width", p.Width, p.FullWidth);
  if (p.Height != std::min(p.FullHeight, PictureSide)) Broken("kept height", p.Height, p.FullHeight);
  if (p.Pixels.size() != static_cast<std::size_t>(p.Width) * static_cast<std::size_t>(p.Height))
    Broken("pixel count", static_cast<long long>(p.Pixels.size()), 1LL * p.Width * p.Height);
  const auto bad = std::find_if(p.Pixels.begin(), p.Pixels.end(), [](std::uint32_t w) { return w >> 24 != 0; });
  if (bad != p.Pixels.end()) Broken("top byte set", bad - p.Pixels.begin(), *bad);
}
