/*
 * Turns measured pictures into a report and prints that report as text or as JSON. MeasuredReport
 * makes a row of figures for each picture that was measured, lists the others as errors, and adds
 * up the raw sums for a total row. ReportText and ReportJson then read the finished report without
 * changing it: the first lays the rows out as an aligned table under the tables and settings used,
 * the second writes the same figures as objects. Fitted tables have their own document, which both
 * take as their starting point or include.
 */
#include "Report.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <nlohmann/json.hpp>

#include "FigureWords.h"
#include "FittedTables.h"
#include "Utf8Text.h"

namespace {

ErrorFigure FigureOf(double mse) { return {mse, Psnr(mse)}; }

// The figures come from the histograms, which know no dither. With a dither the simple and smart
// errors are replaced by those summed row by row; the uniform and 16-level figures stay
// undithered.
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

// Adds sums, not averages, so that larger pictures weigh more in the total: 100 pixels at an MSE
// of 4 and 300 at 8 give 7, not 6. Warnings are left out, as they belong to single files.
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

// A column of the figures' table: under its rounding's name (none for the
// pixels), its heading, and its cell for a row.
struct Column {
  // Neighbouring columns with equal text here form one group, see StartsGroup.
  const char* Group;
  const char* Head;
  std::function<std::string(const FigureRow&, Charset)> Cell;
};

using MseOf = double (*)(const FigureRow&);

// The uniform posterize is "plain uniform" when the others were dithered
// and it was not.
std::vector<Column> ColumnsFor(TableWidth width, bool uniformUndithered) {
  // Wide gives 11 columns: the pixels, three each for simple and smart, two each for uniform and
  // 16 levels. Narrow leaves out the four MSE columns, which makes 7.
  std::vector<Column> columns = {{"", "pixels", [](const FigureRow& r, Charset) { return std::to_string(r.Pixels); }}};
  // The cells capture mse and ssim by value, because they are called after this lambda's
  // parameters are gone. A null ssim means that the rounding has no SSIM column.
  const auto add = [&](const char* group, MseOf mse, const SsimSums FigureRow::*ssim) {
    if (width == TableWidth::Wide)
      columns.push_back({group, "MSE", [mse](const FigureRow& r, Charset) { return MseText(mse(r)); }});
    columns.push_back({group, "PSNR", [mse](const FigureRow& r, Charset c) { return PsnrText(Psnr(mse(r)), c); }});
    if (ssim) columns.push_back({group, "SSIM", [ssim](const FigureRow& r, Charset c) { return SsimText((r.*ssim).Mean(), c); }});
  };
  add("simple", [](const FigureRow& r) { return r.Figures.Simple.Mse(); }, &FigureRow::SimpleSsim);
  add("smart", [](const FigureRow& r) { return r.Figures.Smart.Mse(); }, &FigureRow::SmartSsim);
  add(uniformUndithered ? "plain uniform" : "uniform", [](const FigureRow& r) { return r.Figures.Uniform.Mse(); }, nullptr);
  add("16 levels", [](const FigureRow& r) { return r.Figures.BestLevelsMse(); }, nullptr);
  return columns;
}

// The min keeps the unsigned subtraction from wrapping: a text wider than the width comes back
// unpadded. "file" at width 10 gets 6 spaces.
std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width - std::min(width, DisplayWidth(text)), ' ');
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return std::string(width - std::min(width, DisplayWidth(text)), ' ') + text;
}

// Compared as string_view, so by content; comparing the bare pointers would depend on whether
// equal literals share an address.
bool StartsGroup(const std::vector<Column>& columns, std::size_t c) {
  return c == 0 || std::string_view(columns[c - 1].Group) != columns[c].Group;
}

// The names as shown: escaped, and in a narrow table cut to the room that
// the figures leave.
std::vector<std::string> ShownNames(const std::vector<FigureRow>& rows, std::size_t figures, const TextStyle& style) {
  // The inner min stops the subtraction at 0 when the figures alone fill the line; the outer max
  // still leaves a name LeastNameColumns, even if the table then grows too wide.
  const std::size_t room = std::max(LeastNameColumns, NarrowColumns - std::min(NarrowColumns, figures));
  std::vector<std::string> names;
  for (const FigureRow& row : rows) {
    // Escaped before it is cut, so that the cut counts the characters that escaping adds.
    names.push_back(ShellEscaped(row.Name, style.Characters));
    if (style.Width == TableWidth::Narrow) names.back() = CutInMiddle(names.back(), room, style.Characters);
  }
  return names;
}

// "file  pixels  ...": the names in the first column, left; every other
// column right, two spaces apart, under its heading; each rounding's name
// above its columns, from the first of them.
std::string FiguresTable(const std::vector<FigureRow>& rows, bool uniformUndithered, const TextStyle& style) {
  // The widths must be final before any line is built: first the cells, then the group names, then
  // the room left for the file names.
  const std::vector<Column> columns = ColumnsFor(style.Width, uniformUndithered);
  std::vector<std::vector<std::string>> cells(rows.size());
  std::vector<std::size_t> widths;
  for (const Column& column : columns) widths.push_back(DisplayWidth(column.Head));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < columns.size(); ++c) {
      cells[r].push_back(columns[c].Cell(rows[r], style.Characters));
      widths[c] = std::max(widths[c], DisplayWidth(cells[r][c]));
    }
  // A rounding's name wider than its columns widens the first of them.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (!StartsGroup(columns, c)) continue;
    // The span is the group's columns with the two spaces between them. "plain uniform" takes 13:
    // over a single PSNR column of width 5 that column grows by 8, while MSE and PSNR columns of 6
    // and 5 already span 13.
    std::size_t span = widths[c];
    for (std::size_t next = c + 1; next < columns.size() && !StartsGroup(columns, next); ++next)
      span += 2 + widths[next];
    const std::size_t name = DisplayWidth(columns[c].Group);
    if (name > span) widths[c] += name - span;
  }
  std::size_t figures = 0;
  // The 2 is the gap before each column, the first one included, since the names stand to its
  // left.
  for (std::size_t width : widths) figures += 2 + width;
  const std::vector<std::string> names = ShownNames(rows, figures, style);
  std::size_t nameWidth = DisplayWidth("file");
  for (const std::string& name : names) nameWidth = std::max(nameWidth, DisplayWidth(name));

  std::string groups, heads = Padded("file", nameWidth);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    heads += "  ";
    // heads ends here where this column begins, so padding groups to that length puts the name at
    // the column's left edge. Its size in bytes serves as a width because the headings are plain
    // ASCII. The widening above keeps an earlier name from reaching this far. The pixels' empty
    // group is skipped.
    if (StartsGroup(columns, c) && *columns[c].Group) groups = Padded(groups, heads.size()) + columns[c].Group;
    heads += RightAligned(columns[c].Head, widths[c]);
  }
  std::string table = groups + "\n" + heads + "\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    table += Padded(names[r], nameWidth);
    for (std::size_t c = 0; c < columns.size(); ++c) table += "  " + RightAligned(cells[r][c], widths[c]);
    table += '\n';
  }
  return table;
}

std::string Listed(const CodeTable& table) {
  std::string text;
  // The empty text marks the first number, as every number adds at least one digit.
  for (std::uint8_t n : table) text += (text.empty() ? "" : ",") + std::to_string(n);
  return text;
}

const char* OriginWord(TablesOrigin origin) { return origin == TablesOrigin::Levels ? "levels" : "fitted"; }

// Points must be set when By is Points. A file may come without them, and is then described by the
// origin of its tables.
std::string SourceText(const TablesSource& source, Charset charset) {
  switch (source.By) {
    case TablesMadeBy::Points: return "points " + PointsText(*source.Points);
    case TablesMadeBy::File:
      return "file " + ShellEscaped(source.File, charset) + ", " +
             (source.Points ? "points " + PointsText(*source.Points) : OriginWord(source.Origin));
    case TablesMadeBy::Levels: return "levels " + Listed(source.Levels);
    case TablesMadeBy::Light: return "levels " + Listed(source.Levels) + " (of the light given)";
    case TablesMadeBy::Fit: return "fitted to the files (" + ConstraintsText(source.Constraints) + ")";
  }
  // Reached when By holds a value that no case names.
  return {};
}

const char* DitherText(Dither way) {
  return way == Dither::FloydSteinberg ? "Floyd-Steinberg" : way == Dither::Ordered ? "ordered" : "none";
}

// As --dither takes it.
const char* DitherWord(Dither way) {
  return way == Dither::FloydSteinberg ? "fs" : way == Dither::Ordered ? "ordered" : "none";
}

// "tables   points (0, 0), (10, 198), (15, 252)" and the lines below it.
std::string MeasurementText(const Measurement& m, Charset charset) {
  std::string text;
  // Without tables the line is left out, whereas the JSON gives a null.
  if (m.Tables) text += "tables   " + SourceText(*m.Tables, charset) + "\n";
  return text + "dither   " + DitherText(m.Dithering.Way) + "\n" +
         "light    " + (m.Dithering.Light == DitherLight::Linear ? "linear" : "sRGB") + "\n" +
         "version  curvequant-cli " + m.Version + "\n";
}

Json PointsJson(const CodePoints& p) {
  const auto point = [](int x, int y) { return Json{{"x", x}, {"y", y}}; };
  return Json::array({point(p.X1, p.Y1), point(p.X2, p.Y2), point(p.X3, p.Y3)});
}

// The braced lists of pairs that start with a string become JSON objects. For a file, one of
// "points" and "origin" is null and the other set, so a script can tell the two kinds apart. The
// file's name goes in as it is, without the shell escaping of the text.
Json SourceJson(const TablesSource& source) {
  switch (source.By) {
    case TablesMadeBy::Points: return {{"from", "points"}, {"points", PointsJson(*source.Points)}};
    case TablesMadeBy::File:
      return {{"from", "file"},
              {"file", source.File},
              {"points", source.Points ? PointsJson(*source.Points) : Json(nullptr)},
              {"origin", source.Points ? Json(nullptr) : Json(OriginWord(source.Origin))}};
    case TablesMadeBy::Levels: return {{"from", "levels"}, {"levels", source.Levels}};
    case TablesMadeBy::Light: return {{"from", "light"}, {"levels", source.Levels}};
    case TablesMadeBy::Fit:
      return {{"from", "fitted"},
              {"constraints",
               {{"black", source.Constraints.Black},
                {"white", source.Constraints.White},
                {"rising", source.Constraints.Rising},
                {"floor", source.Constraints.Floor}}}};
  }
  return nullptr;
}

Json MeasurementJson(const Measurement& m) {
  return {{"tables", m.Tables ? SourceJson(*m.Tables) : Json(nullptr)},
          {"dither", DitherWord(m.Dithering.Way)},
          {"linear", m.Dithering.Light == DitherLight::Linear},
          {"version", m.Version}};
}

// What best found: in the window's words for a curve through given x's,
// as points where the x's were searched too.
std::string BestText(const Report& report) {
  // Needs report.Best, which ReportText checks before calling.
  const CodePoints& p = report.Best->Points;
  return report.AnyX ? "best points  " + PointsText(p) : BestCurveLine(p.Y1, p.Y2, p.Y3);
}

// The tables as the tables command prints them; the figures are the
// report's own.
std::string TablesText(const Report& report, Charset charset) {
  // Works on a copy, so that dropping the figures leaves the report as it was. report.Tables must
  // be set.
  TableDocument document = *report.Tables;
  document.Figures.reset();
  return report.Fitted ? FittedTablesText(document, TableFormat::Text, {}, report.FittedUnder, report.Grey)
                       : FormatTables(document, TableFormat::Text, {}, charset);
}

Json FiguresJson(const FigureRow& row, bool uniformUndithered) {
  const RoundingFigures& f = row.Figures;
  Json uniform = FigureObject(FigureOf(f.Uniform.Mse()));
  // The key appears just when the uniform rounding differs in this from the other two; its absence
  // means that all were made alike.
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

// The run's errors ({"option", "message"}), then the files' ({"file",
// "message"}).
Json ErrorsJson(const Report& report) {
  // Starts as an array, so that a run without errors gives [] and not null.
  Json errors = Json::array();
  for (const auto& error : report.RunErrors) errors.push_back(ErrorJson("option", error));
  for (const auto& error : report.Errors) errors.push_back(ErrorJson("file", error));
  return errors;
}

// Best --tables' document is a tables file first. One that fitted nothing
// keeps the keys a script reads, null but the constraints asked for.
Json FittedJson(const Report& report) {
  // An empty document stands in for missing tables, just to get the same set of keys; its values
  // are made null below.
  Json json = FittedTablesJson(report.Tables.value_or(TableDocument{}), report.FittedUnder, report.Grey);
  if (!report.Tables)
    for (auto& [key, value] : json.items())
      if (key != "constraints" && key != "grey") value = nullptr;
  return json;
}

}  // namespace

std::string GreyingWords(Greying way) {
  return way == Greying::Linear ? "luminance in linear light" : "luma";
}

// The two lists run side by side: measures[i] belongs to paths[i], so measures must be at least as
// long. Tables, best points and the settings in MeasuredWith are not filled in here.
Report MeasuredReport(const std::vector<std::string>& paths, const std::vector<FileResult<PictureMeasures>>& measures,
                      const CodeTables& tables, const DitherChoice& dither) {
  Report report;
  PictureMeasures all;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // A picture that failed gets no row and adds nothing to the total.
    if (!measures[i].Value) {
      report.Errors.emplace_back(paths[i], measures[i].Error);
      continue;
    }
    report.Files.push_back(FiguresOf(paths[i], *measures[i].Value, tables, dither));
    Pool(all, *measures[i].Value);
  }
  // Made by the same function as the files' rows, from the added sums. With no picture measured
  // there is no total, rather than figures of nothing.
  if (!report.Files.empty()) report.Total = FiguresOf("total", all, tables, dither);
  // The uniform figures come from the histograms, so under a dither they are the plain ones and
  // have to be marked as such.
  report.UniformUndithered = dither.Way != Dither::None;
  return report;
}

TableFigures TableFiguresOf(const RoundingFigures& f) {
  return {FigureOf(f.Simple.Mse()), FigureOf(f.Smart.Mse()), FigureOf(f.BestLevelsMse())};
}

std::string ReportText(const Report& report, const TextStyle& style) {
  // Nothing is printed when no picture was measured, not even the tables. Errors and warnings are
  // not part of this text in any case; the JSON holds them.
  if (report.Files.empty()) return "";
  std::string text;
  if (report.Best) text += BestText(report) + "\n\n";
  if (report.Tables) text += TablesText(report, style.Characters) + "\n";
  text += MeasurementText(report.MeasuredWith, style.Characters) + "\n" +
          FiguresTable(AllRows(report), report.UniformUndithered, style);
  // Fitted tables record it themselves.
  return report.Grey && !report.Fitted ? "pictures made grey by " + GreyingWords(*report.Grey) + "\n\n" + text : text;
}

Json ReportJson(const Report& report) {
  Json json = report.Fitted ? FittedJson(report) : Json::object();
  // A search that found nothing keeps its keys with null values, so that a script can read them
  // without testing for their presence.
  if (report.Searched) {
    const std::optional<BestPoints>& best = report.Best;
    // The default points merely give p a value; x and y are null whenever best is empty.
    const CodePoints p = best ? best->Points : CodePoints{};
    json["x"] = best ? Json::array({p.X1, p.X2, p.X3}) : Json(nullptr);
    json["y"] = best ? Json::array({p.Y1, p.Y2, p.Y3}) : Json(nullptr);
    json["squaredError"] = best ? Json(best->SquaredError) : Json(nullptr);
    json["switchPoints"] = report.Tables ? Json(report.Tables->Tables.SwitchPoints) : Json(nullptr);
    json["codeValues"] = report.Tables ? Json(report.Tables->Tables.CodeValues) : Json(nullptr);
  }
  json["measuredWith"] = MeasurementJson(report.MeasuredWith);
  // A fitted document was already handed the greying in FittedJson.
  if (report.Grey && !report.Fitted) json["grey"] = GreyingName(*report.Grey);
  // Set before the loop, so that a report without files has an empty list and not a missing key.
  json["files"] = Json::array();
  for (const FigureRow& row : report.Files)
    json["files"].push_back(Json{{"file", row.Name},
                                 {"figures", FiguresJson(row, report.UniformUndithered)},
                                 {"warnings", row.Warnings}});
  json["errors"] = ErrorsJson(report);
  json["total"] = report.Total ? FiguresJson(*report.Total, report.UniformUndithered) : Json(nullptr);
  return json;
}

// A fitted report is laid out over lines, since it is also a tables file; other reports take one
// line. Both end in a line feed.
std::string ReportJsonText(const Report& report) {
  return JsonText(ReportJson(report), report.Fitted ? JsonLayout::Lines : JsonLayout::OneLine) + "\n";
}
