/*
 * Serialises a described bitmap to bytes, with every number little-endian. Build() first gathers
 * the info header, masks, palette and gap in one buffer, because the offset and size in the file
 * header that goes before them depend on its length. WriteBmp() fills such a description from a
 * colour function and stores the built bytes on disk. Fields aren't checked against each other, so
 * a contradiction reaches the file as given.
 */
#include "BmpBuilder.h"

#include <algorithm>
#include <fstream>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low 16 bits, low byte first. Put32 relies on this to split its value: 0x11223344 comes
// out as 44 33 22 11.
void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}

}  // namespace

Bytes BmpFile::Build() const {
  Bytes header;
  Put32(header, HeaderSize);
  // The core form stores 16-bit sizes and ends after the bit count: 4 + 4 * 2 = 12 bytes.
  if (HeaderSize == 12) {
    Put16(header, static_cast<std::uint32_t>(Width));
    Put16(header, static_cast<std::uint32_t>(Height));
    Put16(header, Planes);
    Put16(header, BitCount);
  } else {
    Put32(header, static_cast<std::uint32_t>(Width));
    Put32(header, static_cast<std::uint32_t>(Height));
    Put16(header, Planes);
    Put16(header, BitCount);
    // These six words take the header from 16 bytes to 40; the last, the count of important
    // colours, is fixed at 0.
    for (std::uint32_t v : {Compression, ImageSize.value_or(static_cast<std::uint32_t>(Pixels.size())),
                            static_cast<std::uint32_t>(XDensity), static_cast<std::uint32_t>(YDensity), ColoursUsed,
                            0u})
      Put32(header, v);
    if (HeaderSize >= 52)
      for (std::uint32_t mask : Masks) Put32(header, mask);
  }
  // Zeros fill up a header longer than its fields: with HeaderSize 124 and four masks, 56 bytes
  // grow to 124. The max keeps a small HeaderSize from cutting off fields already written.
  header.resize(std::max<std::size_t>(header.size(), HeaderSize), 0);
  if (HeaderSize < 52)
    for (std::uint32_t mask : Masks) Put32(header, mask);
  for (std::uint32_t colour : Palette) {
    header.push_back(static_cast<std::uint8_t>(colour));
    header.push_back(static_cast<std::uint8_t>(colour >> 8));
    header.push_back(static_cast<std::uint8_t>(colour >> 16));
    // Core palettes have three-byte entries; the other headers use four, the last one reserved.
    if (HeaderSize != 12) header.push_back(0);
  }
  header.insert(header.end(), Gap.begin(), Gap.end());

  // The 14 bytes are the file header written below: "BM" and three 32-bit fields. A 40-byte header
  // with nothing after it gives offset 54.
  const auto offset = static_cast<std::uint32_t>(14 + header.size());
  const auto size = static_cast<std::uint32_t>(offset + Pixels.size());
  Bytes file{'B', 'M'};
  Put32(file, FileSize.value_or(size));
  Put32(file, 0);
  Put32(file, PixelOffset.value_or(offset));
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), Pixels.begin(), Pixels.end());
  return file;
}

void WriteBmp(const std::filesystem::path& path, int width, int height,
              const std::function<std::uint32_t(int, int)>& colour) {
  // Rows are padded to a multiple of four bytes: width 2 needs 6 and takes 8. The padding keeps
  // the zeros from the resize below.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  // ImageSize must be set to 0 here; left empty, it would make Build() write the real size.
  BmpFile file{.Width = width, .Height = height, .ImageSize = 0, .XDensity = 0, .YDensity = 0};
  file.Pixels.resize(rowBytes * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = file.Pixels.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes;  // bottom row first
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = colour(x, y);
      row[3 * x] = static_cast<std::uint8_t>(c);  // blue, green, red
      row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  const Bytes bytes = file.Build();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}
