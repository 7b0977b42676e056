// The size a picture's header claims, read cheaply, so that the fuzz targets
// can drop inputs whose claim alone makes a decode slow: a few bytes can
// claim four billion pixels, and the fuzzer would spend its time on rows that
// hold nothing. Huge claims are covered by the hostile-picture tests instead.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>

#include <jpeglib.h>

#include "PictureFile.h"

// About four megapixels: a full decode of that many takes tens of
// milliseconds under the sanitizers.
constexpr long long MaxFuzzedPixels = 1LL << 22;

namespace claimed_size {

inline long long Le(const std::uint8_t* p, int bytes) {
  long long value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// Width x height from the core (12-byte) or info header; 0 when the file is
// too short to tell, and the decoder then fails early anyway.
inline long long BmpPixels(const std::uint8_t* data, std::size_t size) {
  if (size < 26) return 0;
  if (Le(data + 14, 4) == 12) return Le(data + 18, 2) * Le(data + 20, 2);
  const long long width = static_cast<std::int32_t>(Le(data + 18, 4));
  const long long height = static_cast<std::int32_t>(Le(data + 22, 4));
  return std::llabs(width) * std::llabs(height);
}

// libjpeg's errors as a jump back to the caller's setjmp, its warnings
// unsaid.
struct Errors {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;

  void Attach(jpeg_decompress_struct& cinfo) {
    cinfo.err = jpeg_std_error(&Pub);
    Pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->Jump, 1); };
    Pub.emit_message = [](j_common_ptr, int) {};
  }
};

// Width x height from the frame header; 0 when libjpeg cannot read the
// header, and the decoder then fails there too.
inline long long JpegPixels(const std::uint8_t* data, std::size_t size) {
  jpeg_decompress_struct cinfo{};
  Errors errors{};
  errors.Attach(cinfo);
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const long long pixels = 1LL * cinfo.image_width * cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

// Width x height of the IHDR chunk, which follows the 8-byte signature; 0
// when the file is too short to tell.
inline long long PngPixels(const std::uint8_t* data, std::size_t size) {
  if (size < 24) return 0;
  const auto be = [](const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  // Each side may take all 32 bits: the product is made in 64 unsigned bits.
  const std::uint64_t pixels = std::uint64_t{be(data + 16)} * be(data + 20);
  return pixels > std::uint64_t{MaxFuzzedPixels} ? MaxFuzzedPixels + 1 : static_cast<long long>(pixels);
}

}  // namespace claimed_size

inline bool ClaimsTooManyPixels(PictureKind kind, const std::uint8_t* data, std::size_t size) {
  switch (kind) {
    case PictureKind::Bitmap: return claimed_size::BmpPixels(data, size) > MaxFuzzedPixels;
    case PictureKind::Jpeg: return claimed_size::JpegPixels(data, size) > MaxFuzzedPixels;
    case PictureKind::Png: return claimed_size::PngPixels(data, size) > MaxFuzzedPixels;
    case PictureKind::Unsupported: break;
  }
  return false;
}
