#include "Commands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <vector>

#include "BestCurve.h"
#include "CodeTables.h"
#include "FigureWords.h"
#include "Figures.h"
#include "PictureRun.h"
#include "ProgressBar.h"
#include "TableFormats.h"

namespace {

void ReportError(const std::string& subject, const std::string& message) {
  std::cerr << "curvequant-cli: " << subject << ": " << message << '\n';
}

// The message of whatever a piece of work raised.
std::string MessageOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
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

// The points and their tables by "make tables"' rules and messages; the
// message goes out here and nullopt comes back.
struct Curve {
  CodePoints Points;
  CodeTables Tables;
};

std::optional<Curve> ReadCurve(const std::string& text) {
  const std::vector<std::string> parts = Split(text, 6, "--points", "six numbers: X1,Y1,X2,Y2,X3,Y3");
  try {
    Curve curve;
    curve.Points = ReadPoints({parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]});
    RaiseTableFault(TryMakeTables(curve.Points, curve.Tables));
    return curve;
  } catch (const Exception& e) {
    ReportError("--points " + text, e.message());
    return std::nullopt;
  }
}

// --------------------------------------------------------------- files

// What one file gave, or its error.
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
    sizes[i] = error ? 0.0 : static_cast<double>(size);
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

// The histograms of every file, for the search.
std::vector<FileResult<ChannelHistograms>> CountFiles(const std::vector<std::string>& paths, WorkerPool& pool) {
  return ReadFiles<ChannelHistograms>(paths, pool, [](const std::string& path, WorkerPool& workers,
                                                      const ProgressCallback& progress) {
    return CountPictureFile(path, workers, progress);
  });
}

// Every file rounded by the tables and the dither, and measured.
std::vector<FileResult<PictureMeasures>> MeasureFiles(const std::vector<std::string>& paths, const CodeTables& tables,
                                                      const DitherChoice& dither, WorkerPool& pool) {
  return ReadFiles<PictureMeasures>(
      paths, pool, [&](const std::string& path, WorkerPool& workers, const ProgressCallback& progress) {
        return MeasurePictureFile(path, tables, dither, workers, progress);
      });
}

// ------------------------------------------------------------- figures

ErrorFigure FigureOf(double mse) { return {mse, Psnr(mse)}; }

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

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
         ", \"bestLevels\": " + FigureJson(FigureOf(f.BestLevelsMse())) + "}";
}

// The columns a cell takes on a terminal: one for each character, however
// many bytes of UTF-8 it takes ("∞" takes three).
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One row per file and a total row, the columns aligned.
std::string FiguresTable(const std::vector<FigureRow>& rows) {
  const std::vector<std::string> heads = {"file",         "pixels",        "simple MSE",     "simple PSNR",
                                          "simple SSIM",  "smart MSE",     "smart PSNR",     "smart SSIM",
                                          "16 levels MSE", "16 levels PSNR"};
  std::vector<std::vector<std::string>> cells = {heads};
  for (const FigureRow& row : rows) {
    const RoundingFigures& f = row.Figures;
    const double simple = f.Simple.Mse(), smart = f.Smart.Mse(), bestLevels = f.BestLevelsMse();
    cells.push_back({row.Name, std::to_string(row.Pixels), MseText(simple), PsnrText(Psnr(simple)),
                     SsimText(row.SimpleSsim.Mean()), MseText(smart), PsnrText(Psnr(smart)),
                     SsimText(row.SmartSsim.Mean()), MseText(bestLevels), PsnrText(Psnr(bestLevels))});
  }
  std::vector<std::size_t> widths(heads.size());
  for (const auto& line : cells)
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], Columns(line[c]));
  std::string table;
  for (const auto& line : cells) {
    for (std::size_t c = 0; c < line.size(); ++c) {
      const std::string pad(widths[c] - Columns(line[c]), ' ');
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
  std::vector<std::pair<std::string, std::string>> Errors;  // file, message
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
  for (std::size_t i = 0; i < report.Errors.size(); ++i)
    json += (i ? ", " : "") + std::string("{\"file\": ") + JsonString(report.Errors[i].first) +
            ", \"message\": " + JsonString(report.Errors[i].second) + "}";
  json += "], \"total\": " + (report.Total ? JsonFigures(*report.Total) : std::string("null"));
  return json;
}

int ReportErrors(const Report& report) {
  for (const auto& [file, message] : report.Errors) ReportError(file, message);
  return report.Errors.empty() ? 0 : 1;
}

std::vector<FigureRow> AllRows(const Report& report) {
  std::vector<FigureRow> rows = report.Files;
  if (report.Total) rows.push_back(*report.Total);
  return rows;
}

}  // namespace

int RunTables(const Arguments& arguments) {
  const std::optional<Curve> curve = ReadCurve(arguments.Points);
  if (!curve) return 1;
  std::cout << FormatTables({curve->Points, curve->Tables, std::nullopt}, arguments.Format);
  return 0;
}

int RunRound(const Arguments& arguments, WorkerPool& pool) {
  const std::optional<Curve> curve = ReadCurve(arguments.Points);
  if (!curve) return 1;
  const std::string& input = arguments.Inputs.front();
  try {
    ProgressBar bar;
    RoundPictureFile(input, curve->Tables, arguments.Dithering,
                     {arguments.SimpleOutput, arguments.SmartOutput, arguments.DifferenceOutput, arguments.PngLevel},
                     pool, [&](long long done, long long total) {
                       if (total > 0) bar.Show(static_cast<double>(done) / static_cast<double>(total), input);
                       return true;
                     });
  } catch (...) {
    ReportError(input, MessageOf(std::current_exception()));
    return 1;
  }
  return 0;
}

int RunStats(const Arguments& arguments, WorkerPool& pool) {
  const std::optional<Curve> curve = ReadCurve(arguments.Points);
  if (!curve) return 1;
  const Report report = Measure(arguments.Inputs,
                                MeasureFiles(arguments.Inputs, curve->Tables, arguments.Dithering, pool),
                                curve->Tables, arguments.Dithering);
  if (arguments.Json)
    std::cout << "{" << ReportJson(report) << "}\n";
  else if (!report.Files.empty())
    std::cout << FiguresTable(AllRows(report));
  return ReportErrors(report);
}

int RunBest(const Arguments& arguments, WorkerPool& pool) {
  const std::vector<std::string> texts = Split(arguments.Xs, 3, "--x", "three numbers: X1,X2,X3");
  CurveXs xs;
  try {
    xs = {ReadCoordinate(texts[0]), ReadCoordinate(texts[1]), ReadCoordinate(texts[2])};
  } catch (const Exception& e) {
    ReportError("--x " + arguments.Xs, e.message());
    return 1;
  }
  const std::vector<FileResult<ChannelHistograms>> counts = CountFiles(arguments.Inputs, pool);
  ChannelHistograms all;
  std::size_t failed = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i].Value) {
      all += *counts[i].Value;
    } else {
      ReportError(arguments.Inputs[i], counts[i].Error);
      ++failed;
    }
  }
  if (failed == counts.size()) return 1;  // nothing to search on

  std::optional<BestCurve> best;
  {
    ProgressBar bar;
    best = FindBestCurve(pool, all.Pooled(), xs, [&](long long done, long long total) {
      bar.Show(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0, "searching the curves");
      return true;
    });
  }
  if (!best) {
    ReportError("--x " + arguments.Xs, NoCurveMessage(xs.X1, xs.X2, xs.X3));
    return 1;
  }
  Curve curve;
  curve.Points = {xs.X1, best->Y1, xs.X2, best->Y2, xs.X3, best->Y3};
  RaiseTableFault(TryMakeTables(curve.Points, curve.Tables));
  // The search knows no dither; the figures of what it found are those of
  // the pixels as dithered, read once more.
  const Report report = Measure(arguments.Inputs, MeasureFiles(arguments.Inputs, curve.Tables, arguments.Dithering, pool),
                                curve.Tables, arguments.Dithering);
  const CodePoints& p = curve.Points;
  if (arguments.Json) {
    std::cout << "{\"x\": [" << int{p.X1} << ", " << int{p.X2} << ", " << int{p.X3} << "], \"y\": [" << int{p.Y1}
              << ", " << int{p.Y2} << ", " << int{p.Y3} << "], \"squaredError\": " << best->SquaredError << ", "
              << ReportJson(report) << "}\n";
  } else {
    std::cout << BestCurveLine(p.Y1, p.Y2, p.Y3) << "  (points " << int{p.X1} << "," << int{p.Y1} << ","
              << int{p.X2} << "," << int{p.Y2} << "," << int{p.X3} << "," << int{p.Y3} << ")\n\n"
              << FiguresTable(AllRows(report));
  }
  return failed ? 1 : 0;
}
