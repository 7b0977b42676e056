#include "BmpDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <vector>

#include "Exceptions.h"

namespace {

constexpr std::uint64_t FileHeaderSize = 14;
constexpr std::uint64_t CoreHeaderSize = 12;
constexpr std::uint64_t InfoHeaderSize = 40;
// From this size on the red, green and blue masks are part of the header.
constexpr std::uint64_t MasksInHeaderSize = 52;
constexpr std::uint64_t MasksSize = 12;

// Beyond this the pixel store could not be addressed with a signed 32-bit
// size, so no real bitmap can be that big.
constexpr std::uint64_t MaxPixelBytes = std::uint64_t{1} << 31;

// How often the caller hears of the work: rows of uncompressed pixels, or
// bytes of a run-length stream.
constexpr int ProgressRows = 64;
constexpr std::uint64_t ProgressStreamBytes = 64 * 1024;

enum : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3 };

// Little-endian fields read in order through a window onto the file, never
// past its end: a field that is not wholly there is a read error.
class ByteCursor {
public:
  ByteCursor(const ByteSource& source, std::uint64_t pos) : Source(source), Size(source.Size()), Pos(pos) {}

  std::uint64_t Position() const { return Pos; }
  std::uint64_t Left() const { return Pos < Size ? Size - Pos : 0; }
  bool Has(std::uint64_t n) const { return n <= Left(); }

  void Need(std::uint64_t n) const {
    if (!Has(n)) throw EReadError();
  }
  void Skip(std::uint64_t n) {
    Need(n);
    Pos += n;
  }
  // The next n bytes (n at most a window, all of them in the file) in one
  // piece; the cursor stays where it is.
  const std::uint8_t* Peek(std::size_t n) {
    Need(n);
    if (Pos < WindowStart || Pos + n > WindowStart + WindowLength) {
      WindowStart = Pos;
      WindowLength = Source.ReadAt(Pos, Window);
      if (WindowLength < n) throw EReadError();
    }
    return Window.data() + (Pos - WindowStart);
  }
  std::uint8_t U8() {
    const std::uint8_t value = *Peek(1);
    ++Pos;
    return value;
  }
  std::uint16_t U16() {
    const std::uint8_t* b = Peek(2);
    Pos += 2;
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
  }
  std::uint32_t U32() {
    const std::uint8_t* b = Peek(4);
    Pos += 4;
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

private:
  const ByteSource& Source;
  std::uint64_t Size;
  std::uint64_t Pos;
  std::array<std::uint8_t, 1 << 14> Window;
  std::uint64_t WindowStart = 0;
  std::size_t WindowLength = 0;
};

// What the file and bitmap headers say, as far as the decoder uses it.
struct BmpHeader {
  std::uint64_t PixelOffset = 0;  // bfOffBits
  std::uint64_t HeaderSize = 0;
  bool Core = false;
  std::int64_t Width = 0;
  std::int64_t Height = 0;  // always positive; TopDown tells the row order
  bool TopDown = false;
  unsigned Planes = 0;
  unsigned BitCount = 0;
  std::uint32_t Compression = BiRgb;
  std::uint32_t ColoursUsed = 0;
  std::array<std::uint32_t, 3> Masks{};  // red, green, blue, when in the header
};

// ---------------------------------------------------------------- headers

void ReadCoreHeader(ByteCursor& in, BmpHeader& header) {
  header.Core = true;
  header.Width = in.U16();
  header.Height = in.U16();
  header.Planes = in.U16();
  header.BitCount = in.U16();
}

void ReadInfoHeader(ByteCursor& in, BmpHeader& header) {
  header.Width = in.I32();
  const std::int64_t height = in.I32();
  header.TopDown = height < 0;
  header.Height = height < 0 ? -height : height;
  header.Planes = in.U16();
  header.BitCount = in.U16();
  header.Compression = in.U32();
  in.Skip(12);  // image size and densities: nothing here depends on them
  header.ColoursUsed = in.U32();
  in.Skip(4);  // important colours
  if (header.HeaderSize >= MasksInHeaderSize)
    for (std::uint32_t& mask : header.Masks) mask = in.U32();
}

// Reads the file header and the bitmap header; the cursor is left just
// after the bitmap header, whatever its announced size.
BmpHeader ReadHeaders(ByteCursor& in) {
  if (!in.Has(FileHeaderSize)) throw EReadError();
  if (in.U8() != 'B' || in.U8() != 'M') throw EInvalidGraphic();
  in.Skip(8);  // file size and reserved words
  BmpHeader header;
  header.PixelOffset = in.U32();

  header.HeaderSize = in.U32();
  if (header.HeaderSize != CoreHeaderSize && header.HeaderSize < InfoHeaderSize)
    throw EInvalidGraphic();
  const std::uint64_t rest = header.HeaderSize - 4;
  in.Need(rest);
  const std::uint64_t headerEnd = in.Position() + rest;
  if (header.HeaderSize == CoreHeaderSize)
    ReadCoreHeader(in, header);
  else
    ReadInfoHeader(in, header);
  in.Skip(headerEnd - in.Position());
  return header;
}

std::uint64_t RowBytes(const BmpHeader& header) {
  const std::uint64_t bits = static_cast<std::uint64_t>(header.Width) * header.BitCount;
  return (bits + 31) / 32 * 4;
}

bool CompressionFitsDepth(std::uint32_t compression, unsigned bitCount) {
  switch (compression) {
    case BiRgb: return true;
    case BiRle8: return bitCount == 8;
    case BiRle4: return bitCount == 4;
    case BiBitfields: return bitCount == 16 || bitCount == 32;
    default: return false;
  }
}

void CheckHeader(const BmpHeader& header) {
  const unsigned depth = header.BitCount;
  const bool knownDepth =
      depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  if (header.Planes != 1 || header.Width <= 0 || header.Height == 0 || !knownDepth ||
      !CompressionFitsDepth(header.Compression, depth))
    throw EInvalidGraphic();
  // Each factor is checked alone first, so the product cannot overflow.
  const std::uint64_t rowBytes = RowBytes(header);
  const auto rows = static_cast<std::uint64_t>(header.Height);
  if (rowBytes >= MaxPixelBytes || rows >= MaxPixelBytes || rowBytes * rows >= MaxPixelBytes)
    throw EInvalidGraphic();
}

// ------------------------------------------------------- colours and masks

// One colour channel of a direct-colour pixel: the bits under the mask,
// scaled so that the largest value they can hold becomes 255.
struct Channel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint64_t Max = 0;

  explicit Channel(std::uint32_t mask = 0) : Mask(mask) {
    if (mask == 0) return;  // a missing channel reads as 0
    Shift = std::countr_zero(mask);
    Max = mask >> Shift;
  }

  std::uint32_t Value(std::uint32_t raw) const {
    if (Max == 0) return 0;
    const std::uint64_t v = (raw & Mask) >> Shift;
    return static_cast<std::uint32_t>((v * 255 * 2 + Max) / (2 * Max));
  }
};

// Turns raw pixel values into 0x00RRGGBB words: through the colour table
// for 1 to 8 bits, through the channel masks above that.
struct ColourMap {
  unsigned BitCount = 0;
  std::array<std::uint32_t, 256> Palette{};  // indices past the file's table stay black
  std::array<Channel, 3> Channels;

  // A colour table of greys alone (entries past the file's are black).
  bool Grey() const { return BitCount <= 8 && std::all_of(Palette.begin(), Palette.end(), IsGrey); }

  std::uint32_t Of(std::uint32_t raw) const {
    if (BitCount <= 8) return Palette[raw & 0xFF];
    return Channels[0].Value(raw) << 16 | Channels[1].Value(raw) << 8 | Channels[2].Value(raw);
  }
};

std::array<std::uint32_t, 3> DefaultMasks(unsigned bitCount) {
  if (bitCount == 16) return {0x7C00, 0x03E0, 0x001F};
  return {0xFF0000, 0x00FF00, 0x0000FF};
}

// Bit masks of a BI_BITFIELDS file: inside the larger headers, otherwise
// the twelve bytes right after the header.
std::array<std::uint32_t, 3> ReadMasks(ByteCursor& in, const BmpHeader& header) {
  if (header.Compression != BiBitfields) return DefaultMasks(header.BitCount);
  if (header.HeaderSize >= MasksInHeaderSize) return header.Masks;
  in.Need(MasksSize);
  return {in.U32(), in.U32(), in.U32()};
}

// True when bfOffBits points past the headers and no further than the end
// of the file; otherwise the pixels are taken to follow the colour table.
bool UsablePixelOffset(const BmpHeader& header, std::uint64_t tableStart, std::uint64_t fileSize) {
  return header.PixelOffset >= tableStart && header.PixelOffset <= fileSize;
}

std::uint64_t PaletteEntries(const BmpHeader& header, std::uint64_t tableStart,
                             std::uint64_t fileSize) {
  if (header.BitCount > 8) return header.ColoursUsed;  // a table nothing indexes
  if (!header.Core)
    return header.ColoursUsed != 0 ? header.ColoursUsed : std::uint64_t{1} << header.BitCount;
  // Core files may hold a shorter table than their depth allows; the room
  // left before the pixels tells how long.
  const std::uint64_t full = std::uint64_t{1} << header.BitCount;
  if (!UsablePixelOffset(header, tableStart, fileSize)) return full;
  return std::min(full, (header.PixelOffset - tableStart) / 3);
}

// Reads the colour table, of which only the first 256 entries can be
// indexed; the whole table must be in the file.
void ReadPalette(ByteCursor& in, const BmpHeader& header, ColourMap& colours) {
  const std::uint64_t entrySize = header.Core ? 3 : 4;
  const std::uint64_t entries = PaletteEntries(header, in.Position(), in.Position() + in.Left());
  in.Need(entries * entrySize);
  const std::uint64_t kept = std::min<std::uint64_t>(entries, colours.Palette.size());
  for (std::uint64_t i = 0; i < kept; ++i) {
    const std::uint32_t blue = in.U8(), green = in.U8(), red = in.U8();
    if (!header.Core) in.U8();
    colours.Palette[i] = red << 16 | green << 8 | blue;
  }
  in.Skip((entries - kept) * entrySize);
}

// ------------------------------------------------------------ pixel rows

// The raw value of pixel x of a row (or of an absolute run), bits taken
// from the high end of each byte first.
std::uint32_t RawPixel(const std::uint8_t* row, std::uint64_t x, unsigned bitCount) {
  switch (bitCount) {
    case 1: return row[x / 8] >> (7 - x % 8) & 1;
    case 4: return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    case 8: return row[x];
    case 16: return std::uint32_t{row[2 * x]} | std::uint32_t{row[2 * x + 1]} << 8;
    case 24:
      return std::uint32_t{row[3 * x]} | std::uint32_t{row[3 * x + 1]} << 8 |
             std::uint32_t{row[3 * x + 2]} << 16;
    default:
      return std::uint32_t{row[4 * x]} | std::uint32_t{row[4 * x + 1]} << 8 |
             std::uint32_t{row[4 * x + 2]} << 16 | std::uint32_t{row[4 * x + 3]} << 24;
  }
}

// Where a file's pixels are and how they read, for the row decoders.
struct PixelData {
  const ByteSource& File;
  std::uint64_t Start = 0;  // offset of the first stored row
  const BmpHeader& Header;
  const ColourMap& Colours;
};

void Report(const ProgressCallback& progress, long long done, long long total) {
  if (progress && !progress(done, total)) throw EAbort();
}

// The words of a region's rows, or of the whole region, within the cap.
std::vector<std::uint32_t> RegionWords(RowRegion region, int rows, std::uint32_t fill) {
  const std::uint64_t words = std::uint64_t(region.Width) * static_cast<std::uint64_t>(rows);
  if (words * sizeof(std::uint32_t) > MaxRegionBufferBytes) throw EInvalidGraphic();
  return std::vector<std::uint32_t>(words, fill);
}

// Only the bytes of the region's pixels are read, a row at a time straight
// from where it lies in the file, top row first whatever the file's order;
// a row or pixel the file does not reach is the fill.
void DecodeUncompressed(const PixelData& data, RowRegion region, RowSink& sink, const ProgressCallback& progress) {
  const BmpHeader& header = data.Header;
  const unsigned bits = header.BitCount;
  const std::uint64_t rowBytes = RowBytes(header);
  // The region's columns begin in this byte of a row, after `skip` pixels
  // of it (below 8 bits a pixel).
  const std::uint64_t firstByte = std::uint64_t(region.Left) * bits / 8;
  const std::uint64_t skip = std::uint64_t(region.Left) * bits % 8 / bits;
  const std::uint64_t regionBytes =
      std::min<std::uint64_t>(rowBytes - firstByte, ((skip + std::uint64_t(region.Width)) * bits + 7) / 8);
  std::vector<std::uint32_t> out = RegionWords(region, 1, 0);
  std::vector<std::uint8_t> row(regionBytes);
  for (int y = 0; y < region.Height; ++y) {
    if (y % ProgressRows == 0) Report(progress, y, region.Height);
    const auto pictureRow = static_cast<std::uint64_t>(region.Top + y);
    const std::uint64_t fileRow = header.TopDown ? pictureRow : static_cast<std::uint64_t>(header.Height) - 1 - pictureRow;
    const std::size_t bytes = data.File.ReadAt(data.Start + fileRow * rowBytes + firstByte, row);
    const std::uint64_t inBytes = bytes * 8 / bits;
    const std::uint64_t present =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(region.Width), inBytes > skip ? inBytes - skip : 0);
    for (std::uint64_t x = 0; x < present; ++x) out[x] = data.Colours.Of(RawPixel(row.data(), skip + x, bits));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(present), out.end(), data.Colours.Of(0));
    sink.Row(y, out.data());
  }
  Report(progress, region.Height, region.Height);
}

// ---------------------------------------------------------- run lengths

// Where the run-length stream has got to, and the writing of pixels into
// the region, held whole: the stream sets its rows in any order. Positions
// are 64-bit so that any number of deltas can move them anywhere without
// overflow; nothing outside the region is ever touched.
class RleWriter {
public:
  RleWriter(const BmpHeader& header, const ColourMap& colours, RowRegion region)
      : Header(header), Colours(colours), Region(region), Pixels(RegionWords(region, region.Height, colours.Of(0))) {}

  std::int64_t X = 0;
  std::int64_t Row = 0;  // in stream order: the bottom row first unless top-down

  // No later row can be kept: the stream need not be read further.
  bool Finished() const {
    return Row >= Header.Height || (Header.TopDown && Row >= Region.Top + Region.Height);
  }

  // Writes count pixels from X on, pixel i having palette index index(i).
  template <typename IndexOf>
  void Put(std::int64_t count, IndexOf index) {
    std::uint32_t* row = KeptRow();
    const std::int64_t begin = std::max<std::int64_t>(X, Region.Left);
    const std::int64_t end = std::min<std::int64_t>(X + count, Region.Left + Region.Width);
    if (row != nullptr)
      for (std::int64_t x = begin; x < end; ++x) row[x - Region.Left] = Colours.Of(index(x - X));
    X += count;
  }

  void Deliver(RowSink& sink) const {
    for (int y = 0; y < Region.Height; ++y) sink.Row(y, Pixels.data() + static_cast<std::size_t>(y) * Region.Width);
  }

private:
  std::uint32_t* KeptRow() {
    if (Row >= Header.Height) return nullptr;
    const std::int64_t y = (Header.TopDown ? Row : Header.Height - 1 - Row) - Region.Top;
    if (y < 0 || y >= Region.Height) return nullptr;
    return Pixels.data() + static_cast<std::size_t>(y) * Region.Width;
  }

  const BmpHeader& Header;
  const ColourMap& Colours;
  RowRegion Region;
  std::vector<std::uint32_t> Pixels;
};

// An absolute run: count indices as stored, the run padded to a whole
// 16-bit word. A run cut off by the end of the file writes what is there.
void AbsoluteRun(ByteCursor& in, unsigned count, unsigned bitCount, RleWriter& out) {
  const std::uint64_t bytes = (std::uint64_t{count} * bitCount + 7) / 8;
  const std::uint64_t padded = (bytes + 1) / 2 * 2;
  const std::uint64_t present = std::min<std::uint64_t>(count, in.Left() * 8 / bitCount);
  const std::uint8_t* data = in.Peek(std::min(bytes, in.Left()));
  out.Put(static_cast<std::int64_t>(present),
          [&](std::int64_t i) { return RawPixel(data, static_cast<std::uint64_t>(i), bitCount); });
  in.Skip(std::min(padded, in.Left()));
}

// Runs the whole stream; time grows with the file, not with the claimed
// size, since every code costs at least two bytes and does bounded work.
void DecodeRle(const PixelData& data, RowRegion region, RowSink& sink, const ProgressCallback& progress) {
  ByteCursor in(data.File, data.Start);
  RleWriter out(data.Header, data.Colours, region);
  const auto total = static_cast<long long>(in.Left());
  std::uint64_t nextReport = 0;
  while (!out.Finished() && in.Has(2)) {
    const std::uint64_t done = in.Position() - data.Start;
    if (done >= nextReport) {
      Report(progress, static_cast<long long>(done), total);
      nextReport = done + ProgressStreamBytes;
    }
    const unsigned count = in.U8();
    const unsigned code = in.U8();
    if (count > 0) {
      // An encoded run: one index, or two alternating at 4 bits.
      const bool fourBit = data.Header.BitCount == 4;
      out.Put(count, [&](std::int64_t i) { return !fourBit ? code : i % 2 == 0 ? code >> 4 : code & 0x0F; });
      continue;
    }
    if (code == 0) {  // end of line
      out.X = 0;
      ++out.Row;
    } else if (code == 1) {  // end of picture
      break;
    } else if (code == 2) {  // delta: move right and on by the next two bytes
      if (!in.Has(2)) break;
      out.X += in.U8();
      out.Row += in.U8();
    } else {
      AbsoluteRun(in, code, data.Header.BitCount, out);
    }
  }
  Report(progress, total, total);
  out.Deliver(sink);
}

}  // namespace

void DecodeBmp(const ByteSource& file, RowSink& sink, const ProgressCallback& progress) {
  if (file.Size() == 0) return;
  ByteCursor in(file, 0);
  const BmpHeader header = ReadHeaders(in);
  CheckHeader(header);

  ColourMap colours;
  colours.BitCount = header.BitCount;
  const auto masks = ReadMasks(in, header);
  for (std::size_t i = 0; i < masks.size(); ++i) colours.Channels[i] = Channel(masks[i]);
  const std::uint64_t tableStart = in.Position();
  ReadPalette(in, header, colours);
  const std::uint64_t start =
      UsablePixelOffset(header, tableStart, file.Size()) ? header.PixelOffset : in.Position();

  const PixelData data{.File = file, .Start = start, .Header = header, .Colours = colours};

  const int width = static_cast<int>(header.Width), height = static_cast<int>(header.Height);
  if (colours.Grey()) sink.StoredGrey();
  const RowRegion region = ClampedRegion(sink.Begin(width, height), width, height);
  if (header.Compression == BiRle8 || header.Compression == BiRle4)
    DecodeRle(data, region, sink, progress);
  else
    DecodeUncompressed(data, region, sink, progress);
}
