/*
 * Writes a table document as aligned text, CSV, JSON or a C header. FormatTables picks the writer,
 * which builds its whole output as one string and leaves the document as it was. In text, JSON and
 * C the presence of points decides what is said of the origin: with them the points and the curve,
 * without them a note or nulls. The C header's lookup array is worked out from the same tables it
 * prints, so its three arrays agree. The file also checks a file name's ending and a C prefix for
 * callers.
 */
#include "TableFormats.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "Exceptions.h"
#include "SysUtils.h"
#include "ValueRounding.h"

std::string PointsText(const CodePoints& p) {
  // Appended piece by piece: g++ 12 at -O3 warns falsely of "(" + a string.
  const auto point = [](int x, int y) {
    std::string text = "(";
    text += std::to_string(x);
    text += ", ";
    text += std::to_string(y);
    return text + ")";
  };
  return point(p.X1, p.Y1) + ", " + point(p.X2, p.Y2) + ", " + point(p.X3, p.Y3);
}

namespace {

// "f(x) = 1.2 x^2 - 1.2 x + 0": a negative coefficient after the first one
// shows as a minus between the terms.
std::string CurveText(const CodeCurve& curve) {
  // The sign goes into the separator and the magnitude follows: -1.2 gives " - 1.2 x", not " +
  // -1.2 x". signbit also sees the sign of a negative zero, which shows as " - 0".
  const auto term = [](double value, const char* power) {
    return (std::signbit(value) ? " - " : " + ") + ExactNumber(std::fabs(value)) + power;
  };
  return "f(x) = " + ExactNumber(curve.A) + " x^2" + term(curve.B, " x") + term(curve.C, "");
}

// The row refers to a figure and does not copy it, so the TableFigures given to FigureRows must
// outlive the rows.
struct FigureRow {
  const char* Name;
  const ErrorFigure& Figure;
};

std::array<FigureRow, 3> FigureRows(const TableFigures& f) {
  return {{{"simple rounding", f.Simple}, {"smart rounding", f.Smart}, {"best 16 levels", f.BestLevels}}};
}

// "simple rounding     12.34  37.22 dB", the MSEs aligned at the point.
std::string FigureLine(const FigureRow& row, Charset charset) {
  // Names are padded to 16 columns and the MSE to 9, so "12.34" gets four spaces in front. The
  // size is compared before subtracting, because the unsigned difference would wrap for an MSE
  // longer than 9 characters; such a one just pushes its row wider.
  std::string name = row.Name;
  name.resize(16, ' ');
  const std::string mse = MseText(row.Figure.Mse);
  return name + std::string(mse.size() < 9 ? 9 - mse.size() : 0, ' ') + mse + "  " + PsnrText(row.Figure.Psnr, charset);
}

// The notes carry no full stop or line end, as the text format ends the line after them and the C
// comment adds a full stop.
const char* const FittedNote = "fitted to the picture: no points or curve made these tables";
const char* const LevelsNote = "from sixteen levels: each value takes the code of the nearest level";

const char* OriginNote(const TableDocument& d) { return d.Origin == TablesOrigin::Levels ? LevelsNote : FittedNote; }

// The lookup's rule in words, with its floor.
std::string FloorRule(std::uint8_t floor, const std::string& names = {}) {
  return "the highest j with " + names + "SwitchPoints[j] <= max(v, " + std::to_string(floor) + ")";
}

std::string AsText(const TableDocument& d, Charset charset) {
  std::string text = d.Points ? "points  " + PointsText(*d.Points) + "\n" +  //
                                    "curve   " + CurveText(d.Tables.Curve) + "\n"
                              : std::string("tables  ") + OriginNote(d) + "\n";
  // The floor is named only when it differs from the one that tables made from points have.
  if (d.Tables.Floor != PointsFloor)
    text += "floor   " + std::to_string(d.Tables.Floor) + ": the code of v is " + FloorRule(d.Tables.Floor) + "\n";
  text += "\n";
  text += "code  switching point  level\n";
  for (int code = 0; code < CodeCount; ++code) {
    // The widths 4, 15 and 5 with their gaps and the line end come to 29 characters, well inside
    // the buffer.
    char line[64];
    std::snprintf(line, sizeof line, "%4d  %15d  %5d\n", code, d.Tables.SwitchPoints[code],
                  d.Tables.CodeValues[code]);
    text += line;
  }
  if (d.Figures) {
    // The heading ends where the MSEs do: 16 columns of name and 9 of number.
    text += "\n                      MSE  PSNR\n";
    for (const FigureRow& row : FigureRows(*d.Figures)) text += FigureLine(row, charset) + "\n";
  }
  return text;
}

std::string AsCsv(const TableDocument& d) {
  std::string text = "code,switching point,level\r\n";
  for (int code = 0; code < CodeCount; ++code)
    text += std::to_string(code) + "," + std::to_string(d.Tables.SwitchPoints[code]) + "," +
            std::to_string(d.Tables.CodeValues[code]) + "\r\n";
  // A file without this row is read back by ReadCsv with the floor PointsFloor, so leaving it out
  // loses nothing. The row must stay last: the reader refuses a code row after it.
  if (d.Tables.Floor != PointsFloor) text += "floor," + std::to_string(d.Tables.Floor) + ",\r\n";
  return text;
}

std::string List(const CodeTable& table) {
  std::string text;
  for (int code = 0; code < CodeCount; ++code) text += (code ? ", " : "") + std::to_string(table[code]);
  return text;
}

Json PointsJson(const CodePoints& p) {
  // Two pairs that each start with a text make the library build an object here, not a list of
  // lists.
  const auto point = [](int x, int y) { return Json{{"x", x}, {"y", y}}; };
  return Json::array({point(p.X1, p.Y1), point(p.X2, p.Y2), point(p.X3, p.Y3)});
}

Json CurveJson(const CodeCurve& c) {
  return {{"a", JsonNumberValue(c.A)}, {"b", JsonNumberValue(c.B)}, {"c", JsonNumberValue(c.C)}};
}

Json FiguresJson(const TableFigures& f) {
  return {{"simple", FigureObject(f.Simple)}, {"smart", FigureObject(f.Smart)},
          {"bestLevels", FigureObject(f.BestLevels)}};
}

// Sixteen numbers a line, indented, each line but the last ending in a comma.
std::string CodeLines(const std::array<std::uint8_t, 256>& codes) {
  std::string text;
  for (std::size_t v = 0; v < codes.size(); ++v)
    text += (v % 16 == 0 ? "  " : " ") + std::to_string(codes[v]) + (v + 1 < codes.size() ? "," : "") +
            (v % 16 == 15 ? "\n" : "");
  return text;
}

std::string AsCHeader(const TableDocument& d, std::string_view prefix) {
  const std::string guard = prefix.empty() ? std::string("CURVEQUANT") : std::string(prefix);
  return "#ifndef " + guard + "_TABLES_H\n#define " + guard + "_TABLES_H\n\n" + CTables(d, prefix) + "\n#endif\n";
}

}  // namespace

std::string CTables(const TableDocument& d, std::string_view prefix) {
  const CodeCurve& c = d.Tables.Curve;
  // The underscore belongs to the prefix, so that an empty prefix gives "SwitchPoints" and not
  // "_SwitchPoints".
  const std::string names = prefix.empty() ? std::string() : std::string(prefix) + "_";
  std::string text = "/* Code tables of curvequant.\n"
                     " *\n";
  if (d.Points)
    text += " * Points: " + PointsText(*d.Points) + "\n" +
            " * Curve:  f(x) = A x^2 + B x + C with\n" +
            " *   A = " + ExactNumber(c.A) + "\n" +
            " *   B = " + ExactNumber(c.B) + "\n" +
            " *   C = " + ExactNumber(c.C) + "\n";
  else
    text += std::string(" * Tables ") + OriginNote(d) + ".\n";
  // Written even when it is PointsFloor, unlike in text and CSV. ReadCHeader finds this line and
  // the points by the labels "Floor:" and "Points:", so a change of either label must be made
  // there as well.
  text += " * Floor: " + std::to_string(d.Tables.Floor) + "\n";
  if (d.Figures) {
    text += " *\n * Round colors, mean squared error and PSNR:\n";
    for (const FigureRow& row : FigureRows(*d.Figures)) text += " *   " + FigureLine(row, Charset::Ascii) + "\n";
  }
  return text + " */\n\n" +
         "static const unsigned char " + names + "SwitchPoints[16] = { " + List(d.Tables.SwitchPoints) + " };\n" +
         "static const unsigned char " + names + "CodeValues[16] = { " + List(d.Tables.CodeValues) + " };\n\n" +
         "/* The code of each 8-bit value v: " + FloorRule(d.Tables.Floor, names) + ",\n" +
         " * so that firmware rounds with one lookup. */\n" +
         "static const unsigned char " + names + "CodeOfValue[256] = {\n" + CodeLines(CodesOfValues(d.Tables)) +
         "};\n";
}

// The members keep the order in which they are assigned here. A part that is absent is written as
// null, not left out, so each document has the same keys; the reader takes null points or a null
// curve as none.
Json TablesJson(const TableDocument& d) {
  Json json;
  json["points"] = d.Points ? PointsJson(*d.Points) : Json(nullptr);
  json["curve"] = d.Points ? CurveJson(d.Tables.Curve) : Json(nullptr);
  json["switchPoints"] = d.Tables.SwitchPoints;
  json["codeValues"] = d.Tables.CodeValues;
  json["floor"] = d.Tables.Floor;
  json["figures"] = d.Figures ? FiguresJson(*d.Figures) : Json(nullptr);
  return json;
}

std::string FormatTables(const TableDocument& document, TableFormat format, std::string_view prefix,
                         Charset charset) {
  switch (format) {
    case TableFormat::Text: return AsText(document, charset);
    case TableFormat::Csv: return AsCsv(document);
    // The lists make the top object break into lines; JsonText itself ends without a newline, so
    // one is added.
    case TableFormat::Json: return JsonText(TablesJson(document), JsonLayout::Lines) + "\n";
    case TableFormat::CHeader: return AsCHeader(document, prefix);
  }
  // Reached only by a value outside the enumeration, which gives an empty text.
  return {};
}

TableFormat TableFormatOfFile(std::string_view fileName) {
  // Lower case first, so that "TABLES.H" is a C header too.
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".h") return TableFormat::CHeader;
  if (ext == ".csv") return TableFormat::Csv;
  if (ext == ".json") return TableFormat::Json;
  // Only the last part of the path is named in the message.
  throw ESaveError(std::filesystem::path(fileName).filename().string(),
                   "tables can be saved as .h, .csv or .json");
}

bool IsCIdentifier(std::string_view text) {
  // Plain ASCII ranges do not depend on the locale as std::isalpha does, so a byte of a UTF-8
  // letter is refused.
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // "_a1" passes; "1a" and the empty text do not, so a caller that allows an empty prefix must
  // test for it separately.
  if (text.empty() || !letter(text.front())) return false;
  for (char c : text)
    if (!letter(c) && !digit(c)) return false;
  return true;
}

std::array<std::uint8_t, 256> CodesOfValues(const CodeTables& tables) {
  std::array<std::uint8_t, 256> codes{};
  // The counter is wider than a byte, as a std::uint8_t would wrap from 255 to 0 and the loop
  // would not end.
  for (unsigned v = 0; v < 256; ++v) codes[v] = SmartCode(tables, static_cast<std::uint8_t>(v));
  return codes;
}
