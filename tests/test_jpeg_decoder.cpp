// The JPEG decoder against libjpeg itself: pictures made here with libjpeg's
// compressor, compared with a plain full decode of the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h, which it needs

#include "ByteSource.h"
#include "BlockMeans.h"
#include "CountingSource.h"
#include "Exceptions.h"
#include "JpegBuilder.h"
#include "JpegDecoder.h"
#include "FittedPicture.h"
#include "JpegMarkers.h"
#include "PeakMemory.h"
#include "RowRecorder.h"
#include "WindowCorner.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Making test files -------------------------------------------------------

struct Synthetic {
  const char* Name;
  int Width;
  int Height;
  int Components = 3;  // 1 grey, 3 YCbCr, 4 YCCK
  int H = 2;           // sampling of the first (and, for YCCK, the last) component
  int V = 2;
  bool Progressive = false;
  bool Arithmetic = false;
  int RestartRows = 0;
};

// Smooth ramps, hard edges and noise, different in every channel, so that
// chroma subsampling, fancy upsampling and edge blocks all show in the pixels.
JSAMPLE Sample(int x, int y, int c) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                    static_cast<std::uint32_t>(c + 1) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  if ((x / 37 + y / 29) % 3 == 0) return static_cast<JSAMPLE>(h);
  if ((x / 11 + y / 13) % 2 == 0) return static_cast<JSAMPLE>(40 + 170 * c / 3);
  return static_cast<JSAMPLE>(x + 2 * y + 85 * c);
}

Bytes Encode(const Synthetic& s) {
  const JpegSettings settings{.Width = s.Width, .Height = s.Height, .Components = s.Components, .Quality = 85,
                              .H = s.H, .V = s.V, .KH = s.H, .KV = s.V, .Progressive = s.Progressive,
                              .Arithmetic = s.Arithmetic, .RestartRows = s.RestartRows};
  return EncodeJpeg(settings, [&s](int y, std::span<std::uint8_t> row) {
    for (int x = 0; x < s.Width; ++x)
      for (int c = 0; c < s.Components; ++c) row[static_cast<std::size_t>(x) * s.Components + c] = Sample(x, y, c);
  });
}

// An input the fuzzer kept, from the project's seed corpus.
Bytes FuzzInput(const std::string& name) {
  std::ifstream in(std::string(CURVEQUANT_FUZZ_CORPUS) + "/jpeg/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A file that becomes shorter while it is read: a read that reaches past
// the first Kept bytes fails, as FileSource's does.
class ShrinkingSource final : public ByteSource {
public:
  ShrinkingSource(const Bytes& bytes, std::uint64_t kept) : Whole(bytes), Kept(kept) {}
  std::uint64_t Size() const override { return Whole.Size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const override {
    if (offset + std::min<std::uint64_t>(buffer.size(), Size() - std::min(offset, Size())) > Kept) throw EReadError();
    return Whole.ReadAt(offset, buffer);
  }

private:
  MemorySource Whole;
  std::uint64_t Kept;
};

// --- The reference: a plain full decode --------------------------------------

struct Reference {
  int Width = 0;
  int Height = 0;
  int Components = 0;  // 3 RGB, or 4 Adobe CMYK
  std::vector<JSAMPLE> Samples;
  int ErrorCode = 0;  // libjpeg's message code when it fails
  std::vector<std::string> Warnings;  // libjpeg's words for each warning
};

struct ReferenceErrors {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
};

// Default settings but for the scale, 1 / reduction; RGB out (CMYK for
// 4-component files), every row read. Warnings are kept, not printed.
bool DecodeReference(const Bytes& file, Reference& out, unsigned reduction = 1) {
  jpeg_decompress_struct cinfo{};
  ReferenceErrors errors{};
  cinfo.err = jpeg_std_error(&errors.Pub);
  cinfo.client_data = &out;
  errors.Pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ReferenceErrors*>(c->err)->Jump, 1); };
  errors.Pub.emit_message = [](j_common_ptr c, int level) {
    if (level >= 0) return;
    char text[JMSG_LENGTH_MAX];
    c->err->format_message(c, text);
    static_cast<Reference*>(c->client_data)->Warnings.emplace_back(text);
  };
  if (setjmp(errors.Jump)) {
    out.ErrorCode = errors.Pub.msg_code;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = cinfo.num_components == 4 ? JCS_CMYK : JCS_RGB;
  cinfo.scale_denom = reduction;
  jpeg_start_decompress(&cinfo);
  out.Width = static_cast<int>(cinfo.output_width);
  out.Height = static_cast<int>(cinfo.output_height);
  out.Components = cinfo.output_components;
  const std::size_t stride = static_cast<std::size_t>(out.Width) * out.Components;
  out.Samples.resize(stride * out.Height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[] = {out.Samples.data() + stride * cinfo.output_scanline};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

std::uint32_t ReferencePixel(const Reference& r, int x, int y) {
  const JSAMPLE* p = r.Samples.data() + (static_cast<std::size_t>(y) * r.Width + x) * r.Components;
  if (r.Components == 3) return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  // Adobe's inverted CMYK, as djpeg turns it into RGB.
  const auto ink = [k = p[3]](JSAMPLE v) { return static_cast<std::uint32_t>(v * double(k) / 255.0 + 0.5); };
  return ink(p[0]) << 16 | ink(p[1]) << 8 | ink(p[2]);
}

testing::AssertionResult KeepsTopLeftOf(const LoadedPicture& picture, const Bytes& file) {
  Reference ref;
  if (!DecodeReference(file, ref)) return testing::AssertionFailure() << "libjpeg itself fails on this file";
  const int width = std::min(ref.Width, 513);
  const int height = std::min(ref.Height, 513);
  if (picture.FullWidth != ref.Width || picture.FullHeight != ref.Height || picture.Width != width ||
      picture.Height != height || picture.Pixels.size() != static_cast<std::size_t>(width) * height)
    return testing::AssertionFailure() << "size " << picture.Width << "x" << picture.Height << " of "
                                       << picture.FullWidth << "x" << picture.FullHeight << ", expected " << width
                                       << "x" << height << " of " << ref.Width << "x" << ref.Height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t got = picture.Pixels[static_cast<std::size_t>(y) * width + x];
      if (got != ReferencePixel(ref, x, y))
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << got
                                           << ", libjpeg gives " << ReferencePixel(ref, x, y);
    }
  return testing::AssertionSuccess();
}

constexpr const char* EarlyEndWarning = "Premature end of JPEG file";

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Every warning of the load is one a full decode gives too, and a file that
// ends early is always told, wherever it ends: what the decoder skips below
// the kept rows can only hide warnings, never add them.
testing::AssertionResult WarnsAsAFullDecode(const LoadedPicture& picture, const Reference& ref) {
  for (const std::string& warning : picture.Warnings)
    if (!Holds(ref.Warnings, warning)) return testing::AssertionFailure() << "warning \"" << warning << "\" of its own";
  if (Holds(ref.Warnings, EarlyEndWarning) != Holds(picture.Warnings, EarlyEndWarning))
    return testing::AssertionFailure() << "the early end told by libjpeg: " << Holds(ref.Warnings, EarlyEndWarning)
                                       << ", by the load: " << Holds(picture.Warnings, EarlyEndWarning);
  return testing::AssertionSuccess();
}

// The load of `file` ends as a full libjpeg decode does: the same top-left
// pixels and warnings, or the same error code.
testing::AssertionResult EndsAsAFullDecodeOf(const Bytes& file) {
  Reference ref;
  const bool decodes = DecodeReference(file, ref);
  LoadedPicture picture;
  try {
    picture = DecodeCorner(PictureKind::Jpeg, file);
  } catch (const EJPEG& e) {
    if (decodes) return testing::AssertionFailure() << "error " << e.code() << " where libjpeg decodes";
    if (e.code() != ref.ErrorCode)
      return testing::AssertionFailure() << "error " << e.code() << ", libjpeg's " << ref.ErrorCode;
    return testing::AssertionSuccess();
  }
  if (!decodes) return testing::AssertionFailure() << "decoded; libjpeg fails with " << ref.ErrorCode;
  if (testing::AssertionResult kept = KeepsTopLeftOf(picture, file); !kept) return kept;
  return WarnsAsAFullDecode(picture, ref);
}

// --- Tests -------------------------------------------------------------------

TEST(JpegDecoder, KeepsTheTopLeftOfAFullDecodeExactly) {
  const Synthetic cases[] = {
      {"4:2:0, wider and taller than kept", 700, 600},
      {"4:2:0, sides not a multiple of the MCU", 531, 517},
      {"4:2:0, one more than kept", 514, 514},
      {"4:2:0, exactly the kept side", 513, 513},
      {"4:2:0, small and odd", 37, 23},
      {"4:2:0, sides a multiple of the MCU", 1024, 528},
      {"one pixel", 1, 1},
      {"4:2:2", 777, 530, 3, 2, 1},
      {"4:2:2, sides a multiple of the MCU", 800, 544, 3, 2, 1},
      {"4:4:0", 600, 521, 3, 1, 2},
      {"4:4:0, rows skipped in several steps", 530, 4700, 3, 1, 2},
      {"4:1:1", 1001, 300, 3, 4, 1},
      {"4:4:4, multiple of the block", 640, 560, 3, 1, 1},
      {"4:4:4, sides not a multiple of the block", 515, 1100, 3, 1, 1},
      {"progressive 4:2:0", 801, 577, 3, 2, 2, true},
      {"progressive 4:2:0, sides a multiple of the MCU", 1024, 1120, 3, 2, 2, true},
      {"progressive 4:4:4", 100, 60, 3, 1, 1, true},
      {"arithmetic 4:2:0", 600, 600, 3, 2, 2, false, true},
      {"arithmetic progressive 4:2:2", 530, 700, 3, 2, 1, true, true},
      {"restart marker every row", 650, 540, 3, 2, 2, false, false, 1},
      {"greyscale", 530, 515, 1, 1, 1},
      {"greyscale, sides a multiple of the block", 1024, 1600, 1, 1, 1},
      {"greyscale progressive, wide and short", 1030, 40, 1, 1, 1, true},
      {"tall and narrow", 9, 1500},
      {"YCCK, four samples a pixel", 600, 530, 4, 2, 2},
      {"YCCK progressive", 45, 700, 4, 1, 1, true},
  };
  for (const Synthetic& s : cases) {
    SCOPED_TRACE(s.Name);
    const Bytes file = Encode(s);
    EXPECT_TRUE(KeepsTopLeftOf(DecodeCorner(PictureKind::Jpeg, file), file));
  }
}

TEST(JpegDecoder, RejectsWhatIsNotAJpegWithLibjpegsCode) {
  const struct {
    const char* Name;
    std::string Content;
    int Code;
  } cases[] = {
      {"empty file", "", 42},
      {"a bitmap", std::string("BM\x36\x00\x0c\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00", 16), 53},
      {"text", "JFIF is not here", 53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes file(c.Content.begin(), c.Content.end());
    try {
      DecodeCorner(PictureKind::Jpeg, file);
      ADD_FAILURE() << "decoded";
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.code(), c.Code);
      EXPECT_EQ(e.message(), "JPEG error #" + std::to_string(c.Code));
    }
  }
}

TEST(JpegDecoder, ReportsErrorsFoundAfterTheKeptRows) {
  // A table segment with a wrong length after the last scan. A single-scan
  // file meets it only after its last row, well below the kept ones.
  const Synthetic cases[] = {
      {"baseline", 700, 900},
      {"baseline, rows skipped in several steps", 530, 4700},
      {"arithmetic 4:4:0, rows skipped in several steps", 520, 4700, 3, 1, 2, false, true},
      {"restart marker every row, rows skipped in several steps", 530, 4700, 3, 2, 2, false, false, 1},
      {"progressive", 600, 600, 3, 2, 2, true},
  };
  for (const Synthetic& s : cases) {
    SCOPED_TRACE(s.Name);
    Bytes file = Encode(s);
    const std::uint8_t brokenTable[] = {0xFF, 0xC4, 0x00, 0x04, 0x00, 0x00};
    file.insert(file.end() - 2, std::begin(brokenTable), std::end(brokenTable));
    Reference ref;
    ASSERT_FALSE(DecodeReference(file, ref));
    try {
      DecodeCorner(PictureKind::Jpeg, file);
      ADD_FAILURE() << "decoded";
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.code(), ref.ErrorCode);
    }
  }
}

TEST(JpegDecoder, ScanDataEndingAtAMarkerReportsWhatAFullDecodeReports) {
  // The data of the one scan stops at a marker far below the kept rows; the
  // rest of the picture decodes from nothing, and what follows the marker
  // decides the outcome.
  const Synthetic pictures[] = {
      {"baseline", 530, 2600},
      {"arithmetic", 520, 2600, 3, 2, 2, false, true},
      {"baseline, restart marker every row", 530, 2600, 3, 2, 2, false, false, 1},
      {"arithmetic, restart marker every row", 520, 2600, 3, 2, 2, false, true, 1},
  };
  Bytes table = {0xFF, 0xDB, 0x00, 0x43, 0x00};
  table.resize(table.size() + 64, 1);
  const Bytes secondFrame = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03,
                             0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
  const struct {
    const char* Name;
    Bytes Tail;  // an end-of-image marker follows
  } tails[] = {
      {"end of image", {}},
      {"a table", table},
      {"a second frame", secondFrame},
      {"a table with a wrong length", {0xFF, 0xC4, 0x00, 0x04, 0x00, 0x00}},
      {"a restart marker", {0xFF, 0xD3}},
      {"an invalid marker", {0xFF, 0x05}},
  };
  for (const Synthetic& s : pictures) {
    const Bytes file = Encode(s);
    for (const auto& t : tails) {
      SCOPED_TRACE(std::string(s.Name) + ", then " + t.Name);
      Bytes damaged(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 7 / 10));
      damaged.insert(damaged.end(), t.Tail.begin(), t.Tail.end());
      damaged.insert(damaged.end(), {0xFF, 0xD9});
      EXPECT_TRUE(EndsAsAFullDecodeOf(damaged));
    }
  }
}

TEST(JpegDecoder, RestartMarkersBelowTheKeptRowsAreFollowedAsLibjpegDoes) {
  // One restart marker well below the kept rows, or the last one, is
  // changed; libjpeg takes it, passes over it, leaves it for later or stops
  // at it, and the rest of the file decides the outcome.
  const Synthetic pictures[] = {
      {"baseline", 530, 1400, 3, 2, 2, false, false, 1},
      {"arithmetic", 520, 1400, 3, 2, 2, false, true, 1},
      {"greyscale, two rows an interval", 530, 1400, 1, 1, 1, false, false, 2},
  };
  struct Change {
    std::string Name;
    int Step;    // added to the restart number, or
    int Marker;  // a marker code in its place
  };
  std::vector<Change> changes = {
      {"the next restart marker", 1, 0}, {"the one after that", 2, 0}, {"one too far off to tell", 4, 0},
      {"the previous one", 7, 0},        {"a table", 0, 0xC4},         {"a second frame", 0, 0xC0},
      {"end of image", 0, 0xD9},
  };
  // Eight in a row, so that one of them stands where each restart number
  // would: libjpeg passes over them all alike.
  for (int code = 0x02; code < 0x0A; ++code) changes.push_back({"invalid marker " + std::to_string(code), 0, code});
  for (const Synthetic& s : pictures) {
    const Bytes file = Encode(s);
    std::vector<std::size_t> restarts;
    for (std::size_t i = LastMarker(file, 0xDA); i + 1 < file.size(); ++i)
      if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) restarts.push_back(i + 1);
    ASSERT_GT(restarts.size(), 50u);
    // Before the last interval, libjpeg is still looking for a restart
    // marker there; before the last one, the scan ends after it.
    for (const std::size_t at : {restarts[restarts.size() * 7 / 10], restarts.back()})
    for (const auto& c : changes) {
      SCOPED_TRACE(s.Name + (", " + c.Name) + (at == restarts.back() ? ", last marker" : ""));
      Bytes changed = file;
      changed[at] = static_cast<std::uint8_t>(c.Marker ? c.Marker : 0xD0 + (file[at] - 0xD0 + c.Step) % 8);
      EXPECT_TRUE(EndsAsAFullDecodeOf(changed));
    }
  }
}

TEST(JpegDecoder, FileCutShortGivesWhatLibjpegDecodesAndSaysSo) {
  const struct {
    Synthetic Picture;
    double Kept;  // share of the file left
  } cases[] = {
      {{"baseline cut in the middle", 600, 560}, 0.5},
      {{"baseline cut in the first rows", 700, 600}, 0.05},
      {{"baseline cut far below the kept rows", 530, 2600}, 0.8},
      {{"restart marker every row, cut far below the kept rows", 530, 2600, 3, 2, 2, false, false, 1}, 0.8},
      {{"progressive cut in a late scan", 640, 530, 3, 2, 2, true}, 0.7},
      {{"progressive cut in the first scan", 640, 530, 3, 2, 2, true}, 0.1},
      {{"arithmetic cut", 520, 520, 3, 2, 2, false, true}, 0.6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Picture.Name);
    Bytes file = Encode(c.Picture);
    file.resize(static_cast<std::size_t>(file.size() * c.Kept));
    testing::internal::CaptureStderr();
    LoadedPicture picture;
    EXPECT_NO_THROW(picture = DecodeCorner(PictureKind::Jpeg, file));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // libjpeg's own handler would print a warning
    EXPECT_TRUE(KeepsTopLeftOf(picture, file));
    EXPECT_TRUE(Holds(picture.Warnings, EarlyEndWarning));
    Reference ref;
    ASSERT_TRUE(DecodeReference(file, ref));
    EXPECT_TRUE(WarnsAsAFullDecode(picture, ref));
  }
  // Whole files warn of nothing; a file ending in the stand-in's reading
  // of what follows its scan is told too.
  const Bytes whole = Encode({"baseline", 530, 2600});
  EXPECT_EQ(DecodeCorner(PictureKind::Jpeg, whole).Warnings, std::vector<std::string>{});
  Bytes segmentCut(whole.begin(), whole.end() - 2);
  segmentCut.insert(segmentCut.end(), {0xFF, 0xE1, 0x00, 0x10, 1, 2, 3});  // an application segment, cut
  EXPECT_TRUE(EndsAsAFullDecodeOf(segmentCut));
  EXPECT_TRUE(Holds(DecodeCorner(PictureKind::Jpeg, segmentCut).Warnings, EarlyEndWarning));
}

// How long the claims of tens of thousands of rows take is bounded in
// RowsBelowTheKeptOnesCostOnlyAByteScan.
TEST(JpegDecoder, MemoryStaysBounded) {
  const Bytes large = Encode({"6000x4000 baseline 4:2:0", 6000, 4000});
  const Bytes claimedBaseline = WithClaimedSize(Encode({"", 64, 64}), 65500, 65500);
  const Bytes claimedProgressive = WithClaimedSize(Encode({"", 64, 64, 3, 2, 2, true}), 65500, 65500);
  // Found by the fuzzer: claims of 57315 x 63765 pixels whose arithmetic-coded
  // data soon meets a marker. Decoding every block after it from nothing
  // takes seconds, to end in the error of what follows the marker.
  const Bytes unknownMarkerAfterData = FuzzInput("slow-arithmetic-claims-57315x63765.jpg");
  const Bytes secondFrameAfterData = FuzzInput("slow-arithmetic-two-frames-63765x57315.jpg");
  const struct {
    const char* Name;
    const Bytes& File;
    int Code;  // 0: decodes
    double MaxGrowthMiB;
  } cases[] = {
      // The kept pixels take 1 MiB; libjpeg's row buffers a few more.
      {"6000x4000 baseline", large, 0, 6},
      // Every row is still read, but only the kept columns are transformed:
      // the whole width would take seconds. libjpeg's row buffers span the
      // full width; more of them are resident under the sanitizers.
      {"65500x65500 claimed, baseline", claimedBaseline, 0, 24},
      {"57315x63765 claimed, arithmetic, an unknown marker after the data", unknownMarkerAfterData,
       JERR_UNKNOWN_MARKER, 24},
      {"63765x57315 claimed, arithmetic, a second frame after the data", secondFrameAfterData, JERR_SOF_DUPLICATE,
       24},
      // A whole-picture coefficient buffer over the cap: refused up front.
      {"65500x65500 claimed, progressive", claimedProgressive, 49, 6},
  };
  const long idle = PeakKiBOfChild([] {});
  ASSERT_GT(idle, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const long peak = PeakKiBOfChild([&c] {
      try {
        DecodeCorner(PictureKind::Jpeg, c.File);
      } catch (const EJPEG&) {
      }
    });
    ASSERT_GT(peak, 0);
    EXPECT_LE((peak - idle) / 1024.0, c.MaxGrowthMiB) << "MiB over a child that does nothing";
    int code = 0;
    LoadedPicture picture;
    try {
      picture = DecodeCorner(PictureKind::Jpeg, c.File);
    } catch (const EJPEG& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.Code);
    if (code == 0) {
      EXPECT_EQ(picture.Pixels.size(), 513u * 513u);
    }
  }
}

TEST(JpegDecoder, RowsBelowTheKeptOnesCostOnlyAByteScan) {
  // The builder's flat file, checked small against libjpeg: its one odd
  // block is the last, so the data run to the end of the picture.
  const Bytes small = FlatArithmeticJpeg(24, 16);
  Reference ref;
  ASSERT_TRUE(DecodeReference(small, ref));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(ReferencePixel(ref, x, y), x >= 16 && y >= 8 ? 0x828282u : 0x808080u);

  // Under 1 KB claiming 65500 x 65500, and the fuzzer's claims whose data
  // soon meet a marker: entropy-decoding the tens of millions of blocks
  // below the kept rows took seconds a load. The work is bounded by what a
  // load does: it hands over the kept rows alone, reads the file a few
  // times at most, and steps through no row below the kept ones (rows are
  // reported as they are read or skipped, the rest of the file by its
  // bytes).
  const struct {
    const char* Name;
    Bytes File;
    int Code;  // 0: decodes
  } cases[] = {
      {"65500x65500 claimed, arithmetic, flat to the end", FlatArithmeticJpeg(65500, 65500), 0},
      {"57315x63765 claimed, arithmetic, an unknown marker after the data",
       FuzzInput("slow-arithmetic-claims-57315x63765.jpg"), JERR_UNKNOWN_MARKER},
      {"63765x57315 claimed, arithmetic, a second frame after the data",
       FuzzInput("slow-arithmetic-two-frames-63765x57315.jpg"), JERR_SOF_DUPLICATE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const MemorySource bytes(c.File);
    const CountingSource counting(bytes);
    RowRecorder sink(WindowCorner);
    std::vector<long long> rowsBelow;
    int code = 0;
    try {
      DecodeJpeg(counting, sink, [&rowsBelow](long long done, long long total) {
        if (done > PictureSide && done < total) rowsBelow.push_back(done);
        return true;
      });
    } catch (const EJPEG& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.Code);
    EXPECT_GT(sink.FullHeight, 50000);
    EXPECT_EQ(sink.Rows, PictureSide);
    EXPECT_EQ(rowsBelow, std::vector<long long>{});
    EXPECT_LE(counting.Read, 4 * c.File.size()) << "bytes read of " << c.File.size();
    if (code == 0) {
      EXPECT_EQ(std::count(sink.Pixels.begin(), sink.Pixels.end(), 0x808080u), PictureSide * PictureSide);
    }
  }
}

TEST(JpegDecoder, MemoryCapDoesNotFollowTheEnvironment) {
  // libjpeg would take its cap from JPEGMEM; "1" means 1000 bytes, too
  // little for the coefficients of any progressive file.
  const Bytes file = Encode({"progressive", 300, 200, 3, 2, 2, true});
  const char* saved = std::getenv("JPEGMEM");
  const std::string previous = saved ? saved : "";
  setenv("JPEGMEM", "1", 1);
  EXPECT_NO_THROW(DecodeCorner(PictureKind::Jpeg, file));
  if (saved)
    setenv("JPEGMEM", previous.c_str(), 1);
  else
    unsetenv("JPEGMEM");
}

TEST(JpegDecoder, EndlessScansEndWithAMessage) {
  // Repeating the last scan: libjpeg only warns about the odd progression.
  const Bytes file = Encode({"progressive", 40, 40, 3, 2, 2, true});
  const std::size_t lastScan = LastMarker(file, 0xDA);
  const std::size_t end = LastMarker(file, 0xD9);
  int scans = 0;
  for (std::size_t i = 0; i + 1 < end; ++i) scans += file[i] == 0xFF && file[i + 1] == 0xDA;

  // Claiming 4000 x 4000, the repeated scan covers the 250000 blocks of the
  // luminance; the data runs out in each scan, yet every block is visited.
  const char* const tooMany = "JPEG file has more than 1000 scans";
  const char* const tooManyForTheSize = "JPEG file has too many scans for the size of its picture";
  const struct {
    int Scans;
    int Side;  // claimed
    const char* Message;  // nullptr: loads
  } cases[] = {
      {1000, 40, nullptr}, {1001, 40, tooMany}, {20000, 40, tooMany},
      {200, 4000, nullptr}, {300, 4000, tooManyForTheSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Scans) + " scans of " + std::to_string(c.Side));
    Bytes endless(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(end));
    for (int i = scans; i < c.Scans; ++i) endless.insert(endless.end(), file.begin() + lastScan, file.begin() + end);
    endless.insert(endless.end(), {0xFF, 0xD9});
    endless = WithClaimedSize(std::move(endless), c.Side, c.Side);
    if (!c.Message) {
      EXPECT_NO_THROW(DecodeCorner(PictureKind::Jpeg, endless));
      continue;
    }
    try {
      DecodeCorner(PictureKind::Jpeg, endless);
      ADD_FAILURE() << "decoded";
    } catch (const EJPEG& e) {
      ADD_FAILURE() << e.message();
    } catch (const Exception& e) {
      EXPECT_EQ(e.message(), c.Message);
    }
  }
}

TEST(JpegDecoder, ProgressReportsAndCancels) {
  // A single-scan file is reported from the row loop; a progressive one first
  // from inside libjpeg, while it reads the scans.
  const Synthetic cases[] = {
      {"baseline", 600, 700},
      {"progressive", 600, 700, 3, 2, 2, true},
  };
  struct Thrown {};
  for (const Synthetic& s : cases) {
    SCOPED_TRACE(s.Name);
    const Bytes file = Encode(s);

    std::vector<std::pair<long long, long long>> calls;
    const LoadedPicture picture = DecodeCorner(PictureKind::Jpeg, file, [&calls](long long done, long long total) {
      calls.emplace_back(done, total);
      return true;
    });
    EXPECT_TRUE(KeepsTopLeftOf(picture, file));
    // Every 64 kept rows, then the end; from early on, though a progressive
    // file reads all its scans before the first row comes out.
    ASSERT_GE(calls.size(), 513u / 64 + 1);
    EXPECT_LE(calls.front().first * 2, calls.front().second);
    EXPECT_EQ(calls.back().first, calls.back().second);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].second, calls[0].second);
      EXPECT_LE(calls[i].first, calls[i].second);
      if (i > 0) {
        EXPECT_GE(calls[i].first, calls[i - 1].first);
      }
    }

    int asked = 0;
    EXPECT_THROW(DecodeCorner(PictureKind::Jpeg, file, [&asked](long long, long long) { return ++asked < 1; }), EAbort);
    EXPECT_EQ(asked, 1);
    EXPECT_THROW(DecodeCorner(PictureKind::Jpeg, file, [](long long, long long) -> bool { throw Thrown{}; }), Thrown);
  }
}

TEST(JpegDecoder, ReadsAFileAsItReadsTheSameBytesInMemory) {
  const Synthetic cases[] = {
      {"baseline, taller than kept", 600, 1500},
      {"progressive", 700, 600, 3, 2, 2, true},
      {"restart marker every row", 530, 900, 3, 2, 2, false, false, 1},
  };
  const std::string path =
      (std::filesystem::temp_directory_path() / ("curvequant-jpeg-" + std::to_string(::getpid()) + ".jpg")).string();
  for (const Synthetic& s : cases) {
    SCOPED_TRACE(s.Name);
    Bytes file = Encode(s);
    // A table segment after the data: the stand-in reads it from the file.
    const std::uint8_t brokenTable[] = {0xFF, 0xC4, 0x00, 0x04, 0x00, 0x00};
    Bytes broken = file;
    broken.insert(broken.end() - 2, std::begin(brokenTable), std::end(brokenTable));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const LoadedPicture fromFile = DecodeCorner(PictureKind::Jpeg, FileSource(path));
    EXPECT_EQ(fromFile.Pixels, DecodeCorner(PictureKind::Jpeg, file).Pixels);
    EXPECT_TRUE(KeepsTopLeftOf(fromFile, file));

    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(broken.data()), std::streamsize(broken.size()));
    int codeFromFile = 0, codeInMemory = 0;
    try {
      DecodeCorner(PictureKind::Jpeg, FileSource(path));
    } catch (const EJPEG& e) {
      codeFromFile = e.code();
    }
    try {
      DecodeCorner(PictureKind::Jpeg, broken);
    } catch (const EJPEG& e) {
      codeInMemory = e.code();
    }
    EXPECT_NE(codeFromFile, 0);
    EXPECT_EQ(codeFromFile, codeInMemory);
  }
  std::filesystem::remove(path);
}

TEST(JpegDecoder, AFileThatShrinksWhileReadEndsInAReadError) {
  // Cut in the header, in the kept rows, in the byte scan below them, and in
  // what the stand-in reads after the data.
  const Synthetic pictures[] = {
      {"baseline, taller than kept", 530, 3000},
      {"progressive", 600, 600, 3, 2, 2, true},
  };
  for (const Synthetic& s : pictures) {
    Bytes file = Encode(s);
    Bytes table = {0xFF, 0xDB, 0x00, 0x43, 0x00};
    table.resize(table.size() + 64, 1);
    for (int copy = 0; copy < 2000; ++copy) file.insert(file.end() - 2, table.begin(), table.end());
    for (const double kept : {0.001, 0.05, 0.4, 0.97}) {
      SCOPED_TRACE(std::string(s.Name) + ", " + std::to_string(kept));
      EXPECT_THROW(DecodeCorner(PictureKind::Jpeg, ShrinkingSource(file, static_cast<std::uint64_t>(double(file.size()) * kept))),
                   EReadError);
    }
  }
}

TEST(JpegDecoder, TheByteScanBelowTheKeptRowsReportsProgressAndCancels) {
  // A tall file: most of its bytes lie below the kept rows.
  const Bytes file = Encode({"tall", 600, 8000, 3, 1, 1});
  ASSERT_GT(file.size(), 1u << 20);
  std::vector<long long> during;
  DecodeCorner(PictureKind::Jpeg, file, [&during](long long done, long long total) {
    if (done > 513 && done < total) during.push_back(done);
    return true;
  });
  EXPECT_GE(during.size(), 8u);  // a report each buffer of 64 KiB
  EXPECT_TRUE(std::is_sorted(during.begin(), during.end()));

  bool scanning = false;
  EXPECT_THROW(DecodeCorner(PictureKind::Jpeg, file,
                          [&scanning](long long done, long long total) {
                            scanning = done > 513 && done < total;
                            return !scanning;
                          }),
               EAbort);
  EXPECT_TRUE(scanning);
}

TEST(JpegDecoder, HandsEveryRowOfTheRegionAskedForTopFirst) {
  const Synthetic cases[] = {
      {"baseline", 700, 600},
      {"progressive", 700, 600, 3, 2, 2, true},
      {"4:2:2", 700, 60, 3, 2, 1},
      {"4:1:1", 700, 60, 3, 4, 1},
      {"4:4:4", 700, 60, 3, 1, 1},
      {"greyscale", 700, 60, 1, 1, 1},
  };
  // Narrow and wide, at the corner, inside, at the last place that fits and
  // over the edges; and beginning and ending next to every kind of iMCU
  // edge: a crop's columns near its own edges would differ from a full
  // decode's, and rows after a skip from the rows read.
  std::vector<RowRegion> regions = {WholePicture,      {37, 23},         {700, 1},          {1, 600},
                                    {650, 30},         {37, 23, 331, 29}, {37, 23, 663, 37}, {1, 1, 699, 59},
                                    {100, 10, 650, 55}, {700, 60, 5, 7}};
  for (int width = 1; width < 700; width += width < 70 ? 1 : 37) regions.push_back({width, 9});
  for (int left = 1; left < 700; left += left < 70 ? 1 : 37) regions.push_back({9, 3, left, left % 50});
  for (const Synthetic& s : cases) {
    const Bytes file = Encode(s);
    Reference ref;
    ASSERT_TRUE(DecodeReference(file, ref));
    for (const RowRegion asked : regions) {
      SCOPED_TRACE(std::string(s.Name) + ", asking " + std::to_string(asked.Width) + "x" + std::to_string(asked.Height) +
                   " at " + std::to_string(asked.Left) + ", " + std::to_string(asked.Top));
      RowRecorder sink(asked);
      DecodeJpeg(MemorySource(file), sink);
      EXPECT_TRUE(HandedTheRegion(sink, ref.Width, ref.Height, [&ref](int x, int y) { return ReferencePixel(ref, x, y); }));
    }
  }
}

// A progressive file whose later scans are missing is smoothed: libjpeg
// estimates the missing coefficients of each block from the DC values of
// two blocks on every side, so a crop's columns near its left edge would
// differ, and only there. Every kind of sampling, complete files and files
// cut short, against regions inside, at the last place that fits and
// beginning at iMCU edges.
TEST(JpegDecoder, RegionsAnywhereAreAFullDecodesPixels) {
  const struct {
    Synthetic File;
    int KeptPercent;
  } files[] = {
      {{"progressive 4:2:0", 150, 90, 3, 2, 2, true}, 40},
      {{"progressive 4:2:2", 150, 90, 3, 2, 1, true}, 40},
      {{"progressive 4:4:0", 150, 90, 3, 1, 2, true}, 40},
      {{"progressive 4:1:1", 150, 90, 3, 4, 1, true}, 40},
      {{"progressive 3:1", 150, 90, 3, 3, 1, true}, 40},
      {{"progressive 4:4:4", 150, 90, 3, 1, 1, true}, 40},
      {{"greyscale progressive", 150, 90, 1, 1, 1, true}, 40},
      {{"YCCK progressive", 150, 90, 4, 2, 2, true}, 40},
      {{"arithmetic progressive with restarts", 150, 90, 3, 2, 2, true, true, 1}, 40},
      {{"progressive 4:2:0", 150, 90, 3, 2, 2, true}, 100},
      {{"4:4:0", 150, 90, 3, 1, 2}, 100},
      {{"1:3", 150, 90, 3, 1, 3}, 100},
      {{"3:1 with restarts", 150, 90, 3, 3, 1, false, false, 1}, 100},
      {{"YCCK", 150, 90, 4, 2, 2}, 100},
      {{"arithmetic 4:2:2", 150, 90, 3, 2, 1, false, true}, 100},
  };
  const RowRegion regions[] = {{17, 9, 61, 37},  {9, 5, 33, 17}, {31, 13, 96, 64}, {1, 90, 75, 0},
                               {40, 20, 110, 70}, {1, 1, 149, 89}, {148, 3, 2, 86}};
  for (const auto& f : files) {
    Bytes file = Encode(f.File);
    file.resize(file.size() * static_cast<std::size_t>(f.KeptPercent) / 100);
    Reference ref;
    ASSERT_TRUE(DecodeReference(file, ref)) << f.File.Name;
    for (const RowRegion asked : regions) {
      SCOPED_TRACE(std::string(f.File.Name) + ", " + std::to_string(f.KeptPercent) + "% of the file, asking " +
                   std::to_string(asked.Width) + "x" + std::to_string(asked.Height) + " at " +
                   std::to_string(asked.Left) + ", " + std::to_string(asked.Top));
      RowRecorder sink(asked);
      DecodeJpeg(MemorySource(file), sink);
      EXPECT_TRUE(HandedTheRegion(sink, ref.Width, ref.Height, [&ref](int x, int y) { return ReferencePixel(ref, x, y); }));
    }
  }
}

TEST(JpegDecoder, AFitViewAveragesLibjpegsScaledDecode) {
  // The block s each size takes to fit 513 x 513, and the reduction f
  // libjpeg does first: blocks of s / f of its pixels remain, partial at the
  // right and bottom edges.
  const struct {
    Synthetic File;
    int Block, Reduction;
  } cases[] = {
      {{"fits", 513, 9}, 1, 1},
      {{"wide, 2", 1026, 19}, 2, 2},
      {{"tall, 3, progressive", 13, 1027, 3, 2, 2, true}, 3, 1},
      {{"wide, 6, 4:4:4", 2567, 11, 3, 1, 1}, 6, 2},
      {{"wide, 8, greyscale", 4097, 21, 1, 1, 1}, 8, 8},
      {{"wide, 12", 5644, 37}, 12, 4},
      {{"wide, 12, progressive", 5644, 37, 3, 2, 2, true}, 12, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File.Name);
    const int w = c.File.Width, h = c.File.Height;
    ASSERT_EQ(FitBlock(w, h, 513), c.Block);
    ASSERT_EQ(ReductionFor(c.Block), c.Reduction);
    const Bytes file = Encode(c.File);
    Reference reduced;
    ASSERT_TRUE(DecodeReference(file, reduced, static_cast<unsigned>(c.Reduction)));
    FittedPicture sink(513);
    // Progress counts the reduced rows: it never passes its total and ends there.
    long long done = -1, total = 0;
    DecodeJpeg(MemorySource(file), sink, [&](long long now, long long of) {
      EXPECT_GE(now, done);
      EXPECT_LE(now, of);
      done = now, total = of;
      return true;
    });
    EXPECT_EQ(done, total);
    const LoadedPicture shown = sink.Take();
    EXPECT_EQ(shown.FullWidth, w);
    EXPECT_EQ(shown.FullHeight, h);
    EXPECT_TRUE(ShowsBlockMeans(shown, reduced.Width, reduced.Height, c.Block / c.Reduction,
                                [&reduced](int x, int y) { return ReferencePixel(reduced, x, y); }));
  }
}

// Every row of a large baseline file, each forgotten once seen: a row or a
// few at a time, never the picture (8000 x 8000 words are 244 MiB).
TEST(JpegDecoder, WholePictureRowsTakeLittleMemory) {
  const JpegSettings settings{.Width = 8000, .Height = 8000};
  const Bytes file = EncodeJpeg(settings, [](int y, std::span<std::uint8_t> row) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i / 5 + y);
  });
  struct Counter final : RowSink {
    RowRegion Begin(int, int) override { return WholePicture; }
    void Row(int y, const std::uint32_t* pixels) override {
      Rows += y == Rows;
      Sum += pixels[7999];
    }
    int Rows = 0;
    std::uint64_t Sum = 0;
  };
  const long idle = PeakKiBOfChild([] {});
  ASSERT_GT(idle, 0);
  const long peak = PeakKiBOfChild([&file] {
    Counter counter;
    DecodeJpeg(MemorySource(file), counter);
    if (counter.Rows != 8000 || counter.Sum == 0) _exit(1);
  });
  ASSERT_GT(peak, 0) << "the decode failed or missed rows";
  EXPECT_LE((peak - idle) / 1024.0, 32.0) << "MiB over a child that does nothing";
}

// Every third prefix and random damage: a picture that comes out must hold
// together, but mostly this can only fail by crashing or by reading or
// writing out of bounds, which the sanitizer suite (not filtered out there)
// is there to see.
TEST(JpegDecoder, DamagedFilesNeverCrash) {
  const Synthetic sources[] = {
      {"baseline", 70, 50},
      {"progressive", 70, 50, 3, 2, 2, true},
      {"arithmetic progressive", 40, 30, 3, 2, 1, true, true},
      {"greyscale with restarts", 50, 40, 1, 1, 1, false, false, 1},
      {"YCCK", 30, 20, 4, 2, 2},
      {"baseline taller than kept: rows skipped", 20, 700},
      {"4:4:0 with restarts, taller than kept", 16, 640, 3, 1, 2, false, false, 1},
  };
  const auto survives = [](const Bytes& file) -> testing::AssertionResult {
    try {
      const LoadedPicture p = DecodeCorner(PictureKind::Jpeg, file);
      if (p.Width < 1 || p.Width > 513 || p.Height < 1 || p.Height > 513 ||
          p.Pixels.size() != static_cast<std::size_t>(p.Width) * p.Height)
        return testing::AssertionFailure() << "picture " << p.Width << "x" << p.Height;
      for (std::uint32_t pixel : p.Pixels)
        if (pixel >> 24) return testing::AssertionFailure() << "top byte set";
    } catch (const Exception&) {  // EJPEG, or too many scans
    }
    return testing::AssertionSuccess();
  };
  std::mt19937 random(2024);
  for (const Synthetic& s : sources) {
    SCOPED_TRACE(s.Name);
    const Bytes file = Encode(s);
    for (std::size_t length = 0; length < file.size(); length += 3)
      ASSERT_TRUE(survives(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)))) << length;
    for (int round = 0; round < 1500; ++round) {
      Bytes damaged = file;
      const int flips = 1 + round % 4;
      for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
      ASSERT_TRUE(survives(damaged)) << "round " << round;
    }
  }
}

}  // namespace
