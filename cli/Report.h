// What stats and best report: the figures of every file and of all of them
// pooled, what they were measured with, the curve or tables that best
// found, and what failed. The commands fill one Report; its text (a table
// for a terminal) and its JSON (one document for scripts) are both printed
// from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AnyXSearch.h"
#include "BestTables.h"
#include "CodeTables.h"
#include "Dithering.h"
#include "FileReading.h"
#include "Figures.h"
#include "JsonText.h"
#include "Ssim.h"
#include "TableFormats.h"
#include "Utf8Text.h"

// The figures of one file, or of several pooled.
struct FigureRow {
  std::string Name;
  std::uint64_t Pixels = 0;
  RoundingFigures Figures;
  SsimSums SimpleSsim, SmartSsim;
  std::vector<std::string> Warnings;  // the decoder's, about a file read past damage; none for a total
};

// What made the tables that the figures were measured by.
enum class TablesMadeBy { Points, File, Levels, Light, Fit };

struct TablesSource {
  TablesMadeBy By = TablesMadeBy::Points;
  std::optional<CodePoints> Points;            // Points; a File's when it holds them
  std::string File;                            // File: its name as given, "-" for standard input
  TablesOrigin Origin = TablesOrigin::Fitted;  // File without points: what made its tables
  CodeTable Levels{};                          // Levels, Light: the sixteen levels in force
  TableConstraints Constraints;                // Fit: what the tables were fitted under
};

// What the figures were measured with, recorded beside them.
struct Measurement {
  std::optional<TablesSource> Tables;  // none when no tables were made
  DitherChoice Dithering;
  std::string Version;  // the program's
};

struct Report {
  // Best's search ran (its curve is reported, as none when it found none);
  // stats reports no curve.
  bool Searched = false;
  std::optional<BestPoints> Best;
  bool AnyX = false;  // the search chose the x's too: its result is named as points
  // The tables best found, shown with the figures; best --tables' are
  // fitted (their JSON is a tables file too) under FittedUnder.
  std::optional<TableDocument> Tables;
  bool Fitted = false;
  TableConstraints FittedUnder;
  Measurement MeasuredWith;
  // A dither was chosen, and the uniform posterize's figures are still
  // those of the plain one, as the window gives them: said beside them.
  bool UniformUndithered = false;
  std::vector<FigureRow> Files;
  std::optional<FigureRow> Total;                              // none when no file was measured
  std::vector<std::pair<std::string, std::string>> Errors;     // file, message
  std::vector<std::pair<std::string, std::string>> RunErrors;  // option, message: the whole run failed
  // The pictures were made grey so before anything was measured (--grey);
  // fitted tables record it among their own lines and keys.
  std::optional<Greying> Grey;
};

// The figures of every measured file and of all of them together, by the
// given tables and dither; with the errors of the files that failed. The
// plain roundings' errors come from the histograms, the dithered ones'
// from their pixels.
Report MeasuredReport(const std::vector<std::string>& paths, const std::vector<FileResult<PictureMeasures>>& measures,
                      const CodeTables& tables, const DitherChoice& dither);

// The figures that tables files carry: the simple, the smart and the best
// 16 levels' MSE and PSNR.
TableFigures TableFiguresOf(const RoundingFigures& figures);

// How the text reports name a way of greying: "luma", or "luminance in
// linear light".
std::string GreyingWords(Greying way);

// How the text is laid out: in which charset, and whether wide. The
// narrow table fits 100 columns: PSNR and SSIM, names cut in the middle;
// the wide one adds each rounding's MSE and keeps names whole.
enum class TableWidth { Narrow, Wide };
struct TextStyle {
  Charset Characters = Charset::Utf8;
  TableWidth Width = TableWidth::Narrow;
};

// The most columns a narrow table takes, and the fewest its names get.
inline constexpr std::size_t NarrowColumns = 100;
inline constexpr std::size_t LeastNameColumns = 12;

// For a terminal, each part after a blank line: the result best found and
// its tables as the tables command prints them, what the figures were
// measured with, then one row per file and a total row under two lines of
// headings, the columns aligned; the uniform posterize's heading says
// "plain uniform" when the others were dithered. Names are shown as
// ShellEscaped gives them. Nothing when no file was measured.
std::string ReportText(const Report& report, const TextStyle& style = {});

// For scripts: one document, whatever failed; on one line, but for best
// --tables, whose document is a tables file laid out as one, with its keys
// null when nothing was fitted; with "grey": "luma" or "linear" when the
// pictures were made grey. Each file's record holds its "warnings",
// an empty list for a clean file; the uniform figures hold "dithered":
// false when the others were dithered.
Json ReportJson(const Report& report);
std::string ReportJsonText(const Report& report);
