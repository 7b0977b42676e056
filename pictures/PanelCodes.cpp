/*
 * Turns picture rows into 4-bit panel codes and writes them as raw bytes, a C array or a PNG. A
 * decoder's rows enter CodesSink, which rounds them when dithering is on, and go on to
 * CodesWriter, which looks up one 0x0RGB word a pixel, packs the row where the container wants it
 * and hands it to that container's writer. Begin must come before the rows, since it settles the
 * layout, sizes the row buffers and creates the container. Finish closes the container's data, and
 * SaveCodes commits the file only after that.
 */
#include "PanelCodes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <span>

#include "Exceptions.h"
#include "GreyPicture.h"
#include "PictureFile.h"
#include "PngWriter.h"
#include "RowSink.h"

namespace {

// Read in both directions, by LayoutName and LayoutNamed. A new layout needs an entry here, and a
// case in each switch over PanelLayout below.
constexpr std::array<std::pair<PanelLayout, std::string_view>, 4> LayoutNames = {{
    {PanelLayout::Grey4, "grey4"},
    {PanelLayout::Rgb444, "rgb444"},
    {PanelLayout::Rgbx4444, "rgbx4444"},
    {PanelLayout::Xrgb4444, "xrgb4444"},
}};

// A code word holds red in bits 8 to 11, green in 4 to 7 and blue in 0 to 3: 0x0A5C is red 10,
// green 5, blue 12.
std::uint8_t Red(std::uint16_t codes) { return static_cast<std::uint8_t>(codes >> 8 & 0xF); }
std::uint8_t Green(std::uint16_t codes) { return static_cast<std::uint8_t>(codes >> 4 & 0xF); }
std::uint8_t Blue(std::uint16_t codes) { return static_cast<std::uint8_t>(codes & 0xF); }

// low must be at most 15, or its upper bits would run into the high nibble.
std::uint8_t Nibbles(std::uint8_t high, std::uint8_t low) { return static_cast<std::uint8_t>(high << 4 | low); }

// Takes the blue nibble as the grey code and ignores the other two. Codes 0x333 and 0xAAA give
// 0x3A with FirstHigh, 0xA3 otherwise. The last pixel of an odd width is paired with 0.
void PackGrey(NibbleOrder order, const std::uint16_t* codes, int width, std::uint8_t* bytes) {
  for (int x = 0; x < width; x += 2) {
    const std::uint8_t first = Blue(codes[x]), second = x + 1 < width ? Blue(codes[x + 1]) : 0;
    *bytes++ = order == NibbleOrder::FirstHigh ? Nibbles(first, second) : Nibbles(second, first);
  }
}

// Codes 0x123 and 0x456 become the bytes 0x12 0x34 0x56.
void PackRgb444(const std::uint16_t* codes, int width, std::uint8_t* bytes) {
  int x = 0;
  for (; x + 1 < width; x += 2) {
    const std::uint16_t a = codes[x], b = codes[x + 1];
    *bytes++ = Nibbles(Red(a), Green(a));
    *bytes++ = Nibbles(Blue(a), Red(b));
    *bytes++ = Nibbles(Green(b), Blue(b));
  }
  // An odd last pixel takes two bytes, the final nibble 0: 0x123 gives 0x12 0x30. So three pixels
  // fill five bytes, as CodeRowBytes counts them.
  if (x < width) {
    *bytes++ = Nibbles(Red(codes[x]), Green(codes[x]));
    *bytes = Nibbles(Blue(codes[x]), 0);
  }
}

// Code 0x123 becomes the word 0x1230 for Rgbx4444 and 0x0123 for Xrgb4444, the unused nibble being
// 0. The bytes are written one by one, so the result does not depend on the machine's own byte
// order.
void PackWords(const CodesLayout& layout, const std::uint16_t* codes, int width, std::uint8_t* bytes) {
  const int shift = layout.Layout == PanelLayout::Rgbx4444 ? 4 : 0;
  const bool big = layout.Words == WordOrder::Big;
  for (int x = 0; x < width; ++x) {
    const auto word = static_cast<std::uint16_t>(codes[x] << shift);
    const auto high = static_cast<std::uint8_t>(word >> 8), low = static_cast<std::uint8_t>(word);
    *bytes++ = big ? high : low;
    *bytes++ = big ? low : high;
  }
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // tolower is undefined for negative values other than EOF, which a plain char above 0x7F can be,
  // hence the cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool EndsWith(const std::string& text, std::string_view ending) {
  // The length is compared first, as the subtraction would wrap round for a text shorter than the
  // ending.
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::string Hex(std::uint8_t byte) {
  // Four characters and the terminating zero.
  char text[5];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// These words land inside a C comment in the header that CHeaderWriter writes, so they must not
// contain the sign that closes one.
std::string LayoutNote(const CodesLayout& layout) {
  switch (layout.Layout) {
    case PanelLayout::Grey4:
      return layout.Nibbles == NibbleOrder::FirstHigh ? "two pixels a byte, the first in the high nibble"
                                                      : "two pixels a byte, the first in the low nibble";
    case PanelLayout::Rgb444: return "two pixels in three bytes, R1G1 B1R2 G2B2";
    case PanelLayout::Rgbx4444:
    case PanelLayout::Xrgb4444:
      return std::string("a 16-bit word a pixel, ") +
             (layout.Layout == PanelLayout::Rgbx4444 ? "RGB in the high 12 bits" : "RGB in the low 12 bits") +
             (layout.Words == WordOrder::Little ? ", low byte first" : ", high byte first");
  }
  return {};
}

}  // namespace

std::string LayoutName(PanelLayout layout) {
  for (const auto& [named, name] : LayoutNames)
    if (named == layout) return std::string(name);
  return {};
}

// The match is exact, so "Grey4" with a capital finds nothing.
std::optional<PanelLayout> LayoutNamed(std::string_view name) {
  for (const auto& [layout, named] : LayoutNames)
    if (named == name) return layout;
  return std::nullopt;
}

bool HasWords(PanelLayout layout) { return layout == PanelLayout::Rgbx4444 || layout == PanelLayout::Xrgb4444; }

// Must agree with what the packers write, as CodesWriter sizes its row buffer by it. A width of 5
// takes 3 bytes as grey4, 8 as rgb444 and 10 as words.
std::size_t CodeRowBytes(PanelLayout layout, int width) {
  const auto w = static_cast<std::size_t>(width);
  switch (layout) {
    case PanelLayout::Grey4: return (w + 1) / 2;
    case PanelLayout::Rgb444: return (3 * w + 1) / 2;
    case PanelLayout::Rgbx4444:
    case PanelLayout::Xrgb4444: return 2 * w;
  }
  return 0;
}

// bytes needs room for CodeRowBytes of the layout. The nibble order counts for grey4 alone, the
// word order for the two 16-bit layouts alone.
void PackCodes(const CodesLayout& layout, const std::uint16_t* codes, int width, std::uint8_t* bytes) {
  switch (layout.Layout) {
    case PanelLayout::Grey4: PackGrey(layout.Nibbles, codes, width, bytes); break;
    case PanelLayout::Rgb444: PackRgb444(codes, width, bytes); break;
    case PanelLayout::Rgbx4444:
    case PanelLayout::Xrgb4444: PackWords(layout, codes, width, bytes); break;
  }
}

// CodeValues leads from a code to its level, and the loop inverts it. If codes 3 and 4 share a
// level, 4 is stored first and then overwritten by 3.
RowCodes::RowCodes(const CodeTables& tables) : CodeOfValue(CodesOfValues(tables)) {
  // Downwards, so that the lowest code of each level is the one kept.
  for (int code = CodeCount - 1; code >= 0; --code) CodeOfLevel[tables.CodeValues[code]] = static_cast<std::uint8_t>(code);
}

// The top byte of a pixel is masked away. Channels that look up to 1, 2 and 3 give 0x123, which
// holds only while each code is at most 15.
void RowCodes::OfValues(const std::uint32_t* pixels, int width, std::uint16_t* codes) const {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t p = pixels[x];
    codes[x] = static_cast<std::uint16_t>(CodeOfValue[p >> 16 & 0xFF] << 8 | CodeOfValue[p >> 8 & 0xFF] << 4 |
                                          CodeOfValue[p & 0xFF]);
  }
}

// For rows that dithering has already rounded: each channel is a level from CodeValues and is
// mapped straight back to its code, not rounded a second time.
void RowCodes::OfLevels(const std::uint32_t* levels, int width, std::uint16_t* codes) const {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t p = levels[x];
    codes[x] = static_cast<std::uint16_t>(CodeOfLevel[p >> 16 & 0xFF] << 8 | CodeOfLevel[p >> 8 & 0xFF] << 4 |
                                          CodeOfLevel[p & 0xFF]);
  }
}

// Case does not matter: "Panel.PNG" is a Png.
std::optional<CodesContainer> CodesContainerOfFile(std::string_view name) {
  const std::string lower = Lower(name);
  if (EndsWith(lower, ".bin")) return CodesContainer::Bin;
  if (EndsWith(lower, ".h")) return CodesContainer::CHeader;
  if (EndsWith(lower, ".png")) return CodesContainer::Png;
  return std::nullopt;
}

// One container's bytes: each row's codes as they come, packed or not.
class CodesContainerWriter {
public:
  virtual ~CodesContainerWriter() = default;
  // codes holds one word a pixel. packed is filled for Bin and CHeader only, as CodesWriter::Row
  // leaves out the packing for Png.
  virtual void Row(const std::uint16_t* codes, std::span<const std::uint8_t> packed) = 0;
  virtual void Finish() = 0;
};

namespace {

// Writes no header, so a reader has to know the width, height and layout from elsewhere.
class BinWriter final : public CodesContainerWriter {
public:
  explicit BinWriter(SaveTarget& file) : File(file) {}
  void Row(const std::uint16_t*, std::span<const std::uint8_t> packed) override {
    File.Write(packed.data(), packed.size());
  }
  void Finish() override {}

private:
  SaveTarget& File;
};

// The array's bytes run on across rows, sixteen to a line.
class CHeaderWriter final : public CodesContainerWriter {
public:
  // Writes everything up to the array's opening brace, its length included, so exactly height rows
  // must follow. The prefix goes into the C names unchanged and has to be valid there. A 5 x 2
  // picture in rgb444 has 8 bytes a row and a Total of 16.
  CHeaderWriter(SaveTarget& file, const CodesRequest& request, const CodesLayout& layout, int width, int height)
      : File(file) {
    const std::string& p = request.Prefix;
    const std::size_t rowBytes = CodeRowBytes(layout.Layout, width);
    Total = rowBytes * static_cast<std::size_t>(height);
    Put("#ifndef " + p + "_CODES_H\n#define " + p + "_CODES_H\n\n" +
        "/* A picture's codes by curvequant: " + std::to_string(width) + " x " + std::to_string(height) +
        " pixels, layout " + LayoutName(layout.Layout) + ",\n * " + LayoutNote(layout) +
        "; each row starts on a byte. */\n" +  //
        "#define " + p + "_WIDTH " + std::to_string(width) + "\n" +  //
        "#define " + p + "_HEIGHT " + std::to_string(height) + "\n" +
        "#define " + p + "_BYTES_PER_ROW " + std::to_string(rowBytes) + "\n" +
        "#define " + p + "_LAYOUT \"" + LayoutName(layout.Layout) + "\"\n\n" + CTables(request.Tables, p) +
        "\nstatic const unsigned char " + p + "_Codes[" + std::to_string(Total) + "] = {\n");
  }

  void Row(const std::uint16_t*, std::span<const std::uint8_t> packed) override {
    for (const std::uint8_t byte : packed) {
      Line += (Line.empty() ? "  " : " ") + Hex(byte);
      if (++Done < Total) Line += ",";
      // Line and Done live on between calls. With two rows of 10 bytes, the first line takes 10
      // and 6 bytes, and the last 4 are written when Done reaches Total, without a comma after
      // them.
      if (Done % BytesALine == 0 || Done == Total) {
        Line += "\n";
        Put(Line);
        Line.clear();
      }
    }
  }

  // Line is empty by now if all rows came, as the last byte flushed it.
  void Finish() override { Put("};\n\n#endif\n"); }

private:
  static constexpr std::size_t BytesALine = 16;
  void Put(const std::string& text) { File.Write(text.data(), text.size()); }

  SaveTarget& File;
  std::size_t Total = 0, Done = 0;
  std::string Line;
};

// The codes themselves as samples: a grey code as a 4-bit grey, a colour
// one stretched to 8 bits (code x 17), whose sBIT gives the 4 bits back.
class PngCodesWriter final : public CodesContainerWriter {
public:
  // Members are initialised in the order they are declared, and Samples and Writer both depend on
  // Grey, so Grey has to stay declared before them.
  PngCodesWriter(SaveTarget& file, const CodesLayout& layout, int width, int height, WorkerPool& workers, int level)
      : Grey(layout.Layout == PanelLayout::Grey4),
        Samples(PngRowBytes(Grey ? PngSamples::Grey4 : PngSamples::Rgb8, width)),
        Writer(file, width, height, workers, level,
               Grey ? PngFormat{PngSamples::Grey4} : PngFormat{PngSamples::Rgb8, 4}),
        Width(width) {}

  void Row(const std::uint16_t* codes, std::span<const std::uint8_t>) override {
    if (Grey) {
      // PNG puts the leftmost pixel in the high bits, so the requested nibble order plays no part
      // here.
      PackGrey(NibbleOrder::FirstHigh, codes, Width, Samples.data());
    } else {
      std::uint8_t* out = Samples.data();
      // Times 17 repeats the nibble: 7 becomes 119, or 0x77, and 15 becomes 255. The high four
      // bits are the code again.
      for (int x = 0; x < Width; ++x) {
        *out++ = static_cast<std::uint8_t>(Red(codes[x]) * 17);
        *out++ = static_cast<std::uint8_t>(Green(codes[x]) * 17);
        *out++ = static_cast<std::uint8_t>(Blue(codes[x]) * 17);
      }
    }
    Writer.WriteSamples(Samples);
  }
  void Finish() override { Writer.Finish(); }

private:
  const bool Grey;
  std::vector<std::uint8_t> Samples;
  PngRowWriter Writer;
  const int Width;
};

// The rows of a file through a rounding into a CodesWriter.
class CodesSink final : public RowSink {
public:
  CodesSink(CodesWriter& writer, const CodeTables& tables, const DitherChoice& dither)
      : Writer(writer), Rounding(tables, dither, RoundingsRead::Smart) {}

  void StoredGrey() override { Writer.StoredGrey(); }
  // The writer goes first, as it throws for a size or layout it cannot take. The whole picture is
  // asked for because the containers are sized by its full width and height.
  RowRegion Begin(int width, int height) override {
    Chosen = Writer.Begin(width, height);
    Rounding.Begin(width);
    return {width, height};
  }
  // The row number is not used: rows are written as they come, so they must arrive top first, with
  // none left out or repeated.
  void Row(int, const std::uint32_t* pixels) override {
    // The plain codes are looked up from the pixels themselves.
    if (Rounding.Dithered()) Rounding.Round(pixels);
    Writer.Row(pixels, Rounding);
  }
  // Set by Begin and read by SaveCodes once the decode is over; the initial value only stands in
  // until then.
  PanelLayout Chosen = PanelLayout::Grey4;

private:
  CodesWriter& Writer;
  RowRounding Rounding;
};

}  // namespace

CodesWriter::CodesWriter(SaveTarget& file, const CodesRequest& request, WorkerPool& workers)
    : File(file), Request(request), Workers(workers), Codes(request.Tables.Tables) {}

// Defined here, where CodesContainerWriter is a complete type, as destroying Container needs it.
CodesWriter::~CodesWriter() = default;

PanelLayout CodesWriter::Begin(int width, int height) {
  // Without a layout in the request, a grey picture gets grey4 and any other rgb444.
  Layout = {Request.Layout.value_or(Grey ? PanelLayout::Grey4 : PanelLayout::Rgb444), Request.Nibbles,
            Request.Words};
  if (Layout.Layout == PanelLayout::Grey4 && !Grey)
    throw ESaveError(File.Path(), "grey4 codes are of a grey picture, and this one is in colour");
  // Checked before the sizes are cast to size_t, where a negative one would turn huge. All the
  // checks precede the container, as CHeaderWriter writes to the file on construction.
  if (width <= 0 || height <= 0) throw ESaveError(File.Path(), "the picture has no pixels");
  if (Request.Container == CodesContainer::CHeader && (width > MostCArraySide || height > MostCArraySide))
    throw ESaveError(File.Path(), "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                                      " pixels; a C array takes at most " + std::to_string(MostCArraySide) +
                                      " pixels a side");
  Width = width;
  RowCodeWords.resize(static_cast<std::size_t>(width));
  Packed.resize(CodeRowBytes(Layout.Layout, width));
  switch (Request.Container) {
    case CodesContainer::Bin: Container = std::make_unique<BinWriter>(File); break;
    case CodesContainer::CHeader:
      Container = std::make_unique<CHeaderWriter>(File, Request, Layout, width, height);
      break;
    case CodesContainer::Png:
      Container = std::make_unique<PngCodesWriter>(File, Layout, width, height, Workers, Request.PngLevel);
      break;
  }
  return Layout.Layout;
}

void CodesWriter::Row(const std::uint32_t* pixels, const RowRounding& rounding) {
  // The same test decides in CodesSink::Row whether SmartRow was filled for this row, so the two
  // must stay in step.
  if (rounding.Dithered())
    Codes.OfLevels(rounding.SmartRow.data(), Width, RowCodeWords.data());
  else
    Codes.OfValues(pixels, Width, RowCodeWords.data());
  if (Request.Container != CodesContainer::Png) PackCodes(Layout, RowCodeWords.data(), Width, Packed.data());
  Container->Row(RowCodeWords.data(), Packed);
}

void CodesWriter::Finish() {
  // No container means that Begin did not run to its end, so there is nothing to finish.
  if (!Container) throw ESaveError(File.Path(), "the picture has no pixels");
  Container->Finish();
}

namespace {

// The codes of the rows a decoder hands over, into the file at outputPath.
PanelLayout SaveCodes(const std::function<void(RowSink&)>& decode, const CodesRequest& request,
                      const DitherChoice& dither, std::optional<Greying> grey, const std::string& outputPath,
                      WorkerPool& workers) {
  // Declared first and so destroyed last, as writer refers to it. If the decode or Finish throws,
  // Commit is not reached.
  AtomicFile file(outputPath);
  CodesWriter writer(file, request, workers);
  CodesSink sink(writer, request.Tables.Tables, dither);
  // Grey4 of a colour picture greys it by luma, as round does.
  if (!grey && GreysFirst(request)) grey = Greying::Luma;
  GreyingIfAsked rows(sink, grey);
  // The decoder is given *rows, not sink, so that any greying is done before the rounding.
  decode(*rows);
  writer.Finish();
  file.Commit();
  return sink.Chosen;
}

}  // namespace

PanelLayout SaveCodesOfFile(const std::string& picturePath, const CodesRequest& request, const DitherChoice& dither,
                            std::optional<Greying> grey, const std::string& outputPath, WorkerPool& workers,
                            const ProgressCallback& progress) {
  // The lambda may capture by reference, as SaveCodes runs it before returning. Errors from
  // decoding pass through to the caller.
  return SaveCodes([&](RowSink& sink) { DecodePictureFile(picturePath, sink, progress); }, request, dither, grey,
                   outputPath, workers);
}

PanelLayout SaveCodesOfPicture(const PixelRows& picture, const CodesRequest& request, const DitherChoice& dither,
                               std::optional<Greying> grey, const std::string& outputPath, WorkerPool& workers) {
  // Plays the decoder's part for a picture in memory, with Begin and then the rows from 0 down.
  // Begin's answer is not read, as CodesSink wants the whole picture.
  const auto hand = [&](RowSink& sink) {
    sink.Begin(picture.Width, picture.Height);
    for (int y = 0; y < picture.Height; ++y) sink.Row(y, picture.Row(y));
  };
  return SaveCodes(hand, request, dither, grey, outputPath, workers);
}
