// Feeds any bytes to the PNG decoder, as "load picture" would a .png file.
#include <cstddef>
#include <cstdint>

#include "ClaimedSize.h"
#include "PictureInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (ClaimsTooManyPixels(PictureKind::Png, data, size)) return -1;  // not added to the corpus
  DecodeAndCheck(PictureKind::Png, data, size);
  return 0;
}
