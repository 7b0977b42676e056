/*
 * Turns original pixels into the simple, smart, uniform and difference pictures, either value by
 * value or through dithers that carry state from row to row. RowRounding does the work a row at a
 * time: Begin sets widths and fresh dithers, Round fills its rows, and Difference may follow for
 * that same row. RoundPicture feeds it from memory, RoundRegionOfFile from the decoder by way of
 * RegionSink. FinishRounding comes last in both, because a dithered difference is read from the
 * finished simple and smart pictures.
 */
#include "PictureRounding.h"

#include <algorithm>
#include <cstring>

#include "ColourRounding.h"
#include "Exceptions.h"
#include "PictureFile.h"
#include "RowSink.h"

namespace {

// The rounding loops take at most 65536 columns at a time.
constexpr int ColumnsAtATime = 65536;

// The difference and the uniform posterize of rows already rounded.
void FinishRounding(const CodeTables& tables, const DitherChoice& dither, const PixelRows& original,
                    const RoundedPictures& rounded) {
  if (dither.Way == Dither::None)
    FillDifferencePicture(tables, original, rounded.Difference);
  else
    FillDifferenceOfRoundings(original, rounded.Simple, rounded.Smart, rounded.Difference);
  RoundUniformly(original, rounded.Uniform);
}

// Decoded rows through a dither at full width; the region's columns of the
// region's rows are kept.
class RegionSink final : public RowSink {
public:
  RegionSink(const FileRegion& region, RowRounding& rounding, const RoundedPictures& rounded)
      : Region(region), Rounding(rounding), Rounded(rounded) {}

  RowRegion Begin(int width, int height) override {
    // A region that ends exactly at the picture's edge passes: Left 100 and Width 200 need a width
    // of 300, and 299 throws before a row is rounded.
    if (Region.Left + Region.Width > width || Region.Top + Region.Height > height)
      throw Exception("The picture file has changed since it was loaded");
    Rounding.Begin(width);
    // Asks for full rows from the picture's corner, not for the region, since the dither needs the
    // pixels above and to the left. Top 40 and Height 10 ask for rows 0 to 49; the rows below are
    // not needed.
    return {width, Region.Top + Region.Height, 0, 0};
  }

  void Row(int y, const std::uint32_t* pixels) override {
    // Rounds before the test on y, so that rows above the region still advance the dither. With
    // Top 40, rows 0 to 39 are rounded and dropped, and row 40 lands in row 0 of the pictures.
    Rounding.Round(pixels);
    if (y < Region.Top) return;
    const auto columns = static_cast<std::size_t>(Region.Width) * sizeof(std::uint32_t);
    std::memcpy(Rounded.Simple.Row(y - Region.Top), Rounding.SimpleRow.data() + Region.Left, columns);
    std::memcpy(Rounded.Smart.Row(y - Region.Top), Rounding.SmartRow.data() + Region.Left, columns);
  }

private:
  // Held by reference: the region, the rounding and the pictures must outlive the sink.
  const FileRegion& Region;
  RowRounding& Rounding;
  const RoundedPictures& Rounded;
};

}  // namespace

// The tables are kept by reference and must outlive this object; the dither choice is copied.
RowRounding::RowRounding(const CodeTables& tables, const DitherChoice& dither, RoundingsRead read,
                         UniformRead uniform)
    : Tables(tables), Choice(dither), Read(read), Uniform(uniform), PlainDifference(tables) {}

void RowRounding::Begin(int width, PictureOrigin origin) {
  Width = width;
  // Both rows get the full width whatever Read says, because the plain path writes the two
  // together. UniformRow stays empty unless it is read.
  SimpleRow.resize(static_cast<std::size_t>(width));
  SmartRow.resize(static_cast<std::size_t>(width));
  UniformRow.resize(Uniform == UniformRead::Yes ? static_cast<std::size_t>(width) : 0);
  // Emptied first, so that a second Begin carries nothing over from the previous picture. One left
  // empty is how Round knows to skip that rounding.
  SimpleDither.reset();
  SmartDither.reset();
  UniformDither.reset();
  if (!Dithered()) return;
  const auto columns = static_cast<std::size_t>(width);
  if (Read == RoundingsRead::Both || Read == RoundingsRead::Simple)
    SimpleDither.emplace(SimpleRule(), Choice.Way, Choice.Light, columns, origin);
  if (Read == RoundingsRead::Both || Read == RoundingsRead::Smart)
    SmartDither.emplace(SmartRule(Tables), Choice.Way, Choice.Light, columns, origin);
  if (Uniform == UniformRead::Yes) UniformDither.emplace(UniformRule(), Choice.Way, Choice.Light, columns, origin);
}

void RowRounding::Round(const std::uint32_t* pixels) {
  if (Dithered()) {
    if (SimpleDither) SimpleDither->Round(pixels, SimpleRow.data());
    if (SmartDither) SmartDither->Round(pixels, SmartRow.data());
    if (UniformDither) UniformDither->Round(pixels, UniformRow.data());
    return;
  }
  // A width of 150000 goes in runs of 65536, 65536 and 18928 columns.
  for (int x = 0; x < Width; x += ColumnsAtATime) {
    const int columns = std::min(ColumnsAtATime, Width - x);
    // The caller's words are only read.
    const PixelRows original = PixelRows::OneRow(const_cast<std::uint32_t*>(pixels) + x, columns);
    if (Read != RoundingsRead::Neither)
      RoundColors(Tables, original, PixelRows::OneRow(SimpleRow.data() + x, columns),
                  PixelRows::OneRow(SmartRow.data() + x, columns));
    if (Uniform == UniformRead::Yes) RoundUniformly(original, PixelRows::OneRow(UniformRow.data() + x, columns));
  }
}

void RowRounding::Difference(const std::uint32_t* pixels, std::uint32_t* difference) const {
  // Dithered roundings are no per-value map: compared pixel by pixel.
  if (Dithered()) {
    // Reads the rows the last Round left, so pixels must be that same row and Read must be Both; a
    // rounding not made leaves no valid row to compare.
    FillDifferenceOfRoundings(PixelRows::OneRow(const_cast<std::uint32_t*>(pixels), Width),
                              PixelRows::OneRow(const_cast<std::uint32_t*>(SimpleRow.data()), Width),
                              PixelRows::OneRow(const_cast<std::uint32_t*>(SmartRow.data()), Width),
                              PixelRows::OneRow(difference, Width));
    return;
  }
  // The plain rule needs only the original's value, so this works even when Read is Neither.
  for (int x = 0; x < Width; ++x) difference[x] = PlainDifference(pixels[x]);
}

void RoundPicture(const CodeTables& tables, const DitherChoice& dither, const PixelRows& original,
                  const RoundedPictures& rounded, PictureOrigin origin) {
  CheckResultRows(original, {rounded.Simple, rounded.Smart, rounded.Uniform, rounded.Difference});
  if (dither.Way == Dither::None) {
    // The whole picture at once: the fastest path of the per-value rules.
    RoundColors(tables, original, rounded.Simple, rounded.Smart);
  } else {
    // Its errors come from the rows above, which a part starting lower down does not have; an
    // origin of (0, 8) throws. The other dithers are given the origin through Begin.
    if (dither.Way == Dither::FloydSteinberg && (origin.Left != 0 || origin.Top != 0))
      throw Exception("Floyd-Steinberg needs the picture from its first row");
    RowRounding rounding(tables, dither);
    rounding.Begin(original.Width, origin);
    for (int y = 0; y < original.Height; ++y) {
      rounding.Round(original.Row(y));
      const auto columns = static_cast<std::size_t>(original.Width) * sizeof(std::uint32_t);
      std::memcpy(rounded.Simple.Row(y), rounding.SimpleRow.data(), columns);
      std::memcpy(rounded.Smart.Row(y), rounding.SmartRow.data(), columns);
    }
  }
  FinishRounding(tables, dither, original, rounded);
}

void RoundRegionOfFile(const FileRegion& region, const CodeTables& tables, const DitherChoice& dither,
                       const PixelRows& original, const RoundedPictures& rounded, const ProgressCallback& progress) {
  // The original may be larger than the region, whose pixels lie at its top left.
  const PixelRows shown = original.TopLeft(region.Width, region.Height);
  CheckResultRows(shown, {rounded.Simple, rounded.Smart, rounded.Uniform, rounded.Difference});
  RowRounding rounding(tables, dither);
  RegionSink sink(region, rounding, rounded);
  // Greying wraps the sink, so the dither rounds the same grey pixels that the original in place
  // holds. If decoding throws, Simple and Smart may be partly overwritten while Uniform and
  // Difference are untouched.
  DecodePictureFile(region.Path, *GreyingIfAsked(sink, region.Grey), progress);
  FinishRounding(tables, dither, shown, rounded);
}
