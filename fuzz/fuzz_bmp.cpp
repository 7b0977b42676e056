// Feeds any bytes to the bitmap decoder, as "load picture" would a .bmp file.
// Our own errors are the expected way out; anything else escaping is a fault.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Exceptions.h"
#include "PictureFile.h"
#include "PictureInvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    CheckPicture(DecodePicture(PictureKind::Bitmap, std::span(data, size)));
  } catch (const Exception&) {
  }
  return 0;
}
