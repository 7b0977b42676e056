// Feeds any bytes to the JPEG decoder, as "load picture" would a .jpg file.
#include <cstddef>
#include <cstdint>

#include "ClaimedSize.h"
#include "PictureInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (ClaimsTooManyPixels(PictureKind::Jpeg, data, size)) return -1;  // not added to the corpus
  DecodeAndCheck(PictureKind::Jpeg, data, size);
  return 0;
}
