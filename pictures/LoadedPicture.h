// A region of a picture collected whole: what the window draws once the
// whole file has been read without error.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "PixelRows.h"
#include "RowSink.h"

struct LoadedPicture {
  int Width = 0;       // the region's columns: at most the picture's width
  int Height = 0;      // the region's rows: at most the picture's height
  int FullWidth = 0;   // the picture's own size, as its header gives it
  int FullHeight = 0;
  std::vector<std::uint32_t> Pixels;  // Width x Height words 0x00RRGGBB, top row first
  std::vector<std::string> Warnings;  // what the decoder warned of, each once

  // A view for reading: the words are not to be written through it.
  PixelRows Rows() const { return {const_cast<std::uint32_t*>(Pixels.data()), Width, Width, Height}; }
};

// A sink that asks for the region it is made with and collects its rows.
class KeptPicture final : public RowSink {
public:
  explicit KeptPicture(RowRegion wanted) : Wanted(wanted) {}

  RowRegion Begin(int width, int height) override {
    const RowRegion region = ClampedRegion(Wanted, width, height);
    Picture.FullWidth = width;
    Picture.FullHeight = height;
    Picture.Width = region.Width;
    Picture.Height = region.Height;
    Picture.Pixels.assign(static_cast<std::size_t>(Picture.Width) * Picture.Height, 0);
    return region;
  }
  void Row(int y, const std::uint32_t* pixels) override {
    std::copy_n(pixels, Picture.Width, Picture.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * Picture.Width);
  }
  void Warning(const std::string& message) override { Picture.Warnings.push_back(message); }
  // Once the decode has returned without error.
  LoadedPicture Take() { return std::move(Picture); }

private:
  RowRegion Wanted;
  LoadedPicture Picture;
};
