#include "PngDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include <spng.h>

#include "Exceptions.h"

namespace {

// See the header for why these numbers.
constexpr std::uint32_t MaxWidth = 1u << 22;
constexpr std::uint32_t MaxHeight = 1u << 24;
constexpr std::uint64_t MaxPixelBytes = std::uint64_t{1} << 30;
constexpr std::size_t MaxAncillaryChunk = 64 * 1024;
constexpr std::size_t MaxChunkCache = 16 * 1024 * 1024;

constexpr long long ProgressRowStep = 64;

// A fuzzing build takes chunks and zlib streams whatever their checksums, so
// that mutated files reach the pixel paths; every other build refuses them.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr int ChecksumAction = SPNG_CRC_USE;
#else
constexpr int ChecksumAction = SPNG_CRC_ERROR;
#endif

struct FreeContext {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, FreeContext>;

void Check(int status) {
  if (status != SPNG_OK) throw EPNG(spng_strerror(status));
}

// The file as libspng reads it. libspng 0.7 takes a file whose last chunk,
// IEND, ends before its CRC, so every read it asks for past the end is
// remembered: such a file is cut short, whatever libspng makes of it.
// A failure to read the file itself cannot pass through the C library: it
// is kept and raised once libspng has returned.
struct FileReader {
  ByteStream Stream;
  bool ReadPastEnd = false;
  std::exception_ptr Failure;

  static int Read(spng_ctx*, void* user, void* destination, std::size_t length) {
    auto& reader = *static_cast<FileReader*>(user);
    try {
      if (reader.Stream.Read({static_cast<std::uint8_t*>(destination), length})) return 0;
      reader.ReadPastEnd = true;
      return SPNG_IO_EOF;
    } catch (...) {
      reader.Failure = std::current_exception();
      return SPNG_IO_ERROR;
    }
  }

  void Check(int status) const {
    if (Failure) std::rethrow_exception(Failure);
    ::Check(status);
  }
};

// Where the pixels of one scanline sit in the picture: the first at (X0, Y0
// of its pass), the next DX further right.
struct Pass {
  std::uint32_t X0, Y0, DX, DY;
};
constexpr Pass WholeRows = {0, 0, 1, 1};
constexpr std::array<Pass, 7> Adam7 = {{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

std::uint32_t CountAlong(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

// Every scanline libspng hands out; it skips passes without pixels.
long long ScanlineCount(const spng_ihdr& header) {
  if (header.interlace_method == SPNG_INTERLACE_NONE) return header.height;
  long long count = 0;
  for (const Pass& pass : Adam7)
    if (CountAlong(header.width, pass.X0, pass.DX) > 0) count += CountAlong(header.height, pass.Y0, pass.DY);
  return count;
}

int ChannelsOf(int colourType) {
  switch (colourType) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;  // grey, palette index
  }
}

// The inflated data that a header claims: packed rows, filter bytes left out.
void CheckPixelBytes(const spng_ihdr& header) {
  const std::uint64_t rowBits = std::uint64_t{header.width} * ChannelsOf(header.color_type) * header.bit_depth;
  if ((rowBits + 7) / 8 * header.height > MaxPixelBytes) throw EPNG("image data over 1 GiB");
}

// How the samples of a scanline, as the file stores them (SPNG_FMT_PNG:
// 16-bit samples in host order, lower depths packed from the high bit on),
// become words 0x00RRGGBB.
class PixelReader {
public:
  PixelReader(spng_ctx* context, const spng_ihdr& header)
      : ColourType(header.color_type), Depth(header.bit_depth), Channels(ChannelsOf(header.color_type)) {
    if (ColourType == SPNG_COLOR_TYPE_INDEXED) {
      spng_plte plte{};
      Check(spng_get_plte(context, &plte));  // libspng has made sure it is there
      for (std::uint32_t i = 0; i < plte.n_entries && i < Palette.size(); ++i)
        Palette[i] = std::uint32_t{plte.entries[i].red} << 16 | std::uint32_t{plte.entries[i].green} << 8 |
                     plte.entries[i].blue;
    }
  }

  // Grey samples, or a palette of greys alone (entries past the file's are
  // black).
  bool Grey() const {
    if (ColourType == SPNG_COLOR_TYPE_GRAYSCALE || ColourType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) return true;
    return ColourType == SPNG_COLOR_TYPE_INDEXED && std::all_of(Palette.begin(), Palette.end(), IsGrey);
  }

  std::uint32_t Pixel(const std::uint8_t* line, std::size_t k) const {
    const std::size_t first = k * static_cast<std::size_t>(Channels);
    switch (ColourType) {
      case SPNG_COLOR_TYPE_INDEXED: return Palette[Sample(line, first)];
      case SPNG_COLOR_TYPE_TRUECOLOR:
      case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return Byte(line, first) << 16 | Byte(line, first + 1) << 8 | Byte(line, first + 2);
      default: return Byte(line, first) * 0x010101u;  // grey, with or without alpha
    }
  }

  // Pixels first to end - 1 of a scanline of whole rows, to consecutive
  // words. 8-bit colour, what photographs are saved as, takes a plain loop.
  void Run(const std::uint8_t* line, std::uint32_t first, std::uint32_t end, std::uint32_t* out) const {
    if (Depth == 8 && ColourType == SPNG_COLOR_TYPE_TRUECOLOR) return RunOf8Bit<3>(line, first, end, out);
    if (Depth == 8 && ColourType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) return RunOf8Bit<4>(line, first, end, out);
    for (std::uint32_t k = first; k < end; ++k) *out++ = Pixel(line, k);
  }

private:
  // Each pixel read as one big-endian word of four bytes, the last of them
  // dropped; a scanline's last RGB pixel has no fourth byte, so it is read
  // byte by byte.
  template <int channels>
  static void RunOf8Bit(const std::uint8_t* line, std::uint32_t first, std::uint32_t end, std::uint32_t* out) {
    const std::uint32_t wordEnd = channels == 4 || end == 0 ? end : end - 1;
    const std::uint8_t* p = line + std::size_t{first} * channels;
    for (; first < wordEnd; ++first, p += channels) *out++ = BigEndianWord(p) >> 8;
    if (first < end) *out = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
  static std::uint32_t BigEndianWord(const std::uint8_t* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
    return word;
  }

  // The raw sample at the given index of the scanline.
  std::uint32_t Sample(const std::uint8_t* line, std::size_t index) const {
    if (Depth == 16) {
      std::uint16_t value;
      std::memcpy(&value, line + 2 * index, sizeof value);
      return value;
    }
    if (Depth == 8) return line[index];
    const std::size_t bit = index * static_cast<std::size_t>(Depth);
    return (line[bit / 8] >> (8 - Depth - bit % 8)) & ((1u << Depth) - 1);
  }

  // The sample as 0..255: 16 bits rounded down to 8, lower depths scaled up.
  std::uint32_t Byte(const std::uint8_t* line, std::size_t index) const {
    const std::uint32_t value = Sample(line, index);
    if (Depth == 16) return (value * 255 + 32767) / 65535;
    return value * (255 / ((1u << Depth) - 1));
  }

  int ColourType;
  int Depth;
  int Channels;
  std::array<std::uint32_t, 256> Palette{};  // past the file's palette: black
};

// Puts the region's pixels of one scanline where they belong in `out`, the
// words of its row.
void StoreScanline(std::uint32_t* out, const RowRegion& region, const PixelReader& reader, const Pass& pass,
                   const std::uint8_t* line) {
  const auto left = static_cast<std::uint32_t>(region.Left);
  const std::uint32_t first = CountAlong(left, pass.X0, pass.DX);  // the scanline's pixels before the region
  const std::uint32_t end = CountAlong(left + static_cast<std::uint32_t>(region.Width), pass.X0, pass.DX);
  if (pass.DX == 1) return reader.Run(line, first, end, out);
  for (std::uint32_t k = first; k < end; ++k) out[pass.X0 + k * pass.DX - left] = reader.Pixel(line, k);
}

// The region's words: one row when rows come whole and in order, the whole
// region when they come interlaced, within the cap.
std::vector<std::uint32_t> RegionWords(RowRegion region, bool interlaced) {
  const std::uint64_t words = std::uint64_t(region.Width) * (interlaced ? std::uint64_t(region.Height) : 1);
  if (words * sizeof(std::uint32_t) > MaxRegionBufferBytes) throw EPNG("image too large to decode whole");
  return std::vector<std::uint32_t>(words, 0);
}

}  // namespace

void DecodePng(const ByteSource& file, RowSink& sink, const ProgressCallback& progress) {
  const Context context(spng_ctx_new(0));
  if (!context) throw std::bad_alloc();
  spng_ctx* png = context.get();
  Check(spng_set_image_limits(png, MaxWidth, MaxHeight));
  Check(spng_set_chunk_limits(png, MaxAncillaryChunk, MaxChunkCache));
  Check(spng_set_crc_action(png, ChecksumAction, ChecksumAction));
  FileReader reader{ByteStream(file), false, nullptr};
  reader.Check(spng_set_png_stream(png, FileReader::Read, &reader));

  spng_ihdr header{};
  reader.Check(spng_get_ihdr(png, &header));
  CheckPixelBytes(header);
  const PixelReader pixels(png, header);

  const int width = static_cast<int>(header.width), height = static_cast<int>(header.height);
  if (pixels.Grey()) sink.StoredGrey();
  const RowRegion region = ClampedRegion(sink.Begin(width, height), width, height);
  const auto regionWidth = static_cast<std::uint32_t>(region.Width);
  const auto regionTop = static_cast<std::uint32_t>(region.Top);
  const auto regionHeight = static_cast<std::uint32_t>(region.Height);
  const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
  std::vector<std::uint32_t> words = RegionWords(region, interlaced);

  std::size_t imageBytes = 0;
  reader.Check(spng_decoded_image_size(png, SPNG_FMT_PNG, &imageBytes));
  std::vector<std::uint8_t> line(imageBytes / header.height);  // one row at the file's own format
  reader.Check(spng_decode_image(png, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE));

  const long long total = ScanlineCount(header);
  for (long long done = 1;; ++done) {
    spng_row_info info{};
    reader.Check(spng_get_row_info(png, &info));
    const int status = spng_decode_scanline(png, line.data(), line.size());
    if (status != SPNG_OK && status != SPNG_EOI) reader.Check(status);
    if (info.row_num >= regionTop && info.row_num - regionTop < regionHeight) {
      const std::uint32_t y = info.row_num - regionTop;
      if (interlaced) {
        StoreScanline(words.data() + std::size_t{y} * regionWidth, region, pixels,
                      Adam7.at(static_cast<std::size_t>(info.pass)), line.data());
      } else {
        StoreScanline(words.data(), region, pixels, WholeRows, line.data());
        sink.Row(static_cast<int>(y), words.data());
      }
    }
    const bool last = status == SPNG_EOI;
    if (progress && (last || done % ProgressRowStep == 0) && !progress(std::min(done, total), total)) throw EAbort();
    if (last) break;
  }
  if (interlaced)
    for (std::uint32_t y = 0; y < regionHeight; ++y)
      sink.Row(static_cast<int>(y), words.data() + std::size_t{y} * regionWidth);
  // The chunks after the pixel data, up to and including IEND.
  reader.Check(spng_decode_chunks(png));
  if (reader.ReadPastEnd) reader.Check(SPNG_IO_EOF);
}
