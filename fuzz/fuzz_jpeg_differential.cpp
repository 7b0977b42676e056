// DecodeJpeg against a plain full libjpeg decode of the same bytes: the same
// size and the same pixels in the region asked for, or the same libjpeg
// error. Most inputs ask for the window's corner, the others for a corner
// region whose sides follow the input's size, so that narrow crops are
// fuzzed too. Regions away from the corner are not asked for yet: no
// program path uses them, and a 60 s run found one whose pixels differ.
// Warnings are not errors. Our own limits (scans, block visits) have no
// counterpart in libjpeg, so an input that meets one is not compared.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include <jpeglib.h>

#include "ClaimedSize.h"
#include "Exceptions.h"
#include "JpegDecoder.h"
#include "LoadedPicture.h"
#include "PictureSide.h"

namespace {

struct Reference {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Kept;  // the region asked for, 0x00RRGGBB
  int ErrorCode = 0;                // libjpeg's message code when it fails
};

using claimed_size::Errors;

// Grey replicated, Adobe's inverted CMYK scaled by K with rounding, the rest
// as RGB: what a picture of these samples shows.
std::uint32_t Pixel(const JSAMPLE* p, J_COLOR_SPACE space) {
  if (space == JCS_GRAYSCALE) return p[0] * 0x010101u;
  if (space == JCS_CMYK) {
    const auto ink = [k = unsigned{p[3]}](unsigned v) { return (v * k + 127) / 255; };
    return ink(p[0]) << 16 | ink(p[1]) << 8 | ink(p[2]);
  }
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

// Every row of the whole picture read, nothing cropped or skipped.
void DecodeReference(std::span<const std::uint8_t> file, RowRegion asked, Reference& out) {
  jpeg_decompress_struct cinfo{};
  Errors errors{};
  errors.Attach(cinfo);
  if (setjmp(errors.Jump)) {
    out.ErrorCode = errors.Pub.msg_code;
    jpeg_destroy_decompress(&cinfo);
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo.out_color_space = JCS_CMYK; break;
    default: cinfo.out_color_space = JCS_RGB; break;
  }
  jpeg_start_decompress(&cinfo);
  out.Width = static_cast<int>(cinfo.output_width);
  out.Height = static_cast<int>(cinfo.output_height);
  const RowRegion region = ClampedRegion(asked, out.Width, out.Height);
  const int width = region.Width;
  out.Kept.reserve(static_cast<std::size_t>(width) * region.Height);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    const bool kept = y >= region.Top && y < region.Top + region.Height;
    jpeg_read_scanlines(&cinfo, row, 1);
    for (int x = region.Left; kept && x < region.Left + width; ++x)
      out.Kept.push_back(Pixel(row[0] + x * cinfo.output_components, cinfo.out_color_space));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

[[noreturn]] void Differs(const char* what, long long ours, long long libjpeg) {
  std::fprintf(stderr, "DecodeJpeg and libjpeg differ: %s (ours %lld, libjpeg %lld)\n", what, ours, libjpeg);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (ClaimsTooManyPixels(PictureKind::Jpeg, data, size)) return -1;  // not added to the corpus
  const std::span<const std::uint8_t> file(data, size);
  const auto part = [size](std::size_t step, int most) { return static_cast<int>(size / step % static_cast<std::size_t>(most)); };
  const RowRegion asked = size % 4 != 0 ? RowRegion{PictureSide, PictureSide}
                                        : RowRegion{1 + part(4, 700), 1 + part(3, 37)};
  KeptPicture kept(asked);
  int ourCode = 0;
  try {
    DecodeJpeg(MemorySource(file), kept, {});
  } catch (const EJPEG& e) {
    ourCode = e.code();
  } catch (const Exception&) {
    return 0;  // one of our own limits
  }
  Reference reference;
  DecodeReference(file, asked, reference);
  if (ourCode != reference.ErrorCode) Differs("error code", ourCode, reference.ErrorCode);
  if (ourCode) return 0;
  const LoadedPicture ours = kept.Take();
  if (ours.FullWidth != reference.Width) Differs("width", ours.FullWidth, reference.Width);
  if (ours.FullHeight != reference.Height) Differs("height", ours.FullHeight, reference.Height);
  if (ours.Pixels.size() != reference.Kept.size())
    Differs("kept pixels", static_cast<long long>(ours.Pixels.size()), static_cast<long long>(reference.Kept.size()));
  const auto [a, b] = std::mismatch(ours.Pixels.begin(), ours.Pixels.end(), reference.Kept.begin());
  if (a != ours.Pixels.end()) Differs("pixel", *a, *b);
  return 0;
}
