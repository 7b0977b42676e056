// Feeds any bytes to the bitmap decoder, as "load picture" would a .bmp file.
#include <cstddef>
#include <cstdint>

#include "ClaimedSize.h"
#include "PictureInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (ClaimsTooManyPixels(PictureKind::Bitmap, data, size)) return -1;  // not added to the corpus
  DecodeAndCheck(PictureKind::Bitmap, data, size);
  return 0;
}
