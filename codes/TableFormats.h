// The tables as text to save, copy or print: a C header, CSV, JSON, or an
// aligned table for a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CodeTables.h"
#include "FigureWords.h"
#include "JsonText.h"

// The figures of the last "round colors", when there is one: each
// rounding's and the best any 16 levels can do.
struct TableFigures {
  ErrorFigure Simple, Smart, BestLevels;
};

// What made tables that no points made: the fit to a picture, or a panel's
// own levels.
enum class TablesOrigin { Fitted, Levels };

struct TableDocument {
  // None for tables fitted to a picture or made from levels: no points and
  // no curve made them, and the tables' Curve means nothing.
  std::optional<CodePoints> Points;
  CodeTables Tables;
  std::optional<TableFigures> Figures;
  TablesOrigin Origin = TablesOrigin::Fitted;  // read only without points
};

// Every format gives the coefficients in the fewest digits that read back as
// the same double, and ends its lines with "\n" but CSV, which follows RFC
// 4180: "\r\n".
//   Text:    points and curve (or what else made the tables), the floor
//            when it is not 8, the columns code / switching point / level,
//            then the figures (MSE and PSNR in the words of FigureWords).
//   Csv:     the header row "code,switching point,level" and one row a code;
//            a floor other than 8 as a last row "floor,F,".
//   Json:    {"points": [{"x", "y"} x3], "curve": {"a", "b", "c"} (both
//            null for tables no points made),
//            "switchPoints": [16], "codeValues": [16], "floor": F,
//            "figures": null or
//            {"simple"|"smart"|"bestLevels": {"mse", "psnr"}}}. JSON has no
//            infinity: a PSNR of +infinity (an error of 0) is null, as is any
//            number that is not finite.
//   CHeader: within the include guard PREFIX_TABLES_H (CURVEQUANT_TABLES_H
//            without a prefix), a comment with points and curve (or what
//            made the tables), the floor and the figures, then the arrays
//            `static const unsigned char PREFIX_SwitchPoints[16]`,
//            `PREFIX_CodeValues[16]` and `PREFIX_CodeOfValue[256]`, the
//            code of every value under the lookup with its floor (the
//            names without "PREFIX_" when the prefix is empty); valid C
//            and C++.
enum class TableFormat { Text, Csv, Json, CHeader };

// The prefix names the C header's arrays and guard; it must be empty or a
// C identifier (IsCIdentifier), and other formats ignore it. The text is
// written in the charset given ("inf dB" for "∞ dB" in ASCII); a C header
// is ASCII whatever is given, as compilers and firmware editors expect.
std::string FormatTables(const TableDocument& document, TableFormat format, std::string_view prefix = {},
                         Charset charset = Charset::Utf8);

// The Json format's document as a value, for a document that adds to it.
Json TablesJson(const TableDocument& document);

// "(0, 0), (10, 198), (15, 252)"
std::string PointsText(const CodePoints& points);

// The C header's comment and arrays, without its include guard: for a
// header that carries the tables beside more of its own.
std::string CTables(const TableDocument& document, std::string_view prefix);

// A letter or underscore, then letters, digits and underscores (ASCII).
bool IsCIdentifier(std::string_view text);

// The code of each 8-bit value under the tables' lookup with its floor.
std::array<std::uint8_t, 256> CodesOfValues(const CodeTables& tables);

// By the file name's ending in any letter case: .h, .csv, .json. Any other
// raises ESaveError naming the file, "Cannot save "x.txt": tables can be saved
// as .h, .csv or .json".
TableFormat TableFormatOfFile(std::string_view fileName);
