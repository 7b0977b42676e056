// The tables as text to save, copy or print: a C header, CSV, JSON, or an
// aligned table for a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "CodeTables.h"
#include "FigureWords.h"

// The figures of the last "round colors", when there is one: each
// rounding's and the best any 16 levels can do.
struct TableFigures {
  ErrorFigure Simple, Smart, BestLevels;
};

struct TableDocument {
  // None for tables fitted to a picture: no points and no curve made them,
  // and the tables' Curve means nothing.
  std::optional<CodePoints> Points;
  CodeTables Tables;
  std::optional<TableFigures> Figures;
};

// Every format gives the coefficients in the fewest digits that read back as
// the same double, and ends its lines with "\n" but CSV, which follows RFC
// 4180: "\r\n".
//   Text:    points and curve (or that the tables were fitted), the columns code / switching point / level,
//            then the figures (MSE and PSNR in the words of FigureWords).
//   Csv:     the header row "code,switching point,level" and one row a code.
//   Json:    {"points": [{"x", "y"} x3], "curve": {"a", "b", "c"} (both
//            null for fitted tables),
//            "switchPoints": [16], "codeValues": [16], "figures": null or
//            {"simple"|"smart"|"bestLevels": {"mse", "psnr"}}}. JSON has no
//            infinity: a PSNR of +infinity (an error of 0) is null, as is any
//            number that is not finite.
//   CHeader: a comment with points and curve (or that the tables were
//            fitted to a picture) and figures, then the arrays
//            `static const unsigned char SwitchPoints[16]` and `CodeValues[16]`;
//            valid C and C++.
enum class TableFormat { Text, Csv, Json, CHeader };

std::string FormatTables(const TableDocument& document, TableFormat format);

// By the file name's ending in any letter case: .h, .csv, .json. Any other
// raises ESaveError naming the file, "Cannot save "x.txt": tables can be saved
// as .h, .csv or .json".
TableFormat TableFormatOfFile(std::string_view fileName);
