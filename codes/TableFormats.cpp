#include "TableFormats.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Exceptions.h"
#include "SysUtils.h"

namespace {

// The shortest text that reads back as the same double.
std::string Exact(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::string Printed(const char* format, double value) {
  std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, value)), '\0');
  std::snprintf(text.data(), text.size() + 1, format, value);
  return text;
}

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

// "f(x) = 1.2 x^2 - 1.2 x + 0": a negative coefficient after the first one
// shows as a minus between the terms.
std::string CurveText(const CodeCurve& curve) {
  const auto term = [](double value, const char* power) {
    return (std::signbit(value) ? " - " : " + ") + Exact(std::fabs(value)) + power;
  };
  return "f(x) = " + Exact(curve.A) + " x^2" + term(curve.B, " x") + term(curve.C, "");
}

struct FigureRow {
  const char* Name;
  double Mse, Psnr;
};

std::array<FigureRow, 3> FigureRows(const TableFigures& f) {
  return {{{"simple rounding", f.SimpleMse, f.SimplePsnr},
           {"smart rounding", f.SmartMse, f.SmartPsnr},
           {"best 16 levels", f.BestLevelsMse, f.BestLevelsPsnr}}};
}

// "simple rounding     12.34  37.22 dB", the numbers in aligned columns.
std::string FigureLine(const FigureRow& row) {
  std::string name = row.Name;
  name.resize(16, ' ');
  const bool infinite = std::isinf(row.Psnr) && row.Psnr > 0;
  return name + Printed("%9.2f", row.Mse) + "  " + (infinite ? "infinite" : Printed("%.2f dB", row.Psnr));
}

std::string AsText(const TableDocument& d) {
  std::string text = "points  " + PointsText(d.Points) + "\n" +  //
                     "curve   " + CurveText(d.Tables.Curve) + "\n\n" +
                     "code  switching point  level\n";
  for (int code = 0; code < CodeCount; ++code) {
    char line[64];
    std::snprintf(line, sizeof line, "%4d  %15d  %5d\n", code, d.Tables.SwitchPoints[code],
                  d.Tables.CodeValues[code]);
    text += line;
  }
  if (d.Figures) {
    text += "\n                      MSE  PSNR\n";
    for (const FigureRow& row : FigureRows(*d.Figures)) text += FigureLine(row) + "\n";
  }
  return text;
}

std::string AsCsv(const TableDocument& d) {
  std::string text = "code,switching point,level\r\n";
  for (int code = 0; code < CodeCount; ++code)
    text += std::to_string(code) + "," + std::to_string(d.Tables.SwitchPoints[code]) + "," +
            std::to_string(d.Tables.CodeValues[code]) + "\r\n";
  return text;
}

std::string List(const CodeTable& table) {
  std::string text;
  for (int code = 0; code < CodeCount; ++code) text += (code ? ", " : "") + std::to_string(table[code]);
  return text;
}

std::string JsonNumber(double value) { return std::isfinite(value) ? Exact(value) : "null"; }

std::string AsJson(const TableDocument& d) {
  const CodePoints& p = d.Points;
  const auto point = [](int x, int y) {
    return "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}";
  };
  const CodeCurve& c = d.Tables.Curve;
  std::string text = "{\n  \"points\": [" + point(p.X1, p.Y1) + ", " + point(p.X2, p.Y2) + ", " +
                     point(p.X3, p.Y3) + "],\n" +  //
                     "  \"curve\": {\"a\": " + JsonNumber(c.A) + ", \"b\": " + JsonNumber(c.B) +
                     ", \"c\": " + JsonNumber(c.C) + "},\n" +  //
                     "  \"switchPoints\": [" + List(d.Tables.SwitchPoints) + "],\n" +
                     "  \"codeValues\": [" + List(d.Tables.CodeValues) + "],\n" + "  \"figures\": ";
  if (!d.Figures) return text + "null\n}\n";
  const auto figure = [](const char* name, double mse, double psnr) {
    return std::string("    \"") + name + "\": {\"mse\": " + JsonNumber(mse) + ", \"psnr\": " + JsonNumber(psnr) +
           "}";
  };
  const TableFigures& f = *d.Figures;
  return text + "{\n" + figure("simple", f.SimpleMse, f.SimplePsnr) + ",\n" +
         figure("smart", f.SmartMse, f.SmartPsnr) + ",\n" +
         figure("bestLevels", f.BestLevelsMse, f.BestLevelsPsnr) + "\n  }\n}\n";
}

std::string AsCHeader(const TableDocument& d) {
  const CodeCurve& c = d.Tables.Curve;
  std::string text = "/* Code tables of curvequant.\n"
                     " *\n"
                     " * Points: " + PointsText(d.Points) + "\n" +
                     " * Curve:  f(x) = A x^2 + B x + C with\n" +
                     " *   A = " + Exact(c.A) + "\n" +
                     " *   B = " + Exact(c.B) + "\n" +
                     " *   C = " + Exact(c.C) + "\n";
  if (d.Figures) {
    text += " *\n * Round colors, mean squared error and PSNR:\n";
    for (const FigureRow& row : FigureRows(*d.Figures)) text += " *   " + FigureLine(row) + "\n";
  }
  return text + " */\n\n" +
         "static const unsigned char SwitchPoints[16] = { " + List(d.Tables.SwitchPoints) + " };\n" +
         "static const unsigned char CodeValues[16] = { " + List(d.Tables.CodeValues) + " };\n";
}

}  // namespace

std::string FormatTables(const TableDocument& document, TableFormat format) {
  switch (format) {
    case TableFormat::Text: return AsText(document);
    case TableFormat::Csv: return AsCsv(document);
    case TableFormat::Json: return AsJson(document);
    case TableFormat::CHeader: return AsCHeader(document);
  }
  return {};
}

TableFormat TableFormatOfFile(std::string_view fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".h") return TableFormat::CHeader;
  if (ext == ".csv") return TableFormat::Csv;
  if (ext == ".json") return TableFormat::Json;
  throw ESaveError(std::filesystem::path(fileName).filename().string(),
                   "tables can be saved as .h, .csv or .json");
}
