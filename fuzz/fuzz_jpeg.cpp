// Feeds any bytes to the JPEG decoder, as "load picture" would a .jpg file.
#include <cstddef>
#include <cstdint>

#include "PictureInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodeAndCheck(PictureKind::Jpeg, data, size);
  return 0;
}
