// JPEG files made in memory with libjpeg's compressor.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// How to compress; the defaults are libjpeg's for a colour picture.
struct JpegSettings {
  int Width;
  int Height;
  int Components = 3;  // 1 grey, 3 YCbCr (from RGB), 4 YCCK (from CMYK)
  int Quality = 75;
  int H = 2, V = 2;    // sampling of the first component
  int KH = 2, KV = 2;  // sampling of the last component of YCCK
  bool Progressive = false;
  bool Arithmetic = false;
  int RestartRows = 0;
};

// Fills the samples of row y, Width x Components of them, interleaved.
using JpegRowSource = std::function<void(int y, std::span<std::uint8_t> row)>;

// A bad setting is a bug in the caller: libjpeg's error handler exits.
std::vector<std::uint8_t> EncodeJpeg(const JpegSettings& settings, const JpegRowSource& rowSource);

// A greyscale, arithmetic-coded file of any size up to 65535 x 65535 that a
// compressor would take too long to make: every pixel 128 but the last 8 x 8
// block, 130. The data are a few kilobytes however large the picture, and
// they run to the last block.
std::vector<std::uint8_t> FlatArithmeticJpeg(int width, int height);
