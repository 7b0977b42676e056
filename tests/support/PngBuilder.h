// PNG files made in memory: whole pictures through libspng's encoder, and
// the pieces (chunks, a header, a deflated stream) that tests put together
// by hand when a file must hold exactly the fault it is about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

// A picture described by its samples as the file stores them.
struct PngPicture {
  int Width = 1;
  int Height = 1;
  int ColourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int BitDepth = 8;
  bool Interlaced = false;
  std::vector<std::uint32_t> Palette{};      // 0xRRGGBB
  std::vector<std::uint8_t> PaletteAlpha{};  // a tRNS chunk for the palette, when not empty
  double Gamma = 0;                          // a gAMA chunk, when not 0
  std::vector<std::uint16_t> Samples{};      // Width x Height x channels, top row first

  // A bad description is a bug in the caller: it aborts.
  std::vector<std::uint8_t> Encode() const;
};

// The samples of one pixel for each colour type.
int PngChannels(int colourType);

inline constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Length, type, data and the CRC of type and data.
std::vector<std::uint8_t> PngChunk(std::string_view type, std::span<const std::uint8_t> data);

// An IHDR chunk with the given fields; compression and filter method 0.
std::vector<std::uint8_t> PngHeader(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                                    bool interlaced = false);

// The signature followed by the given chunks.
std::vector<std::uint8_t> PngFile(std::initializer_list<std::vector<std::uint8_t>> chunks);

// A zlib stream of the bytes, at the strongest compression.
std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> bytes);

// The offset of the first chunk of the given type (its length field), or the
// file's size when there is none.
std::size_t FindPngChunk(std::span<const std::uint8_t> file, std::string_view type);

// Makes the CRC of the chunk at the given offset right again after a change.
void FixPngChunkCrc(std::vector<std::uint8_t>& file, std::size_t chunk);
