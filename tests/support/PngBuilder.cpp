/*
 * Makes PNG data in two ways: Encode() packs the samples and passes them to libspng with the
 * optional chunks, while the chunk, header and deflate functions give pieces that PngFile() joins
 * without checking that they agree. To alter a finished file, find a chunk, change its data, then
 * renew its CRC at the same offset. Errors reported by libspng or the compressor abort the
 * process.
 */
#include "PngBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <spng.h>
#include <zlib.h>

namespace {

[[noreturn]] void Fail(const char* what, int status) {
  std::fprintf(stderr, "PngPicture: %s: %s\n", what, spng_strerror(status));
  std::abort();
}

void Must(const char* what, int status) {
  if (status != SPNG_OK) Fail(what, status);
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Each byte is widened before its shift, since a first byte of 0x80 or more would overflow a plain
// int.
std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Rows as libspng's encoder takes them in SPNG_FMT_PNG: lower depths packed
// from the high bit on, 16-bit samples in host order.
std::vector<std::uint8_t> PackedRows(const PngPicture& p) {
  const std::size_t perRow = static_cast<std::size_t>(p.Width) * PngChannels(p.ColourType);
  // Bits are rounded up to whole bytes, so each row starts on a new byte: five grey samples of 2
  // bits are 10 bits and take 2 bytes.
  const std::size_t rowBytes = (perRow * p.BitDepth + 7) / 8;
  std::vector<std::uint8_t> rows(rowBytes * p.Height, 0);
  for (int y = 0; y < p.Height; ++y) {
    std::uint8_t* row = rows.data() + rowBytes * y;
    for (std::size_t i = 0; i < perRow; ++i) {
      // at() throws std::out_of_range when Samples is too short for the picture; samples beyond
      // its size are ignored.
      const std::uint16_t v = p.Samples.at(perRow * y + i);
      if (p.BitDepth == 16) {
        std::memcpy(row + 2 * i, &v, 2);
      } else if (p.BitDepth == 8) {
        row[i] = static_cast<std::uint8_t>(v);
      } else {
        const std::size_t bit = i * p.BitDepth;
        // The row starts as zeros, so OR is enough to place a sample. At depth 2, sample 1 has bit
        // = 2 and shifts by 8 - 2 - 2 = 4, into bits 5 and 4. Values must fit the depth, or their
        // high bits run into the sample before.
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | v << (8 - p.BitDepth - bit % 8));
      }
    }
  }
  return rows;
}

}  // namespace

int PngChannels(int colourType) {
  switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    // Grey and palette pixels have one sample; an unknown type counts as one too.
    default: return 1;
  }
}

std::vector<std::uint8_t> PngPicture::Encode() const {
  spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
  // Has to come before encoding: the finished file is fetched from libspng's own memory buffer
  // below.
  Must("encode to buffer", spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1));
  spng_ihdr header{static_cast<std::uint32_t>(Width), static_cast<std::uint32_t>(Height),
                   static_cast<std::uint8_t>(BitDepth), static_cast<std::uint8_t>(ColourType), 0, 0,
                   static_cast<std::uint8_t>(Interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE)};
  Must("header", spng_set_ihdr(context, &header));
  if (!Palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(Palette.size());
    for (std::size_t i = 0; i < Palette.size(); ++i)
      plte.entries[i] = {static_cast<std::uint8_t>(Palette[i] >> 16), static_cast<std::uint8_t>(Palette[i] >> 8),
                         static_cast<std::uint8_t>(Palette[i]), 255};
    Must("palette", spng_set_plte(context, &plte));
  }
  if (!PaletteAlpha.empty()) {
    spng_trns trns{};
    trns.n_type3_entries = static_cast<std::uint32_t>(PaletteAlpha.size());
    std::memcpy(trns.type3_alpha, PaletteAlpha.data(), PaletteAlpha.size());
    Must("transparency", spng_set_trns(context, &trns));
  }
  if (Gamma != 0) Must("gamma", spng_set_gama(context, Gamma));
  const std::vector<std::uint8_t> rows = PackedRows(*this);
  // Finalizing writes the closing IEND chunk, which completes the file in the buffer.
  Must("encode", spng_encode_image(context, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
  std::size_t size = 0;
  int status = SPNG_OK;
  // The buffer passes to the caller, so it is copied and then released with free(), apart from the
  // context. The status is checked before the pointer is used.
  auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(context, &size, &status));
  Must("buffer", status);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  spng_ctx_free(context);
  return file;
}

std::vector<std::uint8_t> PngChunk(std::string_view type, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> chunk;
  chunk.reserve(12 + data.size());  // one allocation; g++ 12 at -O3 also warns falsely on growing it here
  PutU32(chunk, static_cast<std::uint32_t>(data.size()));
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The CRC skips the four length bytes and covers type and data. The type must be four characters
  // for the layout to hold.
  PutU32(chunk, static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
  return chunk;
}

std::vector<std::uint8_t> PngHeader(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                                    bool interlaced) {
  std::vector<std::uint8_t> fields;
  PutU32(fields, width);
  PutU32(fields, height);
  fields.insert(fields.end(), {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(colourType), 0, 0,
                               static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  return PngChunk("IHDR", fields);
}

std::vector<std::uint8_t> PngFile(std::initializer_list<std::vector<std::uint8_t>> chunks) {
  std::vector<std::uint8_t> file(std::begin(PngSignature), std::end(PngSignature));
  for (const auto& chunk : chunks) file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> bytes) {
  // compressBound gives the worst-case size, so the output has room even for bytes that don't
  // compress. compress2 then sets size to the real length, and the resize trims to it.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
    std::abort();
  out.resize(size);
  return out;
}

std::size_t FindPngChunk(std::span<const std::uint8_t> file, std::string_view type) {
  std::size_t at = sizeof PngSignature;
  while (at + 12 <= file.size()) {
    if (std::memcmp(file.data() + at + 4, type.data(), 4) == 0) return at;
    // Steps over length, type and CRC, 12 bytes in all, plus the data: an IHDR at 8 with 13 data
    // bytes leads to 33. A length that points past the end stops the loop, and the type counts as
    // not found.
    at += 12 + std::size_t{GetU32(file.data() + at)};
  }
  return file.size();
}

void FixPngChunkCrc(std::vector<std::uint8_t>& file, std::size_t chunk) {
  // The length is read from the file, so it must be right before this call; it decides both what
  // the CRC covers and where it is written. The offset must be that of a real chunk, not the file
  // size that FindPngChunk returns for a missing one.
  const std::size_t length = GetU32(file.data() + chunk);
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, file.data() + chunk + 4, static_cast<uInt>(length + 4)));
  for (int i = 0; i < 4; ++i) file[chunk + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}
