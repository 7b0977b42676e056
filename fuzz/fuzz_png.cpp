// Feeds any bytes to the PNG decoder, as "load picture" would a .png file.
#include <cstddef>
#include <cstdint>

#include "PictureInvariants.h"

namespace {

// Large claims with data to match take seconds each, which the fuzzer would
// spend on few inputs; the limits for them are tested elsewhere. So an input
// whose header claims more pixels than this is dropped after the header.
constexpr std::uint64_t MaxFuzzedPixels = std::uint64_t{1} << 22;

std::uint32_t BigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Width and height of the IHDR chunk, which follows the 8-byte signature.
  if (size >= 24 && std::uint64_t{BigEndian(data + 16)} * BigEndian(data + 20) > MaxFuzzedPixels) return 0;
  DecodeAndCheck(PictureKind::Png, data, size);
  return 0;
}
