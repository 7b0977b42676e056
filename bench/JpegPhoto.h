// The benches' photograph: a 6000 x 4000 picture with the look of a photo,
// as a JPEG, and libjpeg-turbo's plain full decode of such a file, the
// reference that loading and the command line are set against.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include <jpeglib.h>

#include "JpegBuilder.h"

using Bytes = std::vector<std::uint8_t>;

inline constexpr int PhotoWidth = 6000, PhotoHeight = 4000;

// Photo-like content: smooth gradients and broad shading, a few discs with
// hard edges, woven texture in some areas and a little fine grain
// everywhere. Neither flat (too cheap to code) nor noise (all entropy).
class Photo {
public:
  Photo(int width, int height) : Width(width) {
    for (int c = 0; c < 3; ++c) {
      Columns[c].resize(width);
      Rows[c].resize(height);
      for (int x = 0; x < width; ++x)
        Columns[c][x] =
            static_cast<float>(60 * std::sin(x * (0.0011 + 0.0004 * c) + c) + 25 * std::sin(x * 0.013 + 2 * c));
      for (int y = 0; y < height; ++y)
        Rows[c][y] = static_cast<float>(110 + 50 * std::cos(y * (0.0015 - 0.0003 * c)) + 15 * std::sin(y * 0.021 + c));
    }
  }

  void Row(int y, std::span<std::uint8_t> out) const {
    for (int x = 0; x < Width; ++x) {
      // Discs of radius 180 on a 700 x 600 grid, each a flat shift of colour.
      const int dx = x % 700 - 350, dy = y % 600 - 300;
      const bool disc = dx * dx + dy * dy < 180 * 180;
      const bool woven = (x / 450 + y / 380) % 4 == 0;
      std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      for (int c = 0; c < 3; ++c) {
        float v = Columns[c][x] + Rows[c][y];
        if (disc) v = 0.5f * v + 40.0f + 45.0f * c;
        if (woven) v += ((x + y) % 6 < 3 ? 14.0f : -14.0f) * ((x - y) % 10 < 5 ? 1.0f : 0.6f);
        v += static_cast<float>(static_cast<int>((h >> (8 * c)) & 7) - 3);  // grain of +-3
        out[static_cast<std::size_t>(x) * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
    }
  }

private:
  int Width;
  std::vector<float> Columns[3], Rows[3];
};

// Baseline or progressive, 4:2:0, quality 90, libjpeg's defaults otherwise.
inline Bytes Encode(const Photo& photo, bool progressive) {
  return EncodeJpeg({.Width = PhotoWidth, .Height = PhotoHeight, .Quality = 90, .Progressive = progressive},
                    [&photo](int y, std::span<std::uint8_t> row) { photo.Row(y, row); });
}

// libjpeg-turbo's plain full decode: default settings, RGB out, every row
// read, into one reused row buffer so that no whole-picture store is timed.
inline void LibjpegDecode(const Bytes& file, bool entropyOnly = false) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);  // the bench's own files: an error is a bug, libjpeg exits
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (entropyOnly) {
    // What no decoder that reads all the entropy-coded data can go below:
    // one iMCU column is transformed and every row but the last is skipped,
    // which still entropy-decodes every MCU.
    JDIMENSION left = 0, width = 1;
    jpeg_crop_scanline(&cinfo, &left, &width);
    jpeg_skip_scanlines(&cinfo, cinfo.output_height - 1);
  }
  std::vector<JSAMPLE> row(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
  JSAMPROW rows[] = {row.data()};
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
  benchmark::DoNotOptimize(row.data());
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

