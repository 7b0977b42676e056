#include "Commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <vector>

#include "AnyXSearch.h"
#include "BestCurve.h"
#include "BestTables.h"
#include "CodeTables.h"
#include "FigureWords.h"
#include "Figures.h"
#include "PictureRun.h"
#include "PointsMessages.h"
#include "ProgressBar.h"
#include "StandardStreams.h"
#include "TableFormats.h"
#include "Utf8Text.h"

namespace {

void ReportError(const std::string& subject, const std::string& message) {
  std::cerr << "curvequant-cli: " << subject << ": " << message << '\n';
}

// Figures were made, but of a damaged file: said, and no failure.
void ReportWarning(const std::string& file, const std::string& message) {
  ReportError(file, "warning: " + message);
}

// The message of whatever a piece of work raised; a JPEG error's number
// with libjpeg's words for it, which the window leaves out.
std::string MessageOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EJPEG& e) {
    return e.text().empty() ? e.message() : e.message() + ": " + e.text();
  } catch (const Exception& e) {
    return e.message();
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  }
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

// --------------------------------------------------------------- files

// How this run reads its pictures: with the --max-memory given and, when a
// file is named "-", standard input, read here and once.
class RunReading {
public:
  explicit RunReading(const Arguments& arguments) {
    Reading.Limits.JpegMemory = arguments.MaxMemoryMiB << 20;
    const auto& inputs = arguments.Inputs;
    if (std::find(inputs.begin(), inputs.end(), StandardStreamName) != inputs.end())
      Reading.Input = &Input.emplace();
  }
  RunReading(const RunReading&) = delete;
  RunReading& operator=(const RunReading&) = delete;
  const PictureReading& operator*() const { return Reading; }

private:
  std::optional<StandardInput> Input;
  PictureReading Reading;
};

// What one file gave (with the decoder's warnings, when it read past
// damage), or its error.
template <class Result>
struct FileResult {
  std::optional<Result> Value;  // none when the file failed
  std::string Error;
};

// Reads every file by `read` (path, pool, progress), as many at once as the
// pool has workers, with a progress bar by bytes.
template <class Result, class Read>
std::vector<FileResult<Result>> ReadFiles(const std::vector<std::string>& paths, WorkerPool& pool, Read read) {
  const std::size_t files = paths.size();
  std::vector<FileResult<Result>> results(files);
  std::vector<double> sizes(files);
  double totalBytes = 0;
  for (std::size_t i = 0; i < files; ++i) {
    std::error_code error;
    const auto size = std::filesystem::file_size(paths[i], error);
    // Standard input's size is not known: it counts as none.
    sizes[i] = error || paths[i] == StandardStreamName ? 0.0 : static_cast<double>(size);
    totalBytes += sizes[i];
  }
  std::vector<std::atomic<double>> shares(files);
  std::atomic<std::size_t> finished = 0;

  TaskGroup reading(pool);
  for (std::size_t i = 0; i < files; ++i)
    reading.Run([&, i] {
      try {
        results[i].Value = read(paths[i], pool, [&, i](long long done, long long total) {
          if (total > 0) shares[i] = static_cast<double>(done) / static_cast<double>(total);
          return true;
        });
      } catch (...) {
        results[i].Error = MessageOf(std::current_exception());
      }
      shares[i] = 1;
      ++finished;
    });

  ProgressBar bar;
  while (!reading.WaitFor(std::chrono::milliseconds(100))) {
    double doneBytes = 0;
    for (std::size_t i = 0; i < files; ++i) doneBytes += shares[i] * sizes[i];
    char what[96];
    std::snprintf(what, sizeof what, "%zu/%zu files, %.0f/%.0f MiB", finished.load(), files, doneBytes / 1048576,
                  totalBytes / 1048576);
    bar.Show(totalBytes > 0 ? doneBytes / totalBytes : 0, what);
  }
  reading.Wait();
  return results;
}

// The decoders' warnings of the files read, told once per reading.
template <class Result>
void ReportWarnings(const std::vector<std::string>& paths, const std::vector<FileResult<Result>>& results) {
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (results[i].Value)
      for (const std::string& warning : results[i].Value->Warnings) ReportWarning(paths[i], warning);
}

// The histograms of every file, for the search.
std::vector<FileResult<CountedFile>> CountFiles(const std::vector<std::string>& paths, const PictureReading& reading,
                                                WorkerPool& pool) {
  return ReadFiles<CountedFile>(paths, pool, [&](const std::string& path, WorkerPool& workers,
                                                 const ProgressCallback& progress) {
    return CountPictureFile(path, reading, workers, progress);
  });
}

// Every file rounded by the tables and the dither, and measured.
std::vector<FileResult<PictureMeasures>> MeasureFiles(const std::vector<std::string>& paths,
                                                      const PictureReading& reading, const CodeTables& tables,
                                                      const DitherChoice& dither, WorkerPool& pool) {
  return ReadFiles<PictureMeasures>(
      paths, pool, [&](const std::string& path, WorkerPool& workers, const ProgressCallback& progress) {
        return MeasurePictureFile(path, reading, tables, dither, workers, progress);
      });
}

// ------------------------------------------------------------- figures

ErrorFigure FigureOf(double mse) { return {mse, Psnr(mse)}; }

struct FigureRow {
  std::string Name;
  std::uint64_t Pixels;
  RoundingFigures Figures;
  SsimSums SimpleSsim, SmartSsim;
};

std::string JsonFigures(const FigureRow& row) {
  const RoundingFigures& f = row.Figures;
  return "{\"pixels\": " + std::to_string(row.Pixels) +
         ", \"simple\": " + FigureJson(FigureOf(f.Simple.Mse()), row.SimpleSsim.Mean()) +
         ", \"smart\": " + FigureJson(FigureOf(f.Smart.Mse()), row.SmartSsim.Mean()) +
         ", \"uniform\": " + FigureJson(FigureOf(f.Uniform.Mse())) +
         ", \"bestLevels\": " + FigureJson(FigureOf(f.BestLevelsMse())) + "}";
}

// One row per file and a total row, the columns aligned.
std::string FiguresTable(const std::vector<FigureRow>& rows) {
  const std::vector<std::string> heads = {"file",          "pixels",        "simple MSE",  "simple PSNR",
                                          "simple SSIM",   "smart MSE",     "smart PSNR",  "smart SSIM",
                                          "uniform MSE",   "uniform PSNR",
                                          "16 levels MSE", "16 levels PSNR"};
  std::vector<std::vector<std::string>> cells = {heads};
  for (const FigureRow& row : rows) {
    const RoundingFigures& f = row.Figures;
    const double simple = f.Simple.Mse(), smart = f.Smart.Mse(), uniform = f.Uniform.Mse(),
                 bestLevels = f.BestLevelsMse();
    cells.push_back({row.Name, std::to_string(row.Pixels), MseText(simple), PsnrText(Psnr(simple)),
                     SsimText(row.SimpleSsim.Mean()), MseText(smart), PsnrText(Psnr(smart)),
                     SsimText(row.SmartSsim.Mean()), MseText(uniform), PsnrText(Psnr(uniform)), MseText(bestLevels),
                     PsnrText(Psnr(bestLevels))});
  }
  std::vector<std::size_t> widths(heads.size());
  for (const auto& line : cells)
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(line[c]));
  std::string table;
  for (const auto& line : cells) {
    for (std::size_t c = 0; c < line.size(); ++c) {
      const std::string pad(widths[c] - DisplayWidth(line[c]), ' ');
      table += c == 0 ? line[c] + pad : "  " + pad + line[c];
    }
    table += '\n';
  }
  return table;
}

// The figures of every counted file and of all of them together, by the
// given tables; with the errors of the files that failed.
struct Report {
  std::vector<FigureRow> Files;
  std::optional<FigureRow> Total;
  std::vector<std::pair<std::string, std::string>> Errors;     // file, message
  std::vector<std::pair<std::string, std::string>> RunErrors;  // option, message: the whole run failed
};

// The figures of one file or of several pooled: the plain roundings' errors
// from the histograms, the dithered ones' from their pixels.
FigureRow FiguresOf(const std::string& name, const PictureMeasures& measures, const CodeTables& tables,
                    const DitherChoice& dither) {
  FigureRow row{name, measures.Counts.Pixels(), MeasureRoundings(measures.Counts, tables), measures.SimpleSsim,
                measures.SmartSsim};
  if (dither.Way != Dither::None) {
    row.Figures.Simple = measures.Simple;
    row.Figures.Smart = measures.Smart;
  }
  return row;
}

void Pool(PictureMeasures& all, const PictureMeasures& one) {
  all.Counts += one.Counts;
  for (auto [sum, part] : {std::pair{&all.Simple, &one.Simple}, std::pair{&all.Smart, &one.Smart}}) {
    for (std::size_t c = 0; c < 3; ++c) sum->SquaredError[c] += part->SquaredError[c];
    sum->Pixels += part->Pixels;
  }
  all.SimpleSsim += one.SimpleSsim;
  all.SmartSsim += one.SmartSsim;
}

Report Measure(const std::vector<std::string>& paths, const std::vector<FileResult<PictureMeasures>>& measures,
               const CodeTables& tables, const DitherChoice& dither) {
  Report report;
  PictureMeasures all;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!measures[i].Value) {
      report.Errors.emplace_back(paths[i], measures[i].Error);
      continue;
    }
    report.Files.push_back(FiguresOf(paths[i], *measures[i].Value, tables, dither));
    Pool(all, *measures[i].Value);
  }
  if (!report.Files.empty()) report.Total = FiguresOf("total", all, tables, dither);
  return report;
}

std::string ReportJson(const Report& report) {
  std::string json = "\"files\": [";
  for (std::size_t i = 0; i < report.Files.size(); ++i)
    json += (i ? ", " : "") + std::string("{\"file\": ") + JsonString(report.Files[i].Name) + ", \"figures\": " +
            JsonFigures(report.Files[i]) + "}";
  json += "], \"errors\": [";
  const char* separator = "";
  for (const auto& [option, message] : report.RunErrors) {
    json += separator + std::string("{\"option\": ") + JsonString(option) + ", \"message\": " + JsonString(message) + "}";
    separator = ", ";
  }
  for (const auto& [file, message] : report.Errors) {
    json += separator + std::string("{\"file\": ") + JsonString(file) + ", \"message\": " + JsonString(message) + "}";
    separator = ", ";
  }
  json += "], \"total\": " + (report.Total ? JsonFigures(*report.Total) : std::string("null"));
  return json;
}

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

std::vector<FigureRow> AllRows(const Report& report) {
  std::vector<FigureRow> rows = report.Files;
  if (report.Total) rows.push_back(*report.Total);
  return rows;
}

// ------------------------------------------------------------- outputs

bool EndsInPng(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ending = name.substr(name.size() - 4);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".png";
}

// The same file by its device and inode once both exist, or else by the
// same path once "." and ".." are resolved.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  std::error_code error;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

// Round writes PNG data only, and never over its own input or one output
// over another: refused before any work, as the command line cannot be
// carried out as typed.
void RefuseUnsafeOutputs(const Arguments& arguments) {
  const std::vector<std::pair<const char*, std::string>> outputs = {{"--simple", arguments.SimpleOutput},
                                                                    {"--smart", arguments.SmartOutput},
                                                                    {"--difference", arguments.DifferenceOutput}};
  const std::string& named = arguments.Inputs.front();
  // A file given with < is the input as much as one named.
  const std::string& input = named == StandardStreamName ? StandardInputPath : named;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, name] = outputs[i];
    // Standard output has no name to check, and is no file of the others.
    if (name.empty() || name == StandardStreamName) continue;
    if (!EndsInPng(name)) throw EUsage(std::string(option) + " " + name + ": round writes PNG pictures, to names ending in .png");
    if (SameFile(name, input)) throw EUsage(std::string(option) + " " + name + ": is the input picture; round would destroy it");
    for (std::size_t j = 0; j < i; ++j)
      if (!outputs[j].second.empty() && outputs[j].second != StandardStreamName &&
          SameFile(name, outputs[j].second))
        throw EUsage(std::string(option) + " " + name + ": is also the output of " + outputs[j].first);
  }
}

}  // namespace

// A header made by a build step may be included twice; the window's saved
// file stays as it is.
std::string Guarded(const std::string& header) {
  return "#ifndef CURVEQUANT_TABLES_H\n#define CURVEQUANT_TABLES_H\n\n" + header + "\n#endif\n";
}

int RunTables(const Arguments& arguments) {
  const Curve curve = ReadCurve(arguments.Points);
  const std::string tables = FormatTables({curve.Points, curve.Tables, std::nullopt}, arguments.Format);
  std::cout << (arguments.Format == TableFormat::CHeader ? Guarded(tables) : tables);
  return 0;
}

int RunRound(const Arguments& arguments, WorkerPool& pool) {
  RefuseUnsafeOutputs(arguments);
  const Curve curve = ReadCurve(arguments.Points);
  const std::string& input = arguments.Inputs.front();
  const RunReading reading(arguments);
  try {
    std::vector<std::string> warnings;
    {
      ProgressBar bar;
      warnings = RoundPictureFile(input, *reading, curve.Tables, arguments.Dithering,
                     {arguments.SimpleOutput, arguments.SmartOutput, arguments.DifferenceOutput,
                      arguments.PngLevel.value_or(DefaultRoundPngLevel(arguments.Dithering))},
                     pool, [&](long long done, long long total) {
                       if (total > 0) bar.Show(static_cast<double>(done) / static_cast<double>(total), input);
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

int RunStats(const Arguments& arguments, WorkerPool& pool) {
  Report report;
  try {
    const Curve curve = ReadCurve(arguments.Points);
    const RunReading reading(arguments);
    const std::vector<FileResult<PictureMeasures>> measures =
        MeasureFiles(arguments.Inputs, *reading, curve.Tables, arguments.Dithering, pool);
    ReportWarnings(arguments.Inputs, measures);
    report = Measure(arguments.Inputs, measures, curve.Tables, arguments.Dithering);
  } catch (const EBadNumbers& e) {
    report.RunErrors.emplace_back(e.option(), e.detail());
  }
  if (arguments.Json)
    std::cout << "{" << ReportJson(report) << "}\n";
  else if (!report.Files.empty())
    std::cout << FiguresTable(AllRows(report));
  return ReportErrors(report);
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

// The x's of --x: three numbers, or none for "any".
std::optional<CurveXs> ReadXs(const std::string& text) {
  if (text == "any") return std::nullopt;
  const std::vector<std::uint8_t> x = ReadNumbers("--x", Split(text, 3, "--x", "three numbers X1,X2,X3 or any"));
  return CurveXs{x[0], x[1], x[2]};
}

int RunBestTables(const Arguments& arguments, WorkerPool& pool) {
  const RunReading reading(arguments);
  const std::vector<FileResult<CountedFile>> counts = CountFiles(arguments.Inputs, *reading, pool);
  ReportWarnings(arguments.Inputs, counts);
  Report report;
  report.Errors = ErrorsOf(arguments.Inputs, counts);
  if (const std::optional<ChannelHistograms> all = PoolCounts(counts)) {
    const BestTables best = FindBestTables(all->Pooled());
    CodeTables tables;
    tables.SwitchPoints = best.SwitchPoints;
    tables.CodeValues = best.CodeValues;
    // The optimum knows no dither; its figures are those of the pixels as
    // dithered, read once more.
    const RoundingFigures f =
        arguments.Dithering.Way == Dither::None
            ? MeasureRoundings(*all, tables)
            : Measure(arguments.Inputs, MeasureFiles(arguments.Inputs, *reading, tables, arguments.Dithering, pool),
                      tables, arguments.Dithering)
                  .Total->Figures;
    const TableFigures figures{FigureOf(f.Simple.Mse()), FigureOf(f.Smart.Mse()), FigureOf(f.BestLevelsMse())};
    std::cout << FormatTables({std::nullopt, tables, figures}, arguments.Format);
  }
  return ReportErrors(report);
}

}  // namespace

int RunBest(const Arguments& arguments, WorkerPool& pool) {
  if (arguments.Best == BestWhat::Tables) return RunBestTables(arguments, pool);
  Report report;
  std::optional<BestPoints> best;
  try {
    const std::optional<CurveXs> xs = ReadXs(arguments.Xs);
    const RunReading reading(arguments);
    const std::vector<FileResult<CountedFile>> counts = CountFiles(arguments.Inputs, *reading, pool);
    ReportWarnings(arguments.Inputs, counts);
    const std::optional<ChannelHistograms> all = PoolCounts(counts);
    if (all) best = SearchBest(*all, xs, pool);
    if (best) {
      const CodeTables tables = MakeTablesOf("--x", best->Points);
      // The search knows no dither; the figures of what it found are those
      // of the pixels as dithered, read once more.
      report = Measure(arguments.Inputs, MeasureFiles(arguments.Inputs, *reading, tables, arguments.Dithering, pool),
                       tables, arguments.Dithering);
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
  const CodePoints p = best ? best->Points : CodePoints{};
  if (arguments.Json) {
    std::cout << "{";
    if (best)
      std::cout << "\"x\": [" << int{p.X1} << ", " << int{p.X2} << ", " << int{p.X3} << "], \"y\": [" << int{p.Y1}
                << ", " << int{p.Y2} << ", " << int{p.Y3} << "], \"squaredError\": " << best->SquaredError << ", ";
    else
      std::cout << "\"x\": null, \"y\": null, \"squaredError\": null, ";
    std::cout << ReportJson(report) << "}\n";
  } else if (best) {
    std::cout << BestCurveLine(p.Y1, p.Y2, p.Y3) << "  (points " << int{p.X1} << "," << int{p.Y1} << ","
              << int{p.X2} << "," << int{p.Y2} << "," << int{p.X3} << "," << int{p.Y3} << ")\n\n"
              << FiguresTable(AllRows(report));
  }
  return ReportErrors(report);
}
