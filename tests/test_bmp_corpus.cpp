// The bitmap decoder against Jason Summers' BMP Suite, read in place from
// the shared test data; its html/ pictures say what each file must show.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "WindowCorner.h"
#include "Exceptions.h"

namespace {

namespace fs = std::filesystem;

const fs::path Suite = fs::path(CURVEQUANT_TESTDATA) / "bmpsuite";

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string NotValid = "Bitmap image is not valid";
const std::string ReadError = "Stream read error";

// What one file must give: an error message, a picture equal to a
// reference PNG (on every pixel, or only where the reference is opaque,
// with the channel tolerance the corpus notes allow), or, where the corpus
// has no reference, just a picture of the file's size.
struct Expected {
  std::string File;
  std::string Png;
  std::string Error;
  int Tolerance = 0;
  bool OpaqueOnly = false;
};

Expected Decodes(std::string file, std::string png, int tolerance = 0, bool opaqueOnly = false) {
  return {std::move(file), std::move(png), "", tolerance, opaqueOnly};
}
Expected Rejects(std::string file, std::string message) {
  return {std::move(file), "", std::move(message)};
}
Expected DecodesUnchecked(std::string file) { return {std::move(file), "", ""}; }

std::ostream& operator<<(std::ostream& out, const Expected& e) { return out << e.File; }

// The decoder's message, or nothing when it decodes.
std::optional<std::string> ErrorOf(const std::vector<std::uint8_t>& bytes, LoadedPicture& picture) {
  try {
    picture = DecodeCorner(PictureKind::Bitmap, bytes);
  } catch (const Exception& e) {
    return e.message();
  }
  return std::nullopt;
}

// Compares a decoded picture with a reference PNG in R, G and B; the
// result names the first differing pixel and how many differ.
::testing::AssertionResult MatchesPng(const LoadedPicture& picture, const fs::path& png,
                                      int tolerance, bool opaqueOnly) {
  const QImage reference =
      QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_ARGB32);
  if (reference.isNull()) return ::testing::AssertionFailure() << "cannot read " << png;
  if (picture.Width != reference.width() || picture.Height != reference.height())
    return ::testing::AssertionFailure() << "size " << picture.Width << "x" << picture.Height
                                         << ", reference " << reference.width() << "x"
                                         << reference.height();
  int differing = 0;
  std::ostringstream first;
  for (int y = 0; y < reference.height(); ++y)
    for (int x = 0; x < reference.width(); ++x) {
      const QRgb want = reference.pixel(x, y);
      if (opaqueOnly && qAlpha(want) != 255) continue;
      const std::uint32_t got = picture.Pixels[static_cast<std::size_t>(y) * picture.Width + x];
      const int dr = std::abs(static_cast<int>(got >> 16 & 0xFF) - qRed(want));
      const int dg = std::abs(static_cast<int>(got >> 8 & 0xFF) - qGreen(want));
      const int db = std::abs(static_cast<int>(got & 0xFF) - qBlue(want));
      if ((got >> 24) == 0 && std::max({dr, dg, db}) <= tolerance) continue;
      if (differing++ == 0)
        first << std::hex << "at (" << std::dec << x << "," << y << ") got 0x" << std::hex << got
              << ", want 0x" << (want & 0xFFFFFF);
    }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ, first " << first.str();
}

// Skips itself where the corpus is not at hand.
class WithBmpSuite : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::is_directory(Suite)) GTEST_SKIP() << "no BMP Suite at " << Suite;
  }
};

class BmpSuite : public WithBmpSuite, public ::testing::WithParamInterface<Expected> {
protected:

  // Decodes <group>/<file> and checks it against its row.
  void Check(const std::string& group) {
    const Expected& row = GetParam();
    LoadedPicture picture;
    const auto error = ErrorOf(ReadFile(Suite / group / row.File), picture);
    if (!row.Error.empty()) {
      EXPECT_EQ(error.value_or("(decoded)"), row.Error);
      return;
    }
    ASSERT_FALSE(error) << *error;
    if (row.Png.empty()) {
      EXPECT_EQ(picture.FullWidth, 127);
      EXPECT_EQ(picture.FullHeight, 64);
      return;
    }
    EXPECT_TRUE(MatchesPng(picture, Suite / "html" / row.Png, row.Tolerance, row.OpaqueOnly));
  }
};

std::string RowName(const ::testing::TestParamInfo<Expected>& info) {
  std::string name;
  for (char c : info.param.File.substr(0, info.param.File.find('.')))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// ---------------------------------------------------------------- g: good

const std::vector<Expected> Good = {
    Decodes("pal1.bmp", "pal1.png"),
    Decodes("pal1wb.bmp", "pal1.png"),
    Decodes("pal1bg.bmp", "pal1bg.png"),
    Decodes("pal4.bmp", "pal4.png"),
    Decodes("pal4gs.bmp", "pal4gs.png"),
    Decodes("pal4rle.bmp", "pal4.png"),
    Decodes("pal8.bmp", "pal8.png"),
    Decodes("pal8-0.bmp", "pal8.png"),
    Decodes("pal8gs.bmp", "pal8gs.png"),
    Decodes("pal8rle.bmp", "pal8.png"),
    Decodes("pal8w124.bmp", "pal8w124.png"),
    Decodes("pal8w125.bmp", "pal8w125.png"),
    Decodes("pal8w126.bmp", "pal8w126.png"),
    Decodes("pal8topdown.bmp", "pal8.png"),
    Decodes("pal8nonsquare.bmp", "pal8nonsquare-e.png"),
    Decodes("pal8os2.bmp", "pal8.png"),
    Decodes("pal8v4.bmp", "pal8.png"),
    Decodes("pal8v5.bmp", "pal8.png"),
    Decodes("rgb16.bmp", "rgb16.png"),
    Decodes("rgb16bfdef.bmp", "rgb16.png"),
    Decodes("rgb16-565.bmp", "rgb16-565.png"),
    Decodes("rgb16-565pal.bmp", "rgb16-565.png"),
    Decodes("rgb24.bmp", "rgb24.png"),
    Decodes("rgb24pal.bmp", "rgb24.png"),
    Decodes("rgb32.bmp", "rgb24.png"),
    Decodes("rgb32bfdef.bmp", "rgb24.png"),
    Decodes("rgb32bf.bmp", "rgb24.png"),
};

class BmpSuiteGood : public BmpSuite {};
TEST_P(BmpSuiteGood, DecodesToItsReference) { Check("g"); }
INSTANTIATE_TEST_SUITE_P(g, BmpSuiteGood, ::testing::ValuesIn(Good), RowName);

// ------------------------------------------------------- q: questionable

constexpr bool Opaque = true;

const std::vector<Expected> Questionable = {
    Decodes("pal1p1.bmp", "pal1p1.png"),
    // 2 bits per pixel is not a depth we read.
    Rejects("pal2.bmp", NotValid),
    Rejects("pal2color.bmp", NotValid),
    // Pixels the run-length stream never sets are palette index 0.
    Decodes("pal4rletrns.bmp", "pal4rletrns-0.png"),
    Decodes("pal4rlecut.bmp", "pal4rlecut-0.png"),
    Decodes("pal8rletrns.bmp", "pal8rletrns-0.png"),
    Decodes("pal8rlecut.bmp", "pal8rlecut-0.png"),
    // Pixels start at bfOffBits; bfSize is ignored.
    Decodes("pal8offs.bmp", "pal8.png"),
    Decodes("pal8oversizepal.bmp", "pal8.png"),
    Decodes("pal8os2-sz.bmp", "pal8.png"),
    Decodes("pal8os2-hs.bmp", "pal8.png"),
    Decodes("pal8os2sp.bmp", "pal8.png"),
    // Headers of 40 bytes or more are info headers; 16 is no header size.
    Decodes("pal8os2v2.bmp", "pal8.png"),
    Decodes("pal8os2v2-sz.bmp", "pal8.png"),
    Decodes("pal8os2v2-40sz.bmp", "pal8.png"),
    Rejects("pal8os2v2-16.bmp", NotValid),
    // Compressions that do not fit the depth, or that we do not read.
    Rejects("rgb24rle24.bmp", NotValid),
    Rejects("pal1huffmsb.bmp", NotValid),
    Rejects("rgb24jpeg.bmp", NotValid),
    Rejects("rgb24png.bmp", NotValid),
    Rejects("rgba32abf.bmp", NotValid),
    Rejects("rgba64.bmp", NotValid),
    // Bit fields of every width, scaled to 0..255; alpha ignored.
    Decodes("rgb16faketrns.bmp", "rgb16.png"),
    Decodes("rgb16-231.bmp", "rgb16-231.png"),
    Decodes("rgb16-3103.bmp", "rgb16-3103.png"),
    Decodes("rgba16-4444.bmp", "rgba16-4444.png", 0, Opaque),
    Decodes("rgba16-5551.bmp", "rgba16-5551.png", 0, Opaque),
    Decodes("rgba16-1924.bmp", "rgba16-1924.png", 0, Opaque),
    Decodes("rgb32-xbgr.bmp", "rgb24.png"),
    Decodes("rgb32fakealpha.bmp", "rgb24.png"),
    Decodes("rgb32-111110.bmp", "rgb24.png", 1),
    Decodes("rgb32-7187.bmp", "rgb32-7187.png", 1),
    Decodes("rgba32-1.bmp", "rgba32.png", 0, Opaque),
    Decodes("rgba32-2.bmp", "rgba32.png", 0, Opaque),
    Decodes("rgba32-1010102.bmp", "rgba32-1010102.png", 0, Opaque),
    Decodes("rgba32-81284.bmp", "rgba32-81284.png", 1, Opaque),
    Decodes("rgba32-61754.bmp", "rgba32-61754.png", 1, Opaque),
    Decodes("rgb32h52.bmp", "rgb24.png"),
    Decodes("rgba32h56.bmp", "rgba32.png", 0, Opaque),
    // Unused colour tables and ICC profiles change nothing.
    Decodes("rgb24largepal.bmp", "rgb24.png"),
    Decodes("rgb24prof.bmp", "rgb24.png"),
    Decodes("rgb24lprof.bmp", "rgb24.png"),
};

class BmpSuiteQuestionable : public BmpSuite {};
TEST_P(BmpSuiteQuestionable, GivesTheChosenReading) { Check("q"); }
INSTANTIATE_TEST_SUITE_P(q, BmpSuiteQuestionable, ::testing::ValuesIn(Questionable), RowName);

// ---------------------------------------------------------------- b: bad

const std::vector<Expected> Bad = {
    Rejects("badbitcount.bmp", NotValid),
    Rejects("badplanes.bmp", NotValid),
    Rejects("badwidth.bmp", NotValid),
    Rejects("reallybig.bmp", NotValid),
    Rejects("badpalettesize.bmp", ReadError),
    // Sizes and densities that nothing depends on are ignored.
    Decodes("badbitssize.bmp", "pal1.png"),
    Decodes("badfilesize.bmp", "pal1.png"),
    Decodes("baddens1.bmp", "pal1.png"),
    Decodes("baddens2.bmp", "pal1.png"),
    Decodes("badheadersize.bmp", "pal1.png"),
    Decodes("rgb16-880.bmp", "rgb16-880.png"),
    Decodes("rletopdown.bmp", "pal8.png"),
    // Runs and deltas that leave the picture are clipped; no reference says
    // what the rest should be.
    DecodesUnchecked("badrle.bmp"),
    DecodesUnchecked("badrlebis.bmp"),
    DecodesUnchecked("badrleter.bmp"),
    DecodesUnchecked("badrle4.bmp"),
    DecodesUnchecked("badrle4bis.bmp"),
    DecodesUnchecked("badrle4ter.bmp"),
};

class BmpSuiteBad : public BmpSuite {};
TEST_P(BmpSuiteBad, FailsCleanlyOrGivesTheDefinedPicture) { Check("b"); }
INSTANTIATE_TEST_SUITE_P(b, BmpSuiteBad, ::testing::ValuesIn(Bad), RowName);

// pal8badindex is pal8 with a 101-entry palette: the 4793 pixels whose
// index lies past the table are black, all others as in pal8.
TEST_F(WithBmpSuite, IndexPastTheColourTableIsBlack) {
  LoadedPicture picture = DecodeCorner(PictureKind::Bitmap, ReadFile(Suite / "b" / "pal8badindex.bmp"));
  const QImage reference(QString::fromStdString((Suite / "html" / "pal8.png").string()));
  ASSERT_EQ(picture.Width, reference.width());
  ASSERT_EQ(picture.Height, reference.height());
  int black = 0;
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x) {
      const std::uint32_t got = picture.Pixels[static_cast<std::size_t>(y) * picture.Width + x];
      if (got == (reference.pixel(x, y) & 0xFFFFFF)) continue;
      ASSERT_EQ(got, 0u) << "at " << x << "," << y;
      ++black;
    }
  EXPECT_EQ(black, 4793);
}

// shortfile is pal1 cut inside its pixels: the bytes that are there give
// pal1's pixels (rows stored bottom-up), every missing pixel is index 0,
// which is black in this palette.
TEST_F(WithBmpSuite, CutPixelDataGivesIndexZeroForTheMissingPart) {
  const std::vector<std::uint8_t> file = ReadFile(Suite / "b" / "shortfile.bmp");
  const LoadedPicture picture = DecodeCorner(PictureKind::Bitmap, file);
  const QImage reference(QString::fromStdString((Suite / "html" / "pal1.png").string()));
  ASSERT_EQ(picture.Width, reference.width());
  ASSERT_EQ(picture.Height, reference.height());
  const std::size_t pixelStart = file[10] | file[11] << 8;
  const std::size_t rowBytes = (picture.Width + 31) / 32 * 4;
  int present = 0;
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x) {
      const std::size_t byte = pixelStart + (picture.Height - 1 - y) * rowBytes + x / 8;
      const bool there = byte < file.size();
      present += there;
      const std::uint32_t want = there ? reference.pixel(x, y) & 0xFFFFFF : 0;
      ASSERT_EQ(picture.Pixels[static_cast<std::size_t>(y) * picture.Width + x], want)
          << "at " << x << "," << y;
    }
  EXPECT_GT(present, 0);
}

// ----------------------------------------------------- x: not a plain BMP

// An OS/2 bitmap array begins "BA", not "BM".
const std::vector<Expected> Other = {Rejects("ba-bm.bmp", NotValid)};

class BmpSuiteOther : public BmpSuite {};
TEST_P(BmpSuiteOther, IsRejected) { Check("x"); }
INSTANTIATE_TEST_SUITE_P(x, BmpSuiteOther, ::testing::ValuesIn(Other), RowName);

// Every file of the corpus has its row, so a file added to it cannot go
// unchecked.
TEST_F(WithBmpSuite, EveryFileHasAnExpectedOutcome) {
  std::set<std::string> named;
  for (const auto* rows : {&Good, &Questionable, &Bad, &Other})
    for (const Expected& row : *rows) named.insert(row.File);
  named.insert({"pal8badindex.bmp", "shortfile.bmp"});
  for (const char* group : {"g", "q", "b", "x"}) {
    for (const auto& entry : fs::directory_iterator(Suite / group)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".bmp") continue;
      EXPECT_TRUE(named.count(name)) << group << "/" << name;
    }
  }
}

}  // namespace
