#include "Report.h"

#include <algorithm>

#include "FigureWords.h"
#include "Utf8Text.h"

namespace {

ErrorFigure FigureOf(double mse) { return {mse, Psnr(mse)}; }

FigureRow FiguresOf(const std::string& name, const PictureMeasures& measures, const CodeTables& tables,
                    const DitherChoice& dither) {
  FigureRow row{name,
                measures.Counts.Pixels(),
                MeasureRoundings(measures.Counts, tables),
                measures.SimpleSsim,
                measures.SmartSsim,
                measures.Warnings};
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

std::vector<FigureRow> AllRows(const Report& report) {
  std::vector<FigureRow> rows = report.Files;
  if (report.Total) rows.push_back(*report.Total);
  return rows;
}

std::string FiguresTable(const std::vector<FigureRow>& rows, bool uniformUndithered) {
  const std::string uniform = uniformUndithered ? "plain uniform" : "uniform";
  const std::vector<std::string> heads = {"file",          "pixels",        "simple MSE",  "simple PSNR",
                                          "simple SSIM",   "smart MSE",     "smart PSNR",  "smart SSIM",
                                          uniform + " MSE", uniform + " PSNR",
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

// "best y  A, B, C  (points x1,y1,x2,y2,x3,y3)"
std::string BestText(const CodePoints& p) {
  std::string points;
  for (int n : {p.X1, p.Y1, p.X2, p.Y2, p.X3, p.Y3}) points += (points.empty() ? "" : ",") + std::to_string(n);
  return BestCurveLine(p.Y1, p.Y2, p.Y3) + "  (points " + points + ")";
}

Json FiguresJson(const FigureRow& row, bool uniformUndithered) {
  const RoundingFigures& f = row.Figures;
  Json uniform = FigureObject(FigureOf(f.Uniform.Mse()));
  if (uniformUndithered) uniform["dithered"] = false;
  return {{"pixels", row.Pixels},
          {"simple", FigureObject(FigureOf(f.Simple.Mse()), row.SimpleSsim.Mean())},
          {"smart", FigureObject(FigureOf(f.Smart.Mse()), row.SmartSsim.Mean())},
          {"uniform", uniform},
          {"bestLevels", FigureObject(FigureOf(f.BestLevelsMse()))}};
}

Json ErrorJson(const char* subject, const std::pair<std::string, std::string>& error) {
  return {{subject, error.first}, {"message", error.second}};
}

}  // namespace

std::string GreyingWords(Greying way) {
  return way == Greying::Linear ? "luminance in linear light" : "luma";
}

Report MeasuredReport(const std::vector<std::string>& paths, const std::vector<FileResult<PictureMeasures>>& measures,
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
  report.UniformUndithered = dither.Way != Dither::None;
  return report;
}

TableFigures TableFiguresOf(const RoundingFigures& f) {
  return {FigureOf(f.Simple.Mse()), FigureOf(f.Smart.Mse()), FigureOf(f.BestLevelsMse())};
}

std::string ReportText(const Report& report) {
  // Best shows its table, if only the heads, with the curve it found.
  const std::string table = FiguresTable(AllRows(report), report.UniformUndithered);
  const std::string figures = report.Searched ? (report.Best ? BestText(report.Best->Points) + "\n\n" + table : "")
                                              : (report.Files.empty() ? "" : table);
  if (figures.empty() || !report.Grey) return figures;
  return "pictures made grey by " + GreyingWords(*report.Grey) + "\n\n" + figures;
}

Json ErrorsJson(const Report& report) {
  Json errors = Json::array();
  for (const auto& error : report.RunErrors) errors.push_back(ErrorJson("option", error));
  for (const auto& error : report.Errors) errors.push_back(ErrorJson("file", error));
  return errors;
}

Json ReportJson(const Report& report) {
  Json json = Json::object();
  if (report.Searched) {
    const std::optional<BestPoints>& best = report.Best;
    const CodePoints p = best ? best->Points : CodePoints{};
    json["x"] = best ? Json::array({p.X1, p.X2, p.X3}) : Json(nullptr);
    json["y"] = best ? Json::array({p.Y1, p.Y2, p.Y3}) : Json(nullptr);
    json["squaredError"] = best ? Json(best->SquaredError) : Json(nullptr);
  }
  if (report.Grey) json["grey"] = GreyingName(*report.Grey);
  json["files"] = Json::array();
  for (const FigureRow& row : report.Files)
    json["files"].push_back(Json{{"file", row.Name},
                                 {"figures", FiguresJson(row, report.UniformUndithered)},
                                 {"warnings", row.Warnings}});
  json["errors"] = ErrorsJson(report);
  json["total"] = report.Total ? FiguresJson(*report.Total, report.UniformUndithered) : Json(nullptr);
  return json;
}
