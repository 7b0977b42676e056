/*
 * Finds markers by scanning the bytes for 0xFF and a code, without parsing segments, and
 * overwrites the size fields of a frame header in place.
 */
#include "JpegMarkers.h"

#include <stdexcept>
#include <string>

std::size_t LastMarker(const std::vector<std::uint8_t>& file, std::uint8_t code) {
  // The comparison comes before the decrement, so i runs from size - 1 down to 1, and a file of
  // under two bytes skips the loop.
  for (std::size_t i = file.size(); i-- > 1;)
    if (file[i - 1] == 0xFF && file[i] == code) return i - 1;
  throw std::logic_error("no marker 0xFF " + std::to_string(code));
}

std::vector<std::uint8_t> WithClaimedSize(std::vector<std::uint8_t> file, int width, int height) {
  // Baseline, extended, progressive, arithmetic extended and progressive.
  std::size_t sof = 0;
  for (std::uint8_t code : {0xC0, 0xC1, 0xC2, 0xC9, 0xCA})
    for (std::size_t i = 0; i + 1 < file.size() && !sof; ++i)
      if (file[i] == 0xFF && file[i + 1] == code) sof = i;
  if (!sof || sof + 9 > file.size()) throw std::logic_error("no frame header");
  // Marker, length and precision take the first five bytes; height comes before width, each high
  // byte first.
  file[sof + 5] = static_cast<std::uint8_t>(height >> 8);
  file[sof + 6] = static_cast<std::uint8_t>(height);
  file[sof + 7] = static_cast<std::uint8_t>(width >> 8);
  file[sof + 8] = static_cast<std::uint8_t>(width);
  return file;
}
