// What a picture decoder gives: the top-left part of the picture that the
// work picture can hold, decoded whole before anything is drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "PictureSide.h"
#include "PixelRows.h"

// Decoders keep no pixel beyond the work picture.
inline constexpr int KeptSide = PictureSide;

struct LoadedPicture {
  int Width = 0;       // kept columns: min(picture width, KeptSide)
  int Height = 0;      // kept rows: min(picture height, KeptSide)
  int FullWidth = 0;   // the picture's own size, as its header gives it
  int FullHeight = 0;
  std::vector<std::uint32_t> Pixels;  // Width x Height words 0x00RRGGBB, top row first

  TPixelRows Rows() const { return {Pixels.data(), Width, Width, Height}; }
};

// Called now and then while a decoder works, with the share done so far as
// done of total. Returning false cancels the load: the decoder then raises
// EAbort. An empty function is never called.
using LoadProgress = std::function<bool(long long done, long long total)>;
