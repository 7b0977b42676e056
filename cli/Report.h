// What stats and best report: the figures of every file and of all of them
// pooled, the curve that best found, and what failed. The commands fill
// one Report; its text (a table for a terminal) and its JSON (one document
// for scripts) are both printed from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AnyXSearch.h"
#include "CodeTables.h"
#include "Dithering.h"
#include "FileReading.h"
#include "Figures.h"
#include "JsonText.h"
#include "Ssim.h"
#include "TableFormats.h"

// The figures of one file, or of several pooled.
struct FigureRow {
  std::string Name;
  std::uint64_t Pixels = 0;
  RoundingFigures Figures;
  SsimSums SimpleSsim, SmartSsim;
  std::vector<std::string> Warnings;  // the decoder's, about a file read past damage; none for a total
};

struct Report {
  // Best's search ran (its curve is reported, as none when it found none);
  // stats reports no curve.
  bool Searched = false;
  std::optional<BestPoints> Best;
  // A dither was chosen, and the uniform posterize's figures are still
  // those of the plain one, as the window gives them: said beside them.
  bool UniformUndithered = false;
  std::vector<FigureRow> Files;
  std::optional<FigureRow> Total;                              // none when no file was measured
  std::vector<std::pair<std::string, std::string>> Errors;     // file, message
  std::vector<std::pair<std::string, std::string>> RunErrors;  // option, message: the whole run failed
  // The pictures were made grey so before anything was measured (--grey).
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

// For a terminal: how the pictures were made grey, if they were
// ("pictures made grey by luma"), the curve found, then one row per file and
// a total row, the columns aligned; the uniform posterize's heads say
// "plain uniform" when the others were dithered. Nothing where there is
// nothing to show.
std::string ReportText(const Report& report);

// The "errors" of the report's JSON: the run's ({"option", "message"}),
// then the files' ({"file", "message"}).
Json ErrorsJson(const Report& report);

// For scripts: one document, whatever failed, on one line; with "grey":
// "luma" or "linear" when the pictures were made grey. Each file's record
// holds its "warnings", an empty list for a clean file; the uniform figures
// hold "dithered": false when the others were dithered.
Json ReportJson(const Report& report);
