// Feeds any bytes to the bitmap decoder, as "load picture" would a .bmp file.
#include <cstddef>
#include <cstdint>

#include "PictureInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodeAndCheck(PictureKind::Bitmap, data, size);
  return 0;
}
