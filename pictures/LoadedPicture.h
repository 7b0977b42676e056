// What a picture decoder gives: the top-left part of the picture that the
// work picture can hold, decoded whole before anything is drawn.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "PictureSide.h"
#include "PixelRows.h"
#include "RowSink.h"

// Decoders keep no pixel beyond the work picture.
inline constexpr int KeptSide = PictureSide;

struct LoadedPicture {
  int Width = 0;       // kept columns: min(picture width, KeptSide)
  int Height = 0;      // kept rows: min(picture height, KeptSide)
  int FullWidth = 0;   // the picture's own size, as its header gives it
  int FullHeight = 0;
  std::vector<std::uint32_t> Pixels;  // Width x Height words 0x00RRGGBB, top row first

  // A view for reading: the words are not to be written through it.
  PixelRows Rows() const { return {const_cast<std::uint32_t*>(Pixels.data()), Width, Width, Height}; }
};

// The sink behind the decoders' LoadedPicture forms: asks for the kept
// corner and collects its rows.
class KeptPicture final : public RowSink {
public:
  RowRegion Begin(int width, int height) override {
    Picture.FullWidth = width;
    Picture.FullHeight = height;
    Picture.Width = std::min(width, KeptSide);
    Picture.Height = std::min(height, KeptSide);
    Picture.Pixels.assign(static_cast<std::size_t>(Picture.Width) * Picture.Height, 0);
    return {Picture.Width, Picture.Height};
  }
  void Row(int y, const std::uint32_t* pixels) override {
    std::copy_n(pixels, Picture.Width, Picture.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * Picture.Width);
  }
  // Once the decode has returned without error.
  LoadedPicture Take() { return std::move(Picture); }

private:
  LoadedPicture Picture;
};

// Called now and then while a decoder works, with the share done so far as
// done of total. Returning false cancels the load: the decoder then raises
// EAbort. An empty function is never called.
using LoadProgress = std::function<bool(long long done, long long total)>;
