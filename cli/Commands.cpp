#include "Commands.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include "AnyXSearch.h"
#include "BestCurve.h"
#include "BestTables.h"
#include "FallingPoints.h"
#include "FittedTables.h"
#include "CodeTables.h"
#include "FigureWords.h"
#include "FileReading.h"
#include "Figures.h"
#include "PictureRun.h"
#include "PointsMessages.h"
#include "ProgressBar.h"
#include "Report.h"
#include "RoundOutputs.h"
#include "PanelLevels.h"
#include "TableFormats.h"
#include "TablesReading.h"

namespace {

void ReportError(const std::string& subject, const std::string& message) {
  std::cerr << "curvequant-cli: " << subject << ": " << message << '\n';
}

// Figures were made, but of a damaged file or of tables that skip codes:
// said, and no failure.
void ReportWarning(const std::string& subject, const std::string& message) {
  ReportError(subject, "warning: " + message);
}

std::vector<std::string> Split(const std::string& text, std::size_t count, const char* option, const char* form) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() != count) throw EUsage(std::string(option) + " takes " + form);
  return parts;
}

// The points and their tables by "make tables"' rules; EBadNumbers with
// the window's words and what happened.
struct Curve {
  CodePoints Points;
  CodeTables Tables;
};

Curve ReadCurve(const std::string& text) {
  const std::vector<std::uint8_t> n =
      ReadNumbers("--points", Split(text, 6, "--points", "six numbers: X1,Y1,X2,Y2,X3,Y3"));
  Curve curve;
  curve.Points = {n[0], n[1], n[2], n[3], n[4], n[5]};
  curve.Tables = MakeTablesOf("--points", curve.Points);
  return curve;
}

// Sixteen levels that never fall; EBadNumbers naming the first that does.
CodeTable RisingLevels(const char* option, const std::vector<std::uint8_t>& n) {
  CodeTable levels{};
  for (int code = 0; code < CodeCount; ++code) {
    if (code > 0 && n[code] < n[code - 1])
      throw EBadNumbers(option, "the level of code " + std::to_string(code) + ", " + std::to_string(n[code]) +
                                    ", is below the one before; levels must never fall");
    levels[code] = n[code];
  }
  return levels;
}

// Sixteen measured lights: numbers, none below 0, never falling, the last
// above 0.
std::array<double, CodeCount> ReadLight(const std::string& text) {
  const std::vector<std::string> parts = Split(text, CodeCount, "--levels-light", "sixteen numbers Y0,...,Y15");
  std::array<double, CodeCount> light{};
  for (int code = 0; code < CodeCount; ++code) {
    const std::string& part = parts[static_cast<std::size_t>(code)];
    const std::string place = "the " + Ordinal(static_cast<std::size_t>(code)) + " number, '" + part + "',";
    char* end = nullptr;
    light[code] = std::strtod(part.c_str(), &end);
    if (part.empty() || end != part.c_str() + part.size() || !std::isfinite(light[code]))
      throw EBadNumbers("--levels-light", place + " is no number");
    if (light[code] < 0) throw EBadNumbers("--levels-light", place + " is below 0");
    if (code > 0 && light[code] < light[code - 1])
      throw EBadNumbers("--levels-light", place + " is below the one before; light must never fall");
  }
  if (!(light[CodeCount - 1] > 0)) throw EBadNumbers("--levels-light", "the light of white, Y15, must be above 0");
  return light;
}

// The tables of a file, or of standard input for "-"; EBadNumbers naming
// --tables and carrying the reader's message, which names the file.
TableDocument ReadTablesFile(const std::string& path, NearestIn nearest) {
  try {
    if (path == "-") return ReadTables("standard input", std::cin, nearest);
    std::ifstream file(path, std::ios::binary);
    if (!file) throw EFOpenError(path, std::strerror(errno));
    return ReadTables(path, file, nearest);
  } catch (const Exception& e) {
    throw EBadNumbers("--tables", e.message());
  }
}

// The tables as the command line gives them, with what made them.
TableDocument TablesOf(const Arguments& arguments) {
  const NearestIn nearest =
      arguments.Dithering.Light == DitherLight::Linear ? NearestIn::LinearLight : NearestIn::Values;
  TableDocument document;
  switch (arguments.Source) {
    case TablesFrom::Points: {
      const Curve curve = ReadCurve(arguments.Points);
      if (const std::optional<int> fall = FirstFall(curve.Tables.SwitchPoints))
        ReportWarning("--points", FallingPointsWarning(*fall));
      document.Points = curve.Points;
      document.Tables = curve.Tables;
      return document;
    }
    case TablesFrom::File: return ReadTablesFile(arguments.TablesFile, nearest);
    case TablesFrom::Levels:
      document.Tables = TablesFromLevels(
          RisingLevels("--levels", ReadNumbers("--levels", Split(arguments.Levels, CodeCount, "--levels",
                                                                 "sixteen numbers L0,...,L15"))),
          nearest);
      break;
    case TablesFrom::LevelsLight:
      document.Tables = TablesFromLevels(LevelsOfLight(ReadLight(arguments.LevelsLight)), nearest);
      break;
  }
  document.Origin = TablesOrigin::Levels;
  return document;
}

// The decoders' warnings of the files read, told once per reading.
template <class Result>
void ReportWarnings(const std::vector<std::string>& paths, const std::vector<FileResult<Result>>& results) {
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (results[i].Value)
      for (const std::string& warning : results[i].Value->Warnings) ReportWarning(paths[i], warning);
}

// What made the tables, as the report records it.
TablesSource SourceOf(const Arguments& arguments, const TableDocument& document) {
  TablesSource source;
  source.Points = document.Points;
  source.Levels = document.Tables.CodeValues;
  switch (arguments.Source) {
    case TablesFrom::Points: source.By = TablesMadeBy::Points; break;
    case TablesFrom::File:
      source.By = TablesMadeBy::File;
      source.File = arguments.TablesFile;
      source.Origin = document.Origin;
      break;
    case TablesFrom::Levels: source.By = TablesMadeBy::Levels; break;
    case TablesFrom::LevelsLight: source.By = TablesMadeBy::Light; break;
  }
  return source;
}

Measurement MeasurementOf(const Arguments& arguments, std::optional<TablesSource> tables) {
  return {std::move(tables), arguments.Dithering, CURVEQUANT_VERSION};
}

// Each failure on standard error; the exit code.
int ReportErrors(const Report& report) {
  for (const auto& [file, message] : report.Errors) ReportError(file, message);
  for (const auto& [option, message] : report.RunErrors) ReportError(option, message);
  return report.Errors.empty() && report.RunErrors.empty() ? 0 : 1;
}

// The histograms of every file counted, pooled; none when no file was.
std::optional<ChannelHistograms> PoolCounts(const std::vector<FileResult<CountedFile>>& counts) {
  std::optional<ChannelHistograms> all;
  for (const FileResult<CountedFile>& file : counts)
    if (file.Value) {
      if (!all) all.emplace();
      *all += file.Value->Counts;
    }
  return all;
}

// The curve of least error on the pooled histograms: through the given x's,
// or over every x when none are given. None when no curve gives tables.
std::optional<BestPoints> SearchBest(const ChannelHistograms& all, const std::optional<CurveXs>& xs,
                                     WorkerPool& pool) {
  ProgressBar bar;
  const auto progress = [&](long long done, long long total) {
    bar.Show(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0, "searching the curves");
    return true;
  };
  if (!xs) return FindBestCurveAnyX(pool, all.Pooled(), progress);
  const std::optional<BestCurve> found = FindBestCurve(pool, all.Pooled(), *xs, progress);
  if (!found) return std::nullopt;
  return BestPoints{{xs->X1, found->Y1, xs->X2, found->Y2, xs->X3, found->Y3}, found->SquaredError};
}

// Prints the report as the arguments ask; the exit code.
int PrintReport(const Report& report, const Arguments& arguments, Charset charset) {
  const TextStyle style{charset, arguments.Wide ? TableWidth::Wide : TableWidth::Narrow};
  std::cout << (arguments.Json ? ReportJsonText(report) : ReportText(report, style));
  return ReportErrors(report);
}

}  // namespace

int RunTables(const Arguments& arguments, Charset charset) {
  TableDocument document = TablesOf(arguments);
  // What a file says of figures was measured on pictures that are not here.
  document.Figures.reset();
  std::cout << FormatTables(document, arguments.Format, arguments.Prefix, charset);
  return 0;
}

namespace {

// What --codes asks for, by the tables in force.
CodesRequest CodesAskedBy(const Arguments& arguments, TableDocument tables) {
  CodesRequest request;
  request.Layout = arguments.Layout;
  request.Nibbles = arguments.Nibbles.value_or(NibbleOrder::FirstHigh);
  request.Words = arguments.Words.value_or(WordOrder::Little);
  request.Container = CodesContainerOfFile(arguments.CodesOutput).value_or(CodesContainer::Bin);
  if (!arguments.Prefix.empty()) request.Prefix = arguments.Prefix;
  // What a file says of figures was measured on pictures that are not here.
  tables.Figures.reset();
  request.Tables = std::move(tables);
  request.PngLevel = arguments.PngLevel.value_or(DefaultPngLevel);
  return request;
}

}  // namespace

int RunRound(const Arguments& arguments, WorkerPool& pool) {
  RefuseUnsafeOutputs(arguments);
  const TableDocument document = TablesOf(arguments);
  const CodeTables& tables = document.Tables;
  const std::string& input = arguments.Inputs.front();
  const RunReading reading(arguments);
  RoundOutputs outputs{arguments.SimpleOutput, arguments.SmartOutput, arguments.DifferenceOutput,
                       arguments.UniformOutput, arguments.PngLevel.value_or(DefaultRoundPngLevel(arguments.Dithering)),
                       arguments.CodesOutput, CodesAskedBy(arguments, document), nullptr};
  if (!arguments.CodesOutput.empty() && !arguments.Layout)
    outputs.LayoutChosen = [&](PanelLayout layout) {
      ReportError(input, "codes as " + LayoutName(layout) + ", for a " +
                             (layout == PanelLayout::Grey4 ? "grey" : "colour") + " picture (--layout chooses another)");
    };
  try {
    std::vector<std::string> warnings;
    {
      ProgressBar bar;
      warnings = RoundPictureFile(input, *reading, tables, arguments.Dithering, outputs, pool,
                                  [&](long long done, long long total) {
                                    if (total > 0)
                                      bar.Show(static_cast<double>(done) / static_cast<double>(total), input);
                                    return true;
                                  });
    }
    for (const std::string& warning : warnings) ReportWarning(input, warning);
  } catch (const EOutputFailed& e) {
    ReportError(e.name(), e.message());
    return 1;
  } catch (...) {
    ReportError(input, MessageOf(std::current_exception()));
    return 1;
  }
  return 0;
}

int RunStats(const Arguments& arguments, Charset charset, WorkerPool& pool) {
  Report report;
  std::optional<TablesSource> source;
  try {
    const TableDocument document = TablesOf(arguments);
    source = SourceOf(arguments, document);
    const RunReading reading(arguments);
    const std::vector<FileResult<PictureMeasures>> measures =
        MeasureFiles(arguments.Inputs, *reading, document.Tables, arguments.Dithering, pool);
    ReportWarnings(arguments.Inputs, measures);
    report = MeasuredReport(arguments.Inputs, measures, document.Tables, arguments.Dithering);
  } catch (const EBadNumbers& e) {
    report.RunErrors.emplace_back(e.option(), e.detail());
  }
  report.MeasuredWith = MeasurementOf(arguments, source);
  report.Grey = arguments.Grey;
  return PrintReport(report, arguments, charset);
}

namespace {

// The files that failed, with their errors.
template <class Result>
std::vector<std::pair<std::string, std::string>> ErrorsOf(const std::vector<std::string>& paths,
                                                          const std::vector<FileResult<Result>>& results) {
  std::vector<std::pair<std::string, std::string>> errors;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!results[i].Value) errors.emplace_back(paths[i], results[i].Error);
  return errors;
}

// The x's of --x: three different numbers, or none for "any".
std::optional<CurveXs> ReadXs(const std::string& text) {
  if (text == "any") return std::nullopt;
  const std::vector<std::uint8_t> x = ReadNumbers("--x", Split(text, 3, "--x", "three numbers X1,X2,X3 or any"));
  // Two points on one x make no curve: no search can find one.
  if (x[0] == x[1] || x[1] == x[2] || x[0] == x[2])
    throw EUsage("--x takes three different x's, not '" + text + "'");
  return CurveXs{x[0], x[1], x[2]};
}

int RunBestTables(const Arguments& arguments, Charset charset, WorkerPool& pool) {
  const RunReading reading(arguments);
  const std::vector<FileResult<CountedFile>> counts = CountFiles(arguments.Inputs, *reading, pool);
  ReportWarnings(arguments.Inputs, counts);
  Report report;
  report.Errors = ErrorsOf(arguments.Inputs, counts);
  report.Fitted = true;
  report.FittedUnder = arguments.Constraints;
  report.Grey = arguments.Grey;
  if (const std::optional<ChannelHistograms> all = PoolCounts(counts)) {
    const CodeTables tables = TablesOf(FindBestTables(all->Pooled(), arguments.Constraints));
    // The optimum knows no dither; the figures of each file, as stats gives
    // them, are those of its pixels as dithered, read once more.
    report = MeasuredReport(arguments.Inputs,
                            MeasureFiles(arguments.Inputs, *reading, tables, arguments.Dithering, pool), tables,
                            arguments.Dithering);
    report.Fitted = true;
    report.FittedUnder = arguments.Constraints;
    report.Grey = arguments.Grey;
    report.Tables = TableDocument{std::nullopt, tables, std::nullopt};
    if (report.Total) report.Tables->Figures = TableFiguresOf(report.Total->Figures);
    TablesSource source;
    source.By = TablesMadeBy::Fit;
    source.Constraints = arguments.Constraints;
    report.MeasuredWith = MeasurementOf(arguments, source);
  } else {
    report.MeasuredWith = MeasurementOf(arguments, std::nullopt);
  }
  // CSV and C headers are the tables alone, for firmware and spreadsheets.
  if (arguments.Format == TableFormat::Csv || arguments.Format == TableFormat::CHeader) {
    if (report.Tables)
      std::cout << FittedTablesText(*report.Tables, arguments.Format, arguments.Prefix, arguments.Constraints,
                                    arguments.Grey);
    return ReportErrors(report);
  }
  return PrintReport(report, arguments, charset);
}

}  // namespace

int RunBest(const Arguments& arguments, Charset charset, WorkerPool& pool) {
  if (arguments.Best == BestWhat::Tables) return RunBestTables(arguments, charset, pool);
  Report report;
  std::optional<BestPoints> best;
  std::optional<TableDocument> found;
  bool anyX = false;
  try {
    const std::optional<CurveXs> xs = ReadXs(arguments.Xs);
    anyX = !xs;
    const RunReading reading(arguments);
    const std::vector<FileResult<CountedFile>> counts = CountFiles(arguments.Inputs, *reading, pool);
    ReportWarnings(arguments.Inputs, counts);
    const std::optional<ChannelHistograms> all = PoolCounts(counts);
    if (all) best = SearchBest(*all, xs, pool);
    if (best) {
      const CodeTables tables = MakeTablesOf("--x", best->Points);
      // The search knows no dither; the figures of what it found are those
      // of the pixels as dithered, read once more.
      report = MeasuredReport(arguments.Inputs,
                              MeasureFiles(arguments.Inputs, *reading, tables, arguments.Dithering, pool), tables,
                              arguments.Dithering);
      found = TableDocument{best->Points, tables, std::nullopt};
    } else {
      report.Errors = ErrorsOf(arguments.Inputs, counts);
      // Without a file to search on there is no curve to speak of.
      if (all)
        report.RunErrors.emplace_back(
            "--x", xs ? NoCurveMessage(xs->X1, xs->X2, xs->X3) : std::string("No curve gives valid tables"));
    }
  } catch (const EBadNumbers& e) {
    report.RunErrors.emplace_back(e.option(), e.detail());
  }
  report.Searched = true;
  report.Best = best;
  report.AnyX = anyX;
  report.Tables = found;
  std::optional<TablesSource> source;
  if (best) source = TablesSource{TablesMadeBy::Points, best->Points, {}, {}, {}, {}};
  report.MeasuredWith = MeasurementOf(arguments, source);
  report.Grey = arguments.Grey;
  return PrintReport(report, arguments, charset);
}
