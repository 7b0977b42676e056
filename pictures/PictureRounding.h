// One rounding of a picture, as the window and the command line both make
// it: the simple and the smart rounding (by the tables), plainly or
// dithered, the uniform posterize and the difference view. A dither sees
// the picture whole: its pattern is anchored at the picture's corner and its
// errors flow from the picture's first row, so that a part of a picture
// shows the pixels that the whole picture's rounding has there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CodeTables.h"
#include "DifferencePicture.h"
#include "Dithering.h"
#include "GreyPicture.h"
#include "PixelRows.h"
#include "Progress.h"

// The roundings by the tables a caller reads. The plain ones come together
// at no extra cost; a dithered one costs as much again as the rest of the
// row's work, so one that is not read is not made.
enum class RoundingsRead { Both, Simple, Smart, Neither };

// Whether a caller reads the uniform posterize of each row, dithered as the
// other two are; the window makes its own, never dithered, from the
// original (RoundPicture).
enum class UniformRead { No, Yes };

// The roundings of a picture's rows, top row first, into rows of their own.
class RowRounding {
public:
  RowRounding(const CodeTables& tables, const DitherChoice& dither, RoundingsRead read = RoundingsRead::Both,
              UniformRead uniform = UniformRead::No);

  // The rows to come are width words wide, and the first lies at origin in
  // the whole picture (see PictureOrigin).
  void Begin(int width, PictureOrigin origin = {});
  // The next row into SimpleRow and SmartRow, and UniformRow when read.
  void Round(const std::uint32_t* pixels);
  // The difference view of the row last rounded.
  void Difference(const std::uint32_t* pixels, std::uint32_t* difference) const;

  bool Dithered() const { return Choice.Way != Dither::None; }
  std::vector<std::uint32_t> SimpleRow, SmartRow, UniformRow;

private:
  const CodeTables& Tables;
  const DitherChoice Choice;
  const RoundingsRead Read;
  const UniformRead Uniform;
  const DifferenceRule PlainDifference;
  int Width = 0;
  std::optional<DitheredRows> SimpleDither, SmartDither, UniformDither;
};

// Where a rounding of whole rows goes: pictures at least as large as the
// original.
struct RoundedPictures {
  PixelRows Simple, Smart, Uniform, Difference;
};

// Every row of the original through RowRounding into the pictures, and the
// uniform posterize, which no dither touches. The original is the part of
// a picture that begins at origin; for Floyd-Steinberg it must begin at the
// picture's first row and column, else RoundRegionOfFile gives its pixels.
void RoundPicture(const CodeTables& tables, const DitherChoice& dither, const PixelRows& original,
                  const RoundedPictures& rounded, PictureOrigin origin = {});

// A region of a picture file, as the window holds it: the rectangle at
// (Left, Top) of the picture, Width x Height, whose pixels lie at the top
// left of the pictures given; of the picture made grey when Grey says how.
struct FileRegion {
  std::string Path;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::optional<Greying> Grey;
};

// The simple and smart roundings of the whole file, dithered, cut to the
// region: the file is decoded from its first row through the region's last,
// every row at full width. The difference view and the uniform posterize
// follow from the original's region, which must already lie in place.
// Raises the decoder's errors, and Exception when the file no longer holds
// the region.
void RoundRegionOfFile(const FileRegion& region, const CodeTables& tables, const DitherChoice& dither,
                       const PixelRows& original, const RoundedPictures& rounded,
                       const ProgressCallback& progress = {});
