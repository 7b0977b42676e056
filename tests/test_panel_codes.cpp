// The panel's codes: each layout's bytes, and whole files of codes that,
// unpacked and mapped through CodeValues, give back the smart rounding
// pixel for pixel; their PNG read by libspng and libpng, their C header
// compiled and run.
#include <gtest/gtest.h>

#ifdef CURVEQUANT_LIBPNG
#include <png.h>
#endif
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "CodeTables.h"
#include "Dithering.h"
#include "Exceptions.h"
#include "GreyPicture.h"
#include "PanelCodes.h"
#include "PngBuilder.h"
#include "ScratchFolder.h"
#include "ValueRounding.h"
#include "WorkerPool.h"

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::uint32_t>;

// Binary mode keeps the bytes as they are on every platform. The stream is a temporary, so it is
// flushed and closed at the end of this statement and a reader may open the file at once.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The codes of pixel x of a row, 0x0RGB, read by the layout's description
// alone: a grey code stands for all three.
std::uint16_t CodesAt(const CodesLayout& layout, const std::uint8_t* row, int x) {
  // Counts half bytes from the start of the row, the high half first: n = 3 is the low half of
  // byte 1.
  const auto nibble = [row](std::size_t n) { return n % 2 == 0 ? row[n / 2] >> 4 : row[n / 2] & 0xF; };
  const auto ux = static_cast<std::size_t>(x);
  switch (layout.Layout) {
    case PanelLayout::Grey4: {
      // The high half holds even pixels under FirstHigh and odd ones under FirstLow. Comparing the
      // two conditions covers both orders: x = 1 with FirstLow gives false == false, so high.
      const bool high = (x % 2 == 0) == (layout.Nibbles == NibbleOrder::FirstHigh);
      const int code = high ? row[ux / 2] >> 4 : row[ux / 2] & 0xF;
      // Multiplying by 0x111 repeats the code in all three places, 0xA becoming 0xAAA, so callers
      // treat grey and colour alike.
      return static_cast<std::uint16_t>(code * 0x111);
    }
    case PanelLayout::Rgb444:
      // A pixel takes three half bytes, so odd pixels start in the middle of a byte. In 12 34 56,
      // pixel 1 reads half bytes 3, 4 and 5 and gives 0x456.
      return static_cast<std::uint16_t>(nibble(3 * ux) << 8 | nibble(3 * ux + 1) << 4 | nibble(3 * ux + 2));
    case PanelLayout::Rgbx4444:
    case PanelLayout::Xrgb4444: {
      const std::uint8_t first = row[2 * ux], second = row[2 * ux + 1];
      // Builds the 16-bit word from its two bytes explicitly, so the result does not depend on the
      // byte order of the machine that runs the test.
      const int word = layout.Words == WordOrder::Little ? first | second << 8 : first << 8 | second;
      // The unused half byte is the lowest in Rgbx4444 and the highest in Xrgb4444. Bytes 30 12,
      // little-endian, make 0x1230, which shifts down to 0x123; for Xrgb4444 the mask drops the
      // top instead.
      return static_cast<std::uint16_t>(layout.Layout == PanelLayout::Rgbx4444 ? word >> 4 : word & 0xFFF);
    }
  }
  // Each layout above returns by itself; this is reached only by a value outside those four.
  return 0;
}

// Turns 0x0RGB codes into 0xRRGGBB levels, the form of the pixels in Words. With SharedLevels,
// 0xFDE gives 255, 245 and 255, that is 0xFFF5FF.
std::uint32_t LevelsOf(const CodeTables& tables, std::uint16_t codes) {
  return static_cast<std::uint32_t>(tables.CodeValues[codes >> 8 & 0xF] << 16 |
                                    tables.CodeValues[codes >> 4 & 0xF] << 8 | tables.CodeValues[codes & 0xF]);
}

// The smart rounding as the per-value rule and the dithers give it.
Words SmartRounding(const CodeTables& tables, Dither dither, Words pixels, int width, int height) {
  // Sized before its address is taken below, since the dither writes through that pointer and the
  // vector must not grow afterwards.
  Words rounded(pixels.size());
  const PixelRows from{pixels.data(), width, width, height}, to{rounded.data(), width, width, height};
  // Without a dither each channel is rounded on its own, with no regard to its neighbours; a
  // dither gets the whole picture at once, with the same tables turned into a rule.
  if (dither == Dither::None)
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const std::uint32_t p = pixels[i];
      rounded[i] = static_cast<std::uint32_t>(SmartLevel(tables, p >> 16 & 0xFF) << 16 |
                                              SmartLevel(tables, p >> 8 & 0xFF) << 8 | SmartLevel(tables, p & 0xFF));
    }
  else
    DitherPicture(SmartRule(tables), dither, DitherLight::Srgb, from, to);
  return rounded;
}

// Tables whose levels repeat (codes 0 and 1 share 0; 14 and 15 share 255),
// so that a dither's level has more than one code.
CodeTables SharedLevels() {
  CodeTables tables;
  // Each entry is the lowest value that takes the code of its index: 9 is still code 0, 10 is code
  // 1, and 250 to 254 are code 14.
  tables.SwitchPoints = {0, 10, 30, 50, 70, 90, 110, 130, 150, 170, 190, 210, 230, 240, 250, 255};
  tables.CodeValues = {0, 0, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 235, 245, 255, 255};
  tables.Floor = LevelsFloor;
  return tables;
}

// Copies the layout's three parts and the tables into a request; whatever else a request holds
// keeps its default. The prefix matters to the C header, whose names begin with it.
CodesRequest RequestOf(const CodesLayout& layout, CodesContainer container, const CodeTables& tables,
                       std::string prefix = "picture") {
  CodesRequest request;
  request.Layout = layout.Layout;
  request.Nibbles = layout.Nibbles;
  request.Words = layout.Words;
  request.Container = container;
  request.Prefix = std::move(prefix);
  request.Tables.Tables = tables;
  return request;
}

// GoogleTest builds a new fixture for each test, so the worker pool below serves all the saves of
// one test and is not shared between tests.
class PanelCodesTest : public ScratchFolderTest {
protected:
  // A noise picture as an 8-bit RGB PNG (colour) or grey PNG.
  std::string WritePicture(const std::string& name, int width, int height, bool grey, Words& pixels) const {
    // The seed comes from the size alone and mt19937 is fixed by the standard, so a given shape
    // and kind has the same pixels on every run and a failure can be repeated.
    std::mt19937 random(static_cast<unsigned>(width * 7919 + height));
    // In a PNG header, colour type 0 is greyscale and 2 is truecolour.
    PngPicture picture{.Width = width, .Height = height, .ColourType = grey ? 0 : 2};
    // Callers pass the same vector for several pictures, so the old pixels must go first.
    pixels.clear();
    for (int i = 0; i < width * height; ++i) {
      // A grey byte is repeated in all three channels, 0x5A becoming 0x5A5A5A, so the pixels
      // returned to the caller have one form for both kinds of file.
      const std::uint32_t p = grey ? (random() & 0xFF) * 0x010101u : random() & 0xFFFFFF;
      pixels.push_back(p);
      if (grey)
        picture.Samples.push_back(static_cast<std::uint16_t>(p & 0xFF));
      else
        picture.Samples.insert(picture.Samples.end(), {std::uint16_t(p >> 16), std::uint16_t(p >> 8 & 0xFF),
                                                       std::uint16_t(p & 0xFF)});
    }
    // Writing under a name already used replaces that file, as the loops over cases do with
    // in.png.
    WriteBytes(PathOf(name), picture.Encode());
    return PathOf(name);
  }

  WorkerPool Workers;
};

TEST(PackCodes, EachLayoutLaysItsBytesAsDescribed) {
  // Every half byte differs from the others, so a swapped channel, pixel or byte shows in the
  // result.
  const std::vector<std::uint16_t> codes = {0x123, 0x456, 0x789};
  const std::vector<std::uint16_t> greys = {0x111, 0xAAA, 0xFFF};
  // Where a row ends in half a byte, the rest must be zero: three grey codes 1, A, F give 1A F0,
  // or A1 0F with the first pixel low. Three Rgb444 pixels are nine half bytes, hence five bytes
  // ending in 0x90.
  const struct {
    CodesLayout layout;
    int width;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {{PanelLayout::Grey4}, 3, {0x1A, 0xF0}},
      {{PanelLayout::Grey4, NibbleOrder::FirstLow}, 3, {0xA1, 0x0F}},
      {{PanelLayout::Grey4}, 2, {0x1A}},
      {{PanelLayout::Grey4}, 1, {0x10}},
      {{PanelLayout::Rgb444}, 3, {0x12, 0x34, 0x56, 0x78, 0x90}},
      {{PanelLayout::Rgb444}, 2, {0x12, 0x34, 0x56}},
      {{PanelLayout::Rgb444}, 1, {0x12, 0x30}},
      {{PanelLayout::Rgbx4444}, 2, {0x30, 0x12, 0x60, 0x45}},
      {{PanelLayout::Rgbx4444, NibbleOrder::FirstHigh, WordOrder::Big}, 2, {0x12, 0x30, 0x45, 0x60}},
      {{PanelLayout::Xrgb4444}, 2, {0x23, 0x01, 0x56, 0x04}},
      {{PanelLayout::Xrgb4444, NibbleOrder::FirstHigh, WordOrder::Big}, 1, {0x01, 0x23}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LayoutName(c.layout.Layout) + " of " + std::to_string(c.width));
    // This must hold before packing, because the buffer below is sized from the expected bytes and
    // a longer row would run past it.
    ASSERT_EQ(CodeRowBytes(c.layout.Layout, c.width), c.bytes.size());
    // The fill is not zero, so a packer that left padding unwritten or merged into old bits would
    // fail the comparison. The extra last byte is the guard checked at the end.
    std::vector<std::uint8_t> bytes(c.bytes.size() + 1, 0xEE);
    PackCodes(c.layout, (c.layout.Layout == PanelLayout::Grey4 ? greys : codes).data(), c.width, bytes.data());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1), c.bytes);
    EXPECT_EQ(bytes.back(), 0xEE) << "nothing past the row";
  }
}

TEST(RowCodes, PlainCodesAreTheLookupsAndDitheredOnesTheLowestCodeOfTheLevel) {
  const CodeTables tables = SharedLevels();
  const RowCodes codes(tables);
  // Traced through the switching points: 0xFF, 0xF0 and 0xFA are codes 15, 13 and 14, so 0xFDE;
  // 0x8C is 140, between 130 and 150, so code 7, and 0x28 is 40, code 2.
  const Words pixels = {0x000A0F, 0xFFF0FA, 0x8C2800};
  std::vector<std::uint16_t> out(3);
  codes.OfValues(pixels.data(), 3, out.data());
  // 0x0A is code 1 by its switching point, though code 0 has the same level.
  EXPECT_EQ(out, (std::vector<std::uint16_t>{0x011, 0xFDE, 0x720}));
  // These are levels already, not values to round. 0x28 is the level of code 2 and 0xEB, 235, that
  // of code 12; 255 belongs to codes 14 and 15 and must give 14, 0 to codes 0 and 1 and must give
  // 0.
  const Words levels = {0x000028, 0xFFFFEB};
  codes.OfLevels(levels.data(), 2, out.data());
  EXPECT_EQ(out[0], 0x002);
  EXPECT_EQ(out[1], 0xEEC);
}

// Every layout, order, dither and shape through SaveCodesOfFile, unpacked
// and mapped through CodeValues, is the smart rounding; grey4 of a colour
// picture is that of its luma.
TEST_F(PanelCodesTest, CodesOfEveryLayoutAndDitherAreTheSmartRounding) {
  // Odd widths leave half a byte over in Grey4 and Rgb444, so they show whether each row starts on
  // a new byte; the single pixel, row and column are the smallest shapes.
  const struct {
    int width, height;
  } shapes[] = {{1, 1}, {1, 9}, {9, 1}, {7, 5}, {8, 5}};
  const struct {
    CodesLayout layout;
    bool grey;
  } layouts[] = {
      {{PanelLayout::Grey4}, true},
      {{PanelLayout::Grey4, NibbleOrder::FirstLow}, true},
      {{PanelLayout::Grey4}, false},
      {{PanelLayout::Rgb444}, false},
      {{PanelLayout::Rgbx4444}, false},
      {{PanelLayout::Rgbx4444, NibbleOrder::FirstHigh, WordOrder::Big}, false},
      {{PanelLayout::Xrgb4444}, false},
      {{PanelLayout::Xrgb4444, NibbleOrder::FirstHigh, WordOrder::Big}, false},
  };
  // Levels are compared rather than codes: with repeated levels, codes 0 and 1 are both a correct
  // 0, and only the level has to agree.
  const CodeTables tables = SharedLevels();
  for (const Dither dither : {Dither::None, Dither::FloydSteinberg, Dither::Ordered})
    for (const auto& shape : shapes)
      for (const auto& l : layouts) {
        SCOPED_TRACE(LayoutName(l.layout.Layout) + (l.grey ? " grey " : " colour ") + std::to_string(shape.width) +
                     "x" + std::to_string(shape.height) + " dither " + std::to_string(static_cast<int>(dither)) +
                     " nibbles " + std::to_string(static_cast<int>(l.layout.Nibbles)) + " words " +
                     std::to_string(static_cast<int>(l.layout.Words)));
        Words pixels;
        const std::string picture = WritePicture("in.png", shape.width, shape.height, l.grey, pixels);
        // Only the reference pixels are greyed here. The file keeps its colours, so the save has
        // to do the same greying by itself.
        if (l.layout.Layout == PanelLayout::Grey4) MakeGrey(pixels.data(), static_cast<int>(pixels.size()), Greying::Luma);
        const CodesRequest request = RequestOf(l.layout, CodesContainer::Bin, tables);
        EXPECT_EQ(SaveCodesOfFile(picture, request, {dither}, std::nullopt, PathOf("codes.bin"), Workers), l.layout.Layout);
        const std::vector<std::uint8_t> bytes = ReadBytes(PathOf("codes.bin"));
        const std::size_t rowBytes = CodeRowBytes(l.layout.Layout, shape.width);
        // The file must be the rows and nothing else, with no header or gap. It is an assertion
        // because the loops below index up to this size.
        ASSERT_EQ(bytes.size(), rowBytes * static_cast<std::size_t>(shape.height));
        Words unpacked;
        for (int y = 0; y < shape.height; ++y)
          for (int x = 0; x < shape.width; ++x)
            unpacked.push_back(LevelsOf(tables, CodesAt(l.layout, bytes.data() + y * rowBytes, x)));
        EXPECT_EQ(unpacked, SmartRounding(tables, dither, pixels, shape.width, shape.height));
      }
}

TEST_F(PanelCodesTest, WithoutALayoutAGreyPictureIsGrey4AndAColourOneRgb444) {
  Words pixels;
  // The layout is left unset, so the save must choose it from the picture and report its choice as
  // the return value.
  CodesRequest request;
  request.Tables.Tables = SharedLevels();
  EXPECT_EQ(SaveCodesOfFile(WritePicture("grey.png", 5, 2, true, pixels), request, {}, std::nullopt, PathOf("g.bin"), Workers),
            PanelLayout::Grey4);
  // Five grey pixels take three bytes, the last half used; two rows make 6.
  EXPECT_EQ(ReadBytes(PathOf("g.bin")).size(), 6u);
  EXPECT_EQ(SaveCodesOfFile(WritePicture("colour.png", 5, 2, false, pixels), request, {}, std::nullopt, PathOf("c.bin"), Workers),
            PanelLayout::Rgb444);
  // Five colour pixels are 15 half bytes, rounded up to 8 bytes a row; two rows make 16.
  EXPECT_EQ(ReadBytes(PathOf("c.bin")).size(), 16u);
}

// The samples of a PNG file as libspng decodes them, unscaled.
std::vector<std::uint8_t> SpngSamples(const std::vector<std::uint8_t>& png, spng_ihdr& header, spng_sbit& sbit,
                                      bool& hasSbit) {
  spng_ctx* context = spng_ctx_new(0);
  // The context reads from the caller's buffer, so the PNG bytes must stay alive until the
  // decoding is done.
  spng_set_png_buffer(context, png.data(), png.size());
  // EXPECT is used here because the ASSERT macros return without a value and cannot stand in a
  // function that returns one.
  EXPECT_EQ(spng_get_ihdr(context, &header), 0);
  // A missing sBIT chunk also gives a nonzero result, so this is recorded as a finding and left to
  // the caller to judge.
  hasSbit = spng_get_sbit(context, &sbit) == 0;
  std::size_t size = 0;
  // SPNG_FMT_PNG keeps the file's own form, so 4-bit samples stay packed two to a byte; RGB8 gives
  // one byte a channel.
  const int format = header.bit_depth == 4 ? SPNG_FMT_PNG : SPNG_FMT_RGB8;
  EXPECT_EQ(spng_decoded_image_size(context, format, &size), 0);
  std::vector<std::uint8_t> samples(size);
  EXPECT_EQ(spng_decode_image(context, samples.data(), size, format, 0), 0);
  spng_ctx_free(context);
  return samples;
}

// A grey4 PNG's samples are the codes, a colour one's code x 17 with an
// sBIT of 4; libspng and libpng read them so.
TEST_F(PanelCodesTest, ThePngOfTheCodesHoldsTheCodesForEveryReader) {
  const CodeTables tables = SharedLevels();
  const struct {
    PanelLayout layout;
    bool grey;
    int width;
  } cases[] = {{PanelLayout::Grey4, true, 7}, {PanelLayout::Grey4, true, 8}, {PanelLayout::Rgbx4444, false, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(LayoutName(c.layout) + " " + std::to_string(c.width));
    Words pixels;
    const std::string picture = WritePicture("in.png", c.width, 3, c.grey, pixels);
    CodesRequest request = RequestOf({c.layout}, CodesContainer::Bin, tables);
    SaveCodesOfFile(picture, request, {Dither::FloydSteinberg}, std::nullopt, PathOf("codes.bin"), Workers);
    // Only the container changes between the two saves, so the bytes of the first serve as the
    // reference for the PNG.
    request.Container = CodesContainer::Png;
    SaveCodesOfFile(picture, request, {Dither::FloydSteinberg}, std::nullopt, PathOf("codes.png"), Workers);
    const std::vector<std::uint8_t> bin = ReadBytes(PathOf("codes.bin")), png = ReadBytes(PathOf("codes.png"));
    const CodesLayout layout{c.layout};
    const std::size_t rowBytes = CodeRowBytes(c.layout, c.width);
    std::vector<std::uint8_t> expected;  // one sample a channel, as 8 bits: libpng's unpacked form
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Reads the codes back from the plain bytes. For colour each is then multiplied by 17,
        // which spreads 0 to 15 over 0 to 255: 0xA becomes 0xAA.
        const std::uint16_t codes = CodesAt(layout, bin.data() + y * rowBytes, x);
        if (c.grey)
          expected.push_back(static_cast<std::uint8_t>(codes & 0xF));
        else
          for (const int shift : {8, 4, 0}) expected.push_back(static_cast<std::uint8_t>((codes >> shift & 0xF) * 17));
      }

    spng_ihdr header{};
    spng_sbit sbit{};
    bool hasSbit = false;
    const std::vector<std::uint8_t> samples = SpngSamples(png, header, sbit, hasSbit);
    EXPECT_EQ(header.bit_depth, c.grey ? 4 : 8);
    EXPECT_EQ(header.color_type, c.grey ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_TRUECOLOR);
    if (c.grey) {
      EXPECT_FALSE(hasSbit);
      std::vector<std::uint8_t> unpacked;  // two samples a byte, the first high
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < c.width; ++x) {
          // A PNG row starts on a whole byte, so widths 7 and 8 both take 4 bytes and the last
          // half byte of width 7 is skipped.
          const std::uint8_t byte = samples[static_cast<std::size_t>(y) * ((c.width + 1) / 2) + x / 2];
          unpacked.push_back(static_cast<std::uint8_t>(x % 2 == 0 ? byte >> 4 : byte & 0xF));
        }
      EXPECT_EQ(unpacked, expected);
    } else {
      ASSERT_TRUE(hasSbit);
      EXPECT_EQ(sbit.red_bits, 4);
      EXPECT_EQ(sbit.green_bits, 4);
      EXPECT_EQ(sbit.blue_bits, 4);
      EXPECT_EQ(samples, expected);
    }
#ifdef CURVEQUANT_LIBPNG
    png_image image{};
    // The simplified API requires a zeroed image with its version set before reading begins.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
    // Reading the header fills in the file's own format, so the wanted one is set after that and
    // before PNG_IMAGE_SIZE, which depends on it.
    image.format = c.grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    std::vector<std::uint8_t> read(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr)) << image.message;
    // The simplified API scales 4-bit grey to 8 bits: code x 17.
    if (c.grey)
      for (std::uint8_t& sample : expected) sample = static_cast<std::uint8_t>(sample * 17);
    // For grey the expected samples have just been scaled in place, so this comparison has to stay
    // after the one with libspng.
    EXPECT_EQ(read, expected) << "libpng";
#endif
  }
}

// A C program that includes the header, maps every code through its
// CodeValues and prints the picture as a PPM: the smart rounding exactly.
TEST_F(PanelCodesTest, TheCHeaderCompilesAndRebuildsTheSmartRounding) {
  // The shell's own lookup tells whether cc exists; a nonzero status skips the test instead of
  // failing it.
  if (std::system("command -v cc > /dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler";
  const CodeTables tables = SharedLevels();
  const struct {
    PanelLayout layout;
    bool grey;
    const char* unpack;  // the codes of pixel x in row r into R, G, B
  } cases[] = {
      {PanelLayout::Grey4, true,
       "int n = x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4; R = G = B = n;"},
      {PanelLayout::Rgb444, false,
       "int i = 3 * x; R = (i % 2 ? r[i / 2] & 15 : r[i / 2] >> 4); i++; G = (i % 2 ? r[i / 2] & 15 : r[i / 2] >> 4);"
       " i++; B = (i % 2 ? r[i / 2] & 15 : r[i / 2] >> 4);"},
      {PanelLayout::Xrgb4444, false, "int w = r[2 * x] | r[2 * x + 1] << 8; R = w >> 8 & 15; G = w >> 4 & 15; B = w & 15;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LayoutName(c.layout));
    Words pixels;
    const std::string picture = WritePicture("in.png", 9, 4, c.grey, pixels);
    // The prefix must be "panel", since the C program below spells out names such as panel_WIDTH
    // and panel_Codes.
    const CodesRequest request = RequestOf({c.layout}, CodesContainer::CHeader, tables, "panel");
    SaveCodesOfFile(picture, request, {Dither::Ordered}, std::nullopt, PathOf("panel.h"), Workers);
    const std::vector<std::uint8_t> header = ReadBytes(PathOf("panel.h"));
    for (const std::uint8_t byte : header) ASSERT_LT(byte, 0x80) << "ASCII only";
    // The header is included twice, so it must guard itself against redefinition. The return line
    // mentions the two tables the loop does not need; a sizeof is above zero, so the comparison is
    // false and the program exits with 0.
    std::ofstream(PathOf("rebuild.c"))
        << "#include <stdio.h>\n#include \"panel.h\"\n#include \"panel.h\"\n"
           "int main(void) {\n"
           "  int x, y, R, G, B;\n"
           "  printf(\"P6 %d %d 255\\n\", panel_WIDTH, panel_HEIGHT);\n"
           "  for (y = 0; y < panel_HEIGHT; y++)\n"
           "    for (x = 0; x < panel_WIDTH; x++) {\n"
           "      const unsigned char* r = panel_Codes + y * panel_BYTES_PER_ROW;\n      "
        << c.unpack
        << "\n      putchar(panel_CodeValues[R]); putchar(panel_CodeValues[G]); putchar(panel_CodeValues[B]);\n"
           "    }\n"
           "  return panel_CodeOfValue[0] + sizeof panel_SwitchPoints == 0;\n"
           "}\n";
    // With -Werror any warning the header causes fails the build. The quotes keep a folder name
    // with spaces in one piece, and the compiler's messages go to cc.txt for the failure text.
    const std::string build = "cd '" + Folder.string() + "' && cc -std=c99 -Wall -Werror -o rebuild rebuild.c 2> cc.txt";
    ASSERT_EQ(std::system(build.c_str()), 0) << ReadBytes(PathOf("cc.txt")).data();
    // A nonzero exit of the program also fails here, before its output is read.
    ASSERT_EQ(std::system(("cd '" + Folder.string() + "' && ./rebuild > rebuilt.ppm").c_str()), 0);
    const std::vector<std::uint8_t> ppm = ReadBytes(PathOf("rebuilt.ppm"));
    const std::string head = "P6 9 4 255\n";
    ASSERT_GT(ppm.size(), head.size());
    ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    Words rebuilt;
    // Takes whole triples only. The 9 x 4 picture needs 108 bytes after the head; fewer or more
    // pixels would make the vectors below differ in length.
    for (std::size_t i = head.size(); i + 2 < ppm.size(); i += 3)
      rebuilt.push_back(static_cast<std::uint32_t>(ppm[i] << 16 | ppm[i + 1] << 8 | ppm[i + 2]));
    EXPECT_EQ(rebuilt, SmartRounding(tables, Dither::Ordered, pixels, 9, 4));
  }
}

TEST_F(PanelCodesTest, APictureOverTheCArraysSideWritesNoHeader) {
  Words pixels;
  // One pixel too wide but a single row high: the bound is on each side, not on the number of
  // pixels.
  const std::string picture = WritePicture("wide.png", MostCArraySide + 1, 1, true, pixels);
  CodesRequest request;
  request.Container = CodesContainer::CHeader;
  request.Tables.Tables = SharedLevels();
  try {
    SaveCodesOfFile(picture, request, {}, std::nullopt, PathOf("wide.h"), Workers);
    // Without this a save that throws nothing would pass, as the message is checked only in the
    // handler.
    ADD_FAILURE() << "saved";
  } catch (const ESaveError& e) {
    EXPECT_EQ(e.message(), "Cannot save \"" + PathOf("wide.h") +
                               "\": the picture is 65536 x 1 pixels; a C array takes at most 65535 pixels a side");
  }
  // The refusal must leave no file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(PathOf("wide.h")));
  // The bytes alone have no such bound.
  request.Container = CodesContainer::Bin;
  SaveCodesOfFile(picture, request, {}, std::nullopt, PathOf("wide.bin"), Workers);
  // The grey picture becomes Grey4 by default, two pixels a byte: 65536 / 2 = 32768.
  EXPECT_EQ(ReadBytes(PathOf("wide.bin")).size(), 32768u);
}

TEST(CodesContainer, TheEndingChoosesInAnyCase) {
  EXPECT_EQ(CodesContainerOfFile("a.bin"), CodesContainer::Bin);
  EXPECT_EQ(CodesContainerOfFile("A.H"), CodesContainer::CHeader);
  EXPECT_EQ(CodesContainerOfFile("dir.png/x.Png"), CodesContainer::Png);
  // The whole ending has to match, so .hpp does not count as .h.
  EXPECT_EQ(CodesContainerOfFile("a.hpp"), std::nullopt);
  // A bare name without a dot has no ending, even if it spells one.
  EXPECT_EQ(CodesContainerOfFile("png"), std::nullopt);
}

}  // namespace
