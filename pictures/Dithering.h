// A rounding applied to rows: each channel of each pixel to one of a
// rounding's levels, plainly or dithered, in sRGB values or in linear light.
// Each channel is dithered on its own, in integers, so that every machine
// gives the same pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "CodeTables.h"
#include "PixelRows.h"
#include "ValueRounding.h"

// none: the per-value rule. Floyd-Steinberg: serpentine error diffusion
// (7, 3, 5, 1 sixteenths). ordered: the 8 x 8 Bayer matrix between the two
// levels that bracket a value.
enum class Dither { None, FloydSteinberg, Ordered };

// Whether the dithers carry values as they are stored (sRGB) or in linear
// light; the plain rounding is the same either way.
enum class DitherLight { Srgb, Linear };

// The dither both roundings take, as the window and the command line
// choose it.
struct DitherChoice {
  Dither Way = Dither::None;
  DitherLight Light = DitherLight::Srgb;
};

// A rounding as the dithers read it: the level of each channel value by its
// per-value rule (values raised to its floor first), and its sixteen levels, which
// the ordered dither chooses between.
struct LevelRule {
  LevelTable LevelOf{};
  CodeTable Levels{};
};

// Simple rounding: SimpleLevel, and the levels 15, 31, ..., 255.
LevelRule SimpleRule();
// Smart rounding by the tables: SmartLevel, and the levels of CodeValues.
LevelRule SmartRule(const CodeTables& tables);
// The uniform posterize: UniformLevel, and the levels 0, 17, ..., 255.
LevelRule UniformRule();

// Where the first row handed to a dither lies in the whole picture: the
// ordered pattern is anchored at the picture's corner, so that a part of a
// picture dithers as it does inside the whole. Floyd-Steinberg's errors
// flow from the picture's first row, so it is handed every row from there.
struct PictureOrigin {
  int Left = 0, Top = 0;
};

// Dithers a picture row by row, top row first, each row once: Floyd-Steinberg
// keeps one row of errors per channel, so memory grows with the width only.
// Words are 0x00RRGGBB; top bytes of the input are ignored, those of the
// output are 0. The plain rule (Dither::None) is RoundColors' and no way of
// this class: asking for it raises Exception.
class DitheredRows {
public:
  DitheredRows(const LevelRule& rule, Dither dither, DitherLight light, std::size_t width,
               PictureOrigin origin = {});
  ~DitheredRows();
  DitheredRows(DitheredRows&&) noexcept;
  DitheredRows& operator=(DitheredRows&&) noexcept;

  // The next row: width words in, width rounded words out (may be the same
  // memory).
  void Round(const std::uint32_t* row, std::uint32_t* rounded);

  class Way;

private:
  std::unique_ptr<Way> Rounding;
};

// Every row of the original through DitheredRows into the result, which
// must be at least as large; raises as CheckResultRows does.
void DitherPicture(const LevelRule& rule, Dither dither, DitherLight light, const PixelRows& original,
                   const PixelRows& rounded, PictureOrigin origin = {});
