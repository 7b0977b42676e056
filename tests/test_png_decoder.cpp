// The PNG decoder against the samples its test files were made from (by
// libspng's encoder), and against files damaged on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "PngBuilder.h"
#include "WindowCorner.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks decoded pixels against expected ones computed separately from the same samples, so no
// reference images are stored. Make turns a Sampled description into a PngPicture, whose encoded
// bytes go to DecodeCorner, while Expected derives the wanted pixels from the samples directly.
// The damage tests start from such encoded files or from chunks put together by hand, alter them
// through small helpers that return a new byte vector, and compare the exception's text. The last
// test follows the progress callback and its power to cancel.
enum : int { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

// A repeatable pseudo-random value for one channel of one pixel, so a failure recurs with the same
// data. The unsigned arithmetic wraps by definition. The right shifts bring high bits down, which
// matters because Make keeps only the low bits.
std::uint32_t Hash(int x, int y, int c) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                    static_cast<std::uint32_t>(c + 1) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ h >> 15;
}

// SampledCases fills this by position, so reordering the fields would silently change the cases.
struct Sampled {
  const char* Name;
  int Width;
  int Height;
  int ColourType;
  int BitDepth;
  bool Interlaced = false;
  int PaletteSize = 0;  // for palette pictures; indices go up to 2^depth - 1 whatever the size
  double Gamma = 0;
};

// Samples that use every bit of the depth, alpha included.
PngPicture Make(const Sampled& s) {
  PngPicture p{.Width = s.Width, .Height = s.Height, .ColourType = s.ColourType, .BitDepth = s.BitDepth,
               .Interlaced = s.Interlaced, .Gamma = s.Gamma};
  const int channels = PngChannels(s.ColourType);
  // Depth 1 gives mask 1 and depth 16 gives 0xFFFF; the shift stays within 32 bits for both.
  const std::uint32_t mask = (1u << s.BitDepth) - 1;
  // Rows from the top, pixels from the left, channels interleaved: Expected indexes the samples in
  // this same order.
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < s.Width; ++x)
      for (int c = 0; c < channels; ++c) p.Samples.push_back(static_cast<std::uint16_t>(Hash(x, y, c) & mask));
  for (int i = 0; i < s.PaletteSize; ++i) {
    p.Palette.push_back(Hash(i, 0, 7) & 0xFFFFFF);
    // Alphas differ between entries and wrap past 255 (entry 7: 259 becomes 3), so a decoder that
    // applied them would change the colours and fail.
    p.PaletteAlpha.push_back(static_cast<std::uint8_t>(i * 37));  // tRNS, to be ignored
  }
  return p;
}

// A sample as 0..255: nearest for 16 bits (v / 257 is never halfway),
// exact scaling for the lower depths.
std::uint32_t To8(std::uint32_t v, int depth) {
  if (depth == 16) return static_cast<std::uint32_t>(std::lround(v / 257.0));
  // The division leaves no remainder, as 255 is a multiple of 1, 3, 15 and 255: a 2-bit 2 becomes
  // 2 * 255 / 3 = 170, and 8-bit values stay as they are.
  return v * 255 / ((1u << depth) - 1);
}

// The top-left 513 x 513 pixels that the samples stand for: alpha dropped,
// an index past the palette black.
std::vector<std::uint32_t> Expected(const PngPicture& p) {
  const int channels = PngChannels(p.ColourType);
  const int width = std::min(p.Width, 513), height = std::min(p.Height, 513);
  std::vector<std::uint32_t> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The row step is the picture's full width, not the clipped one: with 600 RGB pixels a row,
      // row 1 starts at sample 1800 even though only 513 pixels are kept.
      const std::uint16_t* s = &p.Samples[(static_cast<std::size_t>(y) * p.Width + x) * channels];
      const auto at = [&](int c) { return To8(s[c], p.BitDepth); };
      switch (p.ColourType) {
        // A palette index is used raw; scaling it with To8 would pick the wrong entry at depths
        // below 8.
        case Palette: out.push_back(s[0] < p.Palette.size() ? p.Palette[s[0]] : 0); break;
        case Rgb:
        case Rgba: out.push_back(at(0) << 16 | at(1) << 8 | at(2)); break;
        // Grey with or without alpha: multiplying copies the byte into all three channels, 0x80
        // giving 0x808080. The alpha in s[1] is never read.
        default: out.push_back(at(0) * 0x010101u); break;
      }
    }
  return out;
}

std::vector<Sampled> SampledCases() {
  std::vector<Sampled> cases;
  for (bool interlaced : {false, true}) {
    // At 13 pixels a row, depths 1, 2 and 4 end inside a byte (13, 26 and 52 bits), so the padding
    // at row ends is exercised. The size also leaves none of the seven Adam7 passes empty.
    for (int depth : {1, 2, 4, 8, 16}) cases.push_back({"grey", 13, 11, Grey, depth, interlaced});
    for (int depth : {1, 2, 4, 8}) cases.push_back({"palette", 13, 11, Palette, depth, interlaced, 1 << depth});
    for (int depth : {8, 16}) {
      cases.push_back({"RGB", 13, 11, Rgb, depth, interlaced});
      cases.push_back({"grey + alpha", 13, 11, GreyAlpha, depth, interlaced});
      cases.push_back({"RGBA", 13, 11, Rgba, depth, interlaced});
    }
  }
  cases.push_back({"palette of 5 entries, indices up to 255", 9, 7, Palette, 8, false, 5});
  cases.push_back({"palette of 3 entries, interlaced, indices up to 15", 9, 7, Palette, 4, true, 3});
  cases.push_back({"1 x 1 interlaced: six passes empty", 1, 1, Rgb, 16, true});
  cases.push_back({"3 x 2 interlaced", 3, 2, GreyAlpha, 8, true});
  // The 0 fills PaletteSize so that 0.2 lands in Gamma. Expected takes no account of gamma, so
  // applying it would fail the case.
  cases.push_back({"gAMA 0.2, not applied", 5, 4, Rgb, 8, false, 0, 0.2});
  cases.push_back({"600 x 530 RGB", 600, 530, Rgb, 8, false});
  cases.push_back({"600 x 530 palette 4 bits, interlaced", 600, 530, Palette, 4, true, 16});
  cases.push_back({"530 x 600 grey 1 bit, interlaced", 530, 600, Grey, 1, true});
  cases.push_back({"517 x 515 RGBA 16 bits, interlaced", 517, 515, Rgba, 16, true});
  return cases;
}

TEST(PngDecoder, EveryColourTypeAndDepthGivesTheStoredColours) {
  for (const Sampled& s : SampledCases()) {
    SCOPED_TRACE(std::string(s.Name) + ", depth " + std::to_string(s.BitDepth) +
                 (s.Interlaced ? ", interlaced" : ""));
    const PngPicture source = Make(s);
    const Bytes file = source.Encode();
    // Skips the 8-byte signature and the 8 bytes of IHDR's length and type; byte 12 of its data is
    // the interlace method. Without this check the interlaced cases could pass on plain files.
    ASSERT_EQ(file[8 + 8 + 12], s.Interlaced ? 1 : 0) << "the encoder did not interlace as asked";
    const LoadedPicture picture = DecodeCorner(PictureKind::Png, file);
    // The full size is that of the file, while Width and Height describe the decoded corner, at
    // most 513 each way.
    EXPECT_EQ(picture.FullWidth, s.Width);
    EXPECT_EQ(picture.FullHeight, s.Height);
    ASSERT_EQ(picture.Width, std::min(s.Width, 513));
    ASSERT_EQ(picture.Height, std::min(s.Height, 513));
    EXPECT_EQ(picture.Pixels, Expected(source));
  }
}

TEST(PngDecoder, SixteenBitSamplesRoundToTheNearestByte) {
  // The values sit on both sides of the rounding steps: 385 / 257 is 1.498 and gives 1, 386 / 257
  // is 1.502 and gives 2. Merely keeping the high byte would turn 129 into 0 and fail.
  const PngPicture p{.Width = 8, .ColourType = Grey, .BitDepth = 16,
                     .Samples = {0, 128, 129, 385, 386, 32767, 32768, 65535}};
  EXPECT_EQ(DecodeCorner(PictureKind::Png, p.Encode()).Pixels,
            (std::vector<std::uint32_t>{0, 0, 0x010101, 0x010101, 0x020202, 0x7F7F7F, 0x808080, 0xFFFFFF}));
}

// --- Damaged files -----------------------------------------------------------

Bytes Flipped(Bytes file, std::size_t at) {
  file.at(at) ^= 0x01;
  return file;
}

// The chunk argument is the offset of the big-endian length field. Type, data and a 4-byte CRC
// follow, so data starts at +8 and the CRC's last byte is at +11 plus the length.
std::size_t ChunkLength(const Bytes& file, std::size_t chunk) {
  return std::size_t{file[chunk]} << 24 | std::size_t{file[chunk + 1]} << 16 | std::size_t{file[chunk + 2]} << 8 |
         file[chunk + 3];
}

// The last byte of the chunk's CRC changed.
Bytes WithBadCrc(const Bytes& file, std::size_t chunk) { return Flipped(file, chunk + 11 + ChunkLength(file, chunk)); }

// A byte of the chunk's data changed, with a CRC that fits again.
Bytes WithChangedData(const Bytes& file, std::size_t chunk, std::size_t offset) {
  Bytes out = Flipped(file, chunk + 8 + offset);
  // Without a fitting CRC the decoder would report the checksum and the damage would never reach
  // the zlib checks.
  FixPngChunkCrc(out, chunk);
  return out;
}

// The position must be a chunk boundary, or the chunks after it would no longer parse.
Bytes Inserted(const Bytes& file, std::size_t at, const Bytes& chunk) {
  Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
  return out;
}

// The size must not exceed the file's, as the end iterator is not checked.
Bytes Cut(const Bytes& file, std::size_t size) { return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)); }

// A text chunk's header claiming the given length, with nothing after it.
Bytes ClaimedChunk(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 't', 'E', 'X', 't'};
}

struct Damaged {
  const char* Name;
  Bytes File;
  std::string Message;
};

std::vector<Damaged> DamagedFiles() {
  const Bytes good = Make({"small", 5, 4, Rgb, 8}).Encode();
  const std::size_t idat = FindPngChunk(good, "IDAT");
  const std::size_t iend = FindPngChunk(good, "IEND");
  const std::size_t idatLength = ChunkLength(good, idat);
  const Bytes text = PngChunk("tEXt", Bytes{'k', 0, 'v'});
  // All but the kept rows: the damage is met only after them.
  const Bytes large = Make({"large", 600, 600, Grey, 8}).Encode();
  const std::size_t largeIdat = FindPngChunk(large, "IDAT");
  // That is 4 * 16 = 64 bytes: complete for a 5 x 4 header, but 16 short of the 80 that a 5 x 5
  // header calls for.
  const Bytes rows(4 * (1 + 5 * 3), 0);  // four rows of filter byte 0 and black
  Bytes badFilter = rows;
  // PNG defines filter types 0 to 4, so 5 is the first invalid one.
  badFilter[0] = 5;

  Bytes bitmap(62, 0);
  bitmap[0] = 'B';
  bitmap[1] = 'M';

  const std::string crc = "PNG error: invalid chunk checksum";
  const std::string endOfStream = "PNG error: end of stream";
  const std::string stream = "PNG error: IDAT stream error";
  // Offset 8 is IHDR, straight after the signature; the loose text chunk is damaged at offset 0
  // before it is inserted. Data offset 0 hits the zlib header, and the last data byte belongs to
  // the Adler-32.
  return {
      {"CRC of the pixel data wrong", WithBadCrc(good, idat), crc},
      {"CRC of the header wrong", WithBadCrc(good, 8), crc},
      {"CRC of IEND wrong", WithBadCrc(good, iend), crc},
      {"CRC of a text chunk after the pixels wrong", Inserted(good, iend, WithBadCrc(text, 0)), crc},
      {"CRC of the pixel data wrong, after the kept rows", WithBadCrc(large, largeIdat), crc},
      {"cut inside the pixel data", Cut(good, idat + 8 + idatLength / 2), endOfStream},
      {"no IEND", Cut(good, iend), endOfStream},
      {"cut inside the CRC of IEND", Cut(good, good.size() - 2), endOfStream},
      {"cut before the CRC of IEND", Cut(good, good.size() - 4), endOfStream},
      {"zlib header wrong", WithChangedData(good, idat, 0), stream},
      {"zlib checksum wrong", WithChangedData(good, idat, idatLength - 1), stream},
      {"pixel data short of the last row",
       PngFile({PngHeader(5, 5, 8, Rgb), PngChunk("IDAT", Deflate(rows)), PngChunk("IEND", {})}),
       "PNG error: IDAT stream too short"},
      {"filter type 5", PngFile({PngHeader(5, 4, 8, Rgb), PngChunk("IDAT", Deflate(badFilter)),
                                 PngChunk("IEND", {})}),
       "PNG error: invalid scanline filter"},
      {"chunk length 2^31 - 1, the file ending after it", Inserted(good, idat, ClaimedChunk(0x7FFFFFFF)),
       endOfStream},
      {"chunk length 2^31", Inserted(good, idat, ClaimedChunk(0x80000000u)),
       "PNG error: chunk exceeds maximum standard length"},
      {"unknown critical chunk", Inserted(good, iend, PngChunk("CRIT", Bytes{1, 2})), "PNG error: unknown critical chunk"},
      {"empty file", {}, endOfStream},
      {"the signature alone", Cut(good, 8), endOfStream},
      // libspng reads signature and header (33 bytes) before it looks at them.
      {"a bitmap of 62 bytes", bitmap, "PNG error: invalid signature"},
      {"a bitmap of 20 bytes", Cut(bitmap, 20), endOfStream},
  };
}

TEST(PngDecoder, DamageAnywhereInTheFileRaisesLibspngsMessage) {
  for (const Damaged& d : DamagedFiles()) {
    SCOPED_TRACE(d.Name);
    try {
      DecodeCorner(PictureKind::Png, d.File);
      // Does not throw, so the loop goes on to the next file. An exception of another type is not
      // caught here and ends the test as a failure.
      ADD_FAILURE() << "no error";
    } catch (const EPNG& e) {
      EXPECT_EQ(e.message(), d.Message);
    }
  }
}

TEST(PngDecoder, ProgressCountsTheScanlinesOfEveryPass) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    const Bytes file = Make({"tall", 3, 200, Grey, 8, interlaced}).Encode();
    std::vector<long long> done;
    DecodeCorner(PictureKind::Png, file, [&](long long d, long long total) {
      // At 3 pixels wide the second pass, which starts at column 4, has nothing to hold.
      EXPECT_EQ(total, interlaced ? 350 : 200);  // Adam7: 25 + 25 + 50 + 50 + 100 + 100, the second pass empty
      done.push_back(d);
      return true;
    });
    // Reports come every 64 scanlines and once more at the total. The count runs on across passes
    // instead of restarting: 350 is 5 * 64 + 30.
    EXPECT_EQ(done, interlaced ? (std::vector<long long>{64, 128, 192, 256, 320, 350})
                               : (std::vector<long long>{64, 128, 192, 200}));
    // A callback that returns false cancels the decoding, which surfaces as EAbort rather than
    // EPNG.
    EXPECT_THROW(DecodeCorner(PictureKind::Png, file, [](long long, long long) { return false; }), EAbort);
  }
}

}  // namespace
