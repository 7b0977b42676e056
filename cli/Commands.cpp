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

#include "AnyXSearch.h"
#include "BestCurve.h"
#include "BestTables.h"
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

struct FileCounts {
  std::optional<ChannelHistograms> Counts;  // none when the file failed
  std::string Error;
};

// Counts every file, as many at once as the pool has workers, with a
// progress bar by bytes.
std::vector<FileCounts> CountFiles(const std::vector<std::string>& paths, WorkerPool& pool) {
  const std::size_t files = paths.size();
  std::vector<FileCounts> results(files);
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

  TaskGroup counting(pool);
  for (std::size_t i = 0; i < files; ++i)
    counting.Run([&, i] {
      try {
        results[i].Counts = CountPictureFile(paths[i], pool, [&, i](long long done, long long total) {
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
  while (!counting.WaitFor(std::chrono::milliseconds(100))) {
    double doneBytes = 0;
    for (std::size_t i = 0; i < files; ++i) doneBytes += shares[i] * sizes[i];
    char what[96];
    std::snprintf(what, sizeof what, "%zu/%zu files, %.0f/%.0f MiB", finished.load(), files, doneBytes / 1048576,
                  totalBytes / 1048576);
    bar.Show(totalBytes > 0 ? doneBytes / totalBytes : 0, what);
  }
  counting.Wait();
  return results;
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
};

std::string JsonFigures(const FigureRow& row) {
  const RoundingFigures& f = row.Figures;
  return "{\"pixels\": " + std::to_string(row.Pixels) + ", \"simple\": " + FigureJson(FigureOf(f.Simple.Mse())) +
         ", \"smart\": " + FigureJson(FigureOf(f.Smart.Mse())) +
         ", \"uniform\": " + FigureJson(FigureOf(f.Uniform.Mse())) + ", \"bestLevels\": " + FigureJson(FigureOf(f.BestLevelsMse())) + "}";
}

// The columns a cell takes on a terminal: one for each character, however
// many bytes of UTF-8 it takes ("∞" takes three).
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One row per file and a total row, the columns aligned.
std::string FiguresTable(const std::vector<FigureRow>& rows) {
  const std::vector<std::string> heads = {"file",        "pixels",       "simple MSE",    "simple PSNR",
                                          "smart MSE",   "smart PSNR",   "uniform MSE",   "uniform PSNR",
                                          "16 levels MSE", "16 levels PSNR"};
  std::vector<std::vector<std::string>> cells = {heads};
  for (const FigureRow& row : rows) {
    const RoundingFigures& f = row.Figures;
    const double simple = f.Simple.Mse(), smart = f.Smart.Mse(), uniform = f.Uniform.Mse(),
                 bestLevels = f.BestLevelsMse();
    cells.push_back({row.Name, std::to_string(row.Pixels), MseText(simple), PsnrText(Psnr(simple)), MseText(smart),
                     PsnrText(Psnr(smart)), MseText(uniform), PsnrText(Psnr(uniform)), MseText(bestLevels),
                     PsnrText(Psnr(bestLevels))});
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

Report Measure(const std::vector<std::string>& paths, const std::vector<FileCounts>& counts,
               const CodeTables& tables) {
  Report report;
  ChannelHistograms all;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!counts[i].Counts) {
      report.Errors.emplace_back(paths[i], counts[i].Error);
      continue;
    }
    const ChannelHistograms& c = *counts[i].Counts;
    report.Files.push_back({paths[i], c.Pixels(), MeasureRoundings(c, tables)});
    all += c;
  }
  if (!report.Files.empty())
    report.Total = FigureRow{"total", all.Pixels(), MeasureRoundings(all, tables)};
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
    RoundPictureFile(input, curve->Tables,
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
  const Report report = Measure(arguments.Inputs, CountFiles(arguments.Inputs, pool), curve->Tables);
  if (arguments.Json)
    std::cout << "{" << ReportJson(report) << "}\n";
  else if (!report.Files.empty())
    std::cout << FiguresTable(AllRows(report));
  return ReportErrors(report);
}

namespace {

// The files of best counted and pooled; the failures reported. None when
// every file failed, leaving nothing to search on.
struct CountedFiles {
  std::vector<FileCounts> Counts;
  ChannelHistograms All;
  std::size_t Failed = 0;
};

std::optional<CountedFiles> CountForSearch(const Arguments& arguments, WorkerPool& pool) {
  CountedFiles files{CountFiles(arguments.Inputs, pool), {}, 0};
  for (std::size_t i = 0; i < files.Counts.size(); ++i) {
    if (files.Counts[i].Counts) {
      files.All += *files.Counts[i].Counts;
    } else {
      ReportError(arguments.Inputs[i], files.Counts[i].Error);
      ++files.Failed;
    }
  }
  if (files.Failed == files.Counts.size()) return std::nullopt;
  return files;
}

// The x's of --x: three numbers, or none for "any".
std::optional<CurveXs> ReadXs(const std::string& text) {
  if (text == "any") return std::nullopt;
  const std::vector<std::string> texts = Split(text, 3, "--x", "three numbers X1,X2,X3 or any");
  return CurveXs{ReadCoordinate(texts[0]), ReadCoordinate(texts[1]), ReadCoordinate(texts[2])};
}

int RunBestTables(const Arguments& arguments, WorkerPool& pool) {
  const std::optional<CountedFiles> files = CountForSearch(arguments, pool);
  if (!files) return 1;
  const BestTables best = FindBestTables(files->All.Pooled());
  CodeTables tables;
  tables.SwitchPoints = best.SwitchPoints;
  tables.CodeValues = best.CodeValues;
  const Report report = Measure(arguments.Inputs, files->Counts, tables);
  const RoundingFigures& f = report.Total->Figures;
  const TableFigures figures{FigureOf(f.Simple.Mse()), FigureOf(f.Smart.Mse()), FigureOf(f.BestLevelsMse())};
  std::cout << FormatTables({std::nullopt, tables, figures}, arguments.Format);
  return files->Failed ? 1 : 0;
}

}  // namespace

int RunBest(const Arguments& arguments, WorkerPool& pool) {
  if (arguments.Best == BestWhat::Tables) return RunBestTables(arguments, pool);
  std::optional<CurveXs> xs;
  try {
    xs = ReadXs(arguments.Xs);
  } catch (const EUsage&) {
    throw;
  } catch (const Exception& e) {
    ReportError("--x " + arguments.Xs, e.message());
    return 1;
  }
  const std::optional<CountedFiles> files = CountForSearch(arguments, pool);
  if (!files) return 1;  // nothing to search on

  std::optional<BestPoints> best;
  {
    ProgressBar bar;
    const SearchProgress progress = [&](long long done, long long total) {
      bar.Show(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0, "searching the curves");
      return true;
    };
    if (!xs) {
      best = FindBestCurveAnyX(pool, files->All.Pooled(), progress);
    } else if (const std::optional<BestCurve> found = FindBestCurve(pool, files->All.Pooled(), *xs, progress)) {
      best = BestPoints{{xs->X1, found->Y1, xs->X2, found->Y2, xs->X3, found->Y3}, found->SquaredError};
    }
  }
  if (!best) {
    ReportError("--x " + arguments.Xs,
                xs ? NoCurveMessage(xs->X1, xs->X2, xs->X3) : std::string("No curve gives valid tables"));
    return 1;
  }
  Curve curve;
  curve.Points = best->Points;
  RaiseTableFault(TryMakeTables(curve.Points, curve.Tables));
  const Report report = Measure(arguments.Inputs, files->Counts, curve.Tables);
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
  return files->Failed ? 1 : 0;
}
