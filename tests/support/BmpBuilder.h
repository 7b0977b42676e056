// Bitmap files made byte by byte, with every field as given however little
// it fits the rest, so that a file can hold exactly the fault it is about.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

// A bitmap file described field by field; Build() lays it out. Masks go
// into the header from 52 bytes on, after it otherwise.
struct BmpFile {
  std::uint32_t HeaderSize = 40;  // 12: a core header
  std::int32_t Width = 1;
  std::int32_t Height = 1;  // negative: top-down
  std::uint32_t Planes = 1;
  std::uint32_t BitCount = 24;
  std::uint32_t Compression = 0;
  std::optional<std::uint32_t> ImageSize{};  // default: the size of Pixels
  std::int32_t XDensity = 2835;
  std::int32_t YDensity = 2835;
  std::uint32_t ColoursUsed = 0;
  std::vector<std::uint32_t> Masks{};
  std::vector<std::uint32_t> Palette{};      // 0xRRGGBB
  std::vector<std::uint8_t> Gap{};           // between the colour table and the pixels
  std::vector<std::uint8_t> Pixels{};        // as stored
  std::optional<std::uint32_t> PixelOffset{};  // default: where the pixels are
  std::optional<std::uint32_t> FileSize{};     // default: the real size

  std::vector<std::uint8_t> Build() const;
};

// Writes a 24-bit file of the given size, every pixel from colour(x, y) as
// 0xRRGGBB, with only what a reader needs: image size and densities are 0.
void WriteBmp(const std::filesystem::path& path, int width, int height,
              const std::function<std::uint32_t(int, int)>& colour);
