// Feeds any bytes to the JPEG decoder, as "load picture" would a .jpg file.
// Our own errors are the expected way out; anything else escaping is a fault.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Exceptions.h"
#include "PictureFile.h"
#include "PictureInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    CheckPicture(DecodePicture(PictureKind::Jpeg, std::span(data, size)));
  } catch (const Exception&) {
  }
  return 0;
}
