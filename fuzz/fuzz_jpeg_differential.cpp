// DecodeJpeg against a plain libjpeg decode of the same bytes: the same
// size and the same pixels, or the same libjpeg error. A hash of the input's
// bytes chooses what is asked for, so that every mutation asks anew: the
// window's corner; the fit view, set against libjpeg's own decode at the same
// 1/f and plain block means of it; or a region whose sides and place follow
// the picture's size, anywhere in it, often at the last place that fits and
// sometimes wider than the picture, compared with a full decode read row by
// row, nothing cropped or skipped. Warnings are not errors. Our own limits
// (scans, block visits) have no counterpart in libjpeg, so an input that
// meets one is not compared.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "ClaimedSize.h"
#include "Exceptions.h"
#include "FittedPicture.h"
#include "JpegDecoder.h"
#include "LoadedPicture.h"
#include "PictureSide.h"

namespace {

using claimed_size::Errors;

// --- What an input asks for ------------------------------------------------

struct Choice {
  std::uint64_t Bits = 0;

  explicit Choice(std::span<const std::uint8_t> file) {
    Bits = 0xcbf29ce484222325u;  // FNV-1a
    for (const std::uint8_t byte : file) Bits = (Bits ^ byte) * 0x100000001b3u;
  }

  bool AsksFit() const { return Bits % 4 == 1; }

  // The region asked of a picture of width x height, unless the fit view is
  // asked for. Each draw takes a fresh splitmix64 step, so that wide pictures
  // do not run out of bits.
  RowRegion RegionOf(int width, int height) const {
    if (Bits % 4 == 0) return {PictureSide, PictureSide};
    std::uint64_t state = Bits;
    const auto draw = [&state](int range) {
      state += 0x9e3779b97f4a7c15u;
      std::uint64_t z = state;
      z = (z ^ z >> 30) * 0xbf58476d1ce4e5b9u;
      z = (z ^ z >> 27) * 0x94d049bb133111ebu;
      return static_cast<int>((z ^ z >> 31) % static_cast<std::uint64_t>(range));
    };
    const auto side = [&draw](int full) { return 1 + draw(full + 8); };
    const auto place = [&draw](int full, int length) { return draw(4) == 0 ? std::max(full - length, 0) : draw(full + 1); };
    const int w = side(width), h = side(height);
    const int left = place(width, w);
    return {w, h, left, place(height, h)};
  }
};

// The fit view's block, and the reduction libjpeg does first: worked out
// here from their definitions, not taken from the code under test.
int FitBlockOf(int width, int height) { return (std::max({width, height, 1}) + PictureSide - 1) / PictureSide; }
int FitReductionOf(int block) { return block % 8 == 0 ? 8 : block % 4 == 0 ? 4 : block % 2 == 0 ? 2 : 1; }

// Asks for the region the choice makes of the picture's size, and keeps it.
class ChosenRegion final : public RowSink {
public:
  explicit ChosenRegion(const Choice& choice) : Asks(choice) {}

  RowRegion Begin(int width, int height) override {
    Kept.emplace(Asks.RegionOf(width, height));
    return Kept->Begin(width, height);
  }
  void Row(int y, const std::uint32_t* pixels) override { Kept->Row(y, pixels); }
  LoadedPicture Take() { return Kept->Take(); }

private:
  Choice Asks;
  std::optional<KeptPicture> Kept;
};

// --- The reference -----------------------------------------------------------

struct Reference {
  int FullWidth = 0, FullHeight = 0;  // as the header gives them
  RowRegion Region;                   // of the picture as decoded, at 1/f for the fit view
  std::vector<std::uint32_t> Kept;    // the region, 0x00RRGGBB
  int ErrorCode = 0;                  // libjpeg's message code when it fails
};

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

// Every row of the whole picture read, nothing cropped or skipped: at full
// size for a region, at the fit view's 1/f (libjpeg's scaled decode) for the
// fit view, which keeps all of it.
void DecodeReference(std::span<const std::uint8_t> file, const Choice& choice, Reference& out) {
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
  out.FullWidth = static_cast<int>(cinfo.image_width);
  out.FullHeight = static_cast<int>(cinfo.image_height);
  if (choice.AsksFit()) cinfo.scale_denom = static_cast<unsigned>(FitReductionOf(FitBlockOf(out.FullWidth, out.FullHeight)));
  jpeg_start_decompress(&cinfo);
  const auto width = static_cast<int>(cinfo.output_width), height = static_cast<int>(cinfo.output_height);
  out.Region = choice.AsksFit() ? RowRegion{width, height} : ClampedRegion(choice.RegionOf(width, height), width, height);
  const RowRegion region = out.Region;
  out.Kept.reserve(static_cast<std::size_t>(region.Width) * region.Height);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    const bool kept = y >= region.Top && y < region.Top + region.Height;
    jpeg_read_scanlines(&cinfo, row, 1);
    for (int x = region.Left; kept && x < region.Left + region.Width; ++x)
      out.Kept.push_back(Pixel(row[0] + x * cinfo.output_components, cinfo.out_color_space));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

// Each shown pixel the mean, half up, of a step x step block of the decoded
// picture per channel; the blocks at the right and bottom edges average
// what they have.
LoadedPicture BlockMeans(const Reference& decoded, int step) {
  const int width = decoded.Region.Width, height = decoded.Region.Height;
  LoadedPicture shown;
  shown.FullWidth = decoded.FullWidth;
  shown.FullHeight = decoded.FullHeight;
  shown.Width = (width + step - 1) / step;
  shown.Height = (height + step - 1) / step;
  for (int top = 0; top < height; top += step)
    for (int left = 0; left < width; left += step) {
      std::uint64_t sums[3] = {0, 0, 0}, count = 0;
      for (int y = top; y < std::min(top + step, height); ++y)
        for (int x = left; x < std::min(left + step, width); ++x, ++count)
          for (int c = 0; c < 3; ++c) sums[c] += decoded.Kept[static_cast<std::size_t>(y) * width + x] >> (16 - 8 * c) & 0xFF;
      std::uint32_t pixel = 0;
      for (const std::uint64_t sum : sums) pixel = pixel << 8 | static_cast<std::uint32_t>((2 * sum + count) / (2 * count));
      shown.Pixels.push_back(pixel);
    }
  return shown;
}

[[noreturn]] void Differs(const char* what, long long ours, long long libjpeg) {
  std::fprintf(stderr, "DecodeJpeg and libjpeg differ: %s (ours %lld, libjpeg %lld)\n", what, ours, libjpeg);
  std::abort();
}

void Compare(const LoadedPicture& ours, const LoadedPicture& expected) {
  if (ours.FullWidth != expected.FullWidth) Differs("width", ours.FullWidth, expected.FullWidth);
  if (ours.FullHeight != expected.FullHeight) Differs("height", ours.FullHeight, expected.FullHeight);
  if (ours.Width != expected.Width) Differs("kept width", ours.Width, expected.Width);
  if (ours.Height != expected.Height) Differs("kept height", ours.Height, expected.Height);
  if (ours.Pixels.size() != expected.Pixels.size())
    Differs("kept pixels", static_cast<long long>(ours.Pixels.size()), static_cast<long long>(expected.Pixels.size()));
  const auto differing = std::mismatch(ours.Pixels.begin(), ours.Pixels.end(), expected.Pixels.begin());
  if (differing.first != ours.Pixels.end()) Differs("pixel", *differing.first, *differing.second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (ClaimsTooManyPixels(PictureKind::Jpeg, data, size)) return -1;  // not added to the corpus
  const std::span<const std::uint8_t> file(data, size);
  const Choice choice(file);
  FittedPicture fitted(PictureSide);
  ChosenRegion region(choice);
  RowSink& sink = choice.AsksFit() ? static_cast<RowSink&>(fitted) : region;
  int ourCode = 0;
  try {
    DecodeJpeg(MemorySource(file), sink, {});
  } catch (const EJPEG& e) {
    ourCode = e.code();
  } catch (const Exception&) {
    return 0;  // one of our own limits
  }
  Reference reference;
  DecodeReference(file, choice, reference);
  if (ourCode != reference.ErrorCode) Differs("error code", ourCode, reference.ErrorCode);
  if (ourCode) return 0;
  if (choice.AsksFit()) {
    const int block = FitBlockOf(reference.FullWidth, reference.FullHeight);
    Compare(fitted.Take(), BlockMeans(reference, block / FitReductionOf(block)));
    return 0;
  }
  LoadedPicture expected;
  expected.FullWidth = reference.FullWidth;
  expected.FullHeight = reference.FullHeight;
  expected.Width = reference.Region.Width;
  expected.Height = reference.Region.Height;
  expected.Pixels = std::move(reference.Kept);
  Compare(region.Take(), expected);
  return 0;
}
