// Tables files read back: what every format writes gives the same tables,
// hand edits within the grammar are read, and every fault is one message
// that names the file and the line or key.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "TablesReading.h"

namespace {

// Sends tables through FormatTables and back through ReadTables, then gives the reader texts
// written or altered by hand. FromPoints, Fitted and Levels supply the documents for the round
// trip: tables computed from points, tables without points but with figures, and tables derived
// from levels alone. The fault cases start from freshly formatted files or short broken texts and
// compare the whole message of the ETablesFile thrown. Their line numbers and search strings
// follow the layout FormatTables writes, so a change of that layout means changing them too.
TableDocument FromPoints(CodePoints points) { return {points, MakeTables(points), std::nullopt}; }

// No points stand behind these tables, so there is nothing to compute them from again and both
// arrays must come out of the file. Codes 0 and 1 share switching point 0, which the reader has to
// accept; from code 2 the points climb by 15, from 39 to 234.
TableDocument Fitted() {
  TableDocument document{std::nullopt, {}, TableFigures{{4, 42.11}, {2, 45.12}, {1, 48.13}}};
  for (int code = 0; code < CodeCount; ++code) {
    document.Tables.SwitchPoints[code] = static_cast<std::uint8_t>(code < 2 ? 0 : 9 + 15 * code);
    // The squares fit a byte for 16 codes only: code 15 gives 3 + 225 = 228, but a code 16 would
    // give 259, which the cast wraps to 3.
    document.Tables.CodeValues[code] = static_cast<std::uint8_t>(3 + code * code);
  }
  return document;
}

// The steps between the levels are uneven, from 1 (40 to 41) to 30 (90 to 120), but the levels
// never fall: the reader refuses falling levels that come without switching points.
TableDocument Levels(NearestIn nearest) {
  TableDocument document;
  document.Tables = TablesFromLevels({3, 9, 20, 24, 40, 41, 70, 90, 120, 130, 150, 180, 200, 222, 240, 250}, nearest);
  // Set by hand because the round trip compares the origin of documents that have no points.
  document.Origin = TablesOrigin::Levels;
  return document;
}

TEST(TablesReading, WhatEveryFormatWritesReadsBackAsTheSameTables) {
  const struct {
    const char* name;
    TableDocument document;
  } documents[] = {
      {"default points", FromPoints({0, 0, 10, 198, 15, 252})},
      {"rise and fall", FromPoints({0, 0, 5, 200, 15, 100})},
      {"coefficients of 17 digits", FromPoints({0, 0, 10, 100, 200, 0})},
      {"fitted, with figures", Fitted()},
      {"levels", Levels(NearestIn::Values)},
      {"levels in linear light", Levels(NearestIn::LinearLight)},
  };
  // Six documents, three formats and two prefixes make 36 round trips, each starting from the
  // document itself and not from an earlier result.
  for (const auto& d : documents)
    for (TableFormat format : {TableFormat::Json, TableFormat::Csv, TableFormat::CHeader})
      for (const char* prefix : {"", "oled"}) {
        SCOPED_TRACE(std::string(d.name) + ", format " + std::to_string(int(format)) + ", prefix " + prefix);
        const std::string written = FormatTables(d.document, format, prefix);
        // The reader's nearness must not matter where the file has switching points.
        const TableDocument read = ReadTables("t", written, NearestIn::LinearLight);
        // The written file is added to the output only when the comparison fails.
        EXPECT_EQ(read.Tables.SwitchPoints, d.document.Tables.SwitchPoints) << written;
        EXPECT_EQ(read.Tables.CodeValues, d.document.Tables.CodeValues);
        // Compared by itself because CSV skips the comparison of the whole tables below.
        EXPECT_EQ(read.Tables.Floor, d.document.Tables.Floor);
        // CSV has no place for points or curve; the other two keep them.
        if (format != TableFormat::Csv) {
          EXPECT_EQ(read.Points, d.document.Points);
          // Beyond the three members already compared, this covers the curve.
          EXPECT_EQ(read.Tables, d.document.Tables);
        }
        // This stands outside the exception for CSV: without points, all three formats must bring
        // the origin back.
        if (!d.document.Points) {
          EXPECT_EQ(read.Origin, d.document.Origin);
        }
      }
}

TEST(TablesReading, HandEditsWithinEachGrammarAreRead) {
  // The texts below spell these tables out as numbers, so they hold only as long as MakeTables
  // gives the same result for these points.
  const CodeTables defaults = MakeTables({0, 0, 10, 198, 15, 252});
  // The rows carry no heading, so that one with either kind of line end can be put in front of
  // them.
  const std::string csvRows =
      "0,0,14\n1,25,38\n2,49,62\n3,72,84\n4,93,105\n5,114,125\n6,133,143\n7,151,161\n8,168,177\n9,183,192\n"
      "10,198,206\n11,211,218\n12,223,230\n13,234,240\n14,243,249\n15,252,255\n";
  const struct {
    const char* name;
    std::string text;
    // The last member is the floor: 8 where a text has switching points but names no floor, 0
    // where it says so. The curve is an empty one, as none of these texts gives points.
    CodeTables expected;
  } cases[] = {
      {"JSON: keys reordered, no points or floor, figures of any shape",
       " {\"figures\": [\"anything\"], \"codeValues\": [14, 38, 62, 84, 105, 125, 143, 161, 177, 192, 206, 218, 230, "
       "240, 249, 255],\n\"switchPoints\": [0, 25, 49, 72, 93, 114, 133, 151, 168, 183, 198, 211, 223, 234, 243, 252]}",
       {CodeCurve{}, defaults.SwitchPoints, defaults.CodeValues, 8}},
      {"CSV: plain line ends, spaces, a blank line at the end", "code,switching point,level\n" + csvRows + "\n\n",
       {CodeCurve{}, defaults.SwitchPoints, defaults.CodeValues, 8}},
      {"C header: own names, hex, a trailing comma, entries over lines, no CodeOfValue",
       "// tables for the panel\nconst uint8_t panel_SwitchPoints[] = {0, 25, 49, 72, 93, 114, 133, 151,\n"
       "  168, 183, 198, 211, 223, 234, 243, 0xFC,};\n"
       "const uint8_t panel_CodeValues[16] = { 14, 38, 62, 84, 105, 125, 143, 161, 177, 192, 206, 218, 230, 240, "
       "249, 0xff };\n",
       {CodeCurve{}, defaults.SwitchPoints, defaults.CodeValues, 8}},
      {"JSON: levels alone give the tables of the nearest level, floor 0",
       "{\"codeValues\": [0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255]}",
       TablesFromLevels({0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}, NearestIn::Values)},
      {"JSON: a floor with the switching points",
       "{\"switchPoints\": [0, 25, 49, 72, 93, 114, 133, 151, 168, 183, 198, 211, 223, 234, 243, 252], \"codeValues\": "
       "[14, 38, 62, 84, 105, 125, 143, 161, 177, 192, 206, 218, 230, 240, 249, 255], \"floor\": 0, \"points\": null, "
       "\"curve\": null}",
       {CodeCurve{}, defaults.SwitchPoints, defaults.CodeValues, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole tables are compared, so a curve or floor the reader made up would fail here as well.
    EXPECT_EQ(ReadTables("t", c.text, NearestIn::Values).Tables, c.expected);
  }
  // The heading ends in CR LF and the rows in LF alone, so this also reads mixed line ends,
  // through the overload that takes a stream.
  std::istringstream stream("code,switching point,level\r\n" + csvRows);
  EXPECT_EQ(ReadTables("t", stream, NearestIn::Values).Tables.SwitchPoints, defaults.SwitchPoints);
}

TEST(TablesReading, EveryFaultIsOneMessageNamingTheFileAndTheLineOrKey) {
  const std::string json = FormatTables(FromPoints({0, 0, 10, 198, 15, 252}), TableFormat::Json);
  const std::string csv = FormatTables(FromPoints({0, 0, 10, 198, 15, 252}), TableFormat::Csv);
  const std::string header = FormatTables(FromPoints({0, 0, 10, 198, 15, 252}), TableFormat::CHeader);
  // Changes the first match only, in a copy, so the three intact files serve every case. It runs
  // while the array of cases is being built, before any SCOPED_TRACE, which is why a failed search
  // prints the text it looked for.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE does not stop the lambda, and replace would throw std::out_of_range at npos, so
    // the text goes back unchanged.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string prefix = "Cannot read tables from \"panel.x\": ";
  const struct {
    const char* name;
    std::string text;
    // Holds only what follows the prefix above.
    std::string message;
  } cases[] = {
      {"a picture", "\x89PNG\r\n\x1a\n", "not a tables file (JSON, CSV or C header)"},
      {"empty", "", "not a tables file (JSON, CSV or C header)"},
      {"JSON of something else", "{\"name\": \"x\"}", "not a tables file: no \"switchPoints\" or \"codeValues\""},
      {"JSON cut short", json.substr(0, 120), "line 4: not valid JSON"},
      {"JSON: an entry missing", replaced(json, "[0, 25, ", "[25, "), "key \"switchPoints\" has 15 entries, not 16"},
      {"JSON: an entry extra", replaced(json, "[0, 25, ", "[0, 0, 25, "), "key \"switchPoints\" has 17 entries, not 16"},
      {"JSON: out of range", replaced(json, "249, 255]", "249, 256]"), "key \"codeValues\" entry 15 is 256, outside 0 to 255"},
      {"JSON: negative", replaced(json, "\"floor\": 8", "\"floor\": -1"), "key \"floor\" is -1, outside 0 to 255"},
      {"JSON: past 64 bits signed", replaced(json, "\"floor\": 8", "\"floor\": 18446744073709551615"),
       "key \"floor\" is 18446744073709551615, outside 0 to 255"},
      {"JSON: not whole", replaced(json, "[0, 25, ", "[0, 25.5, "), "key \"switchPoints\" entry 1 is not a whole number"},
      {"JSON: a number past any double", replaced(json, "\"floor\": 8", "\"floor\": 1e999"),
       "line 6: a number too large to read"},
      {"JSON: a key of its own", replaced(json, "\"floor\"", "\"flor\""), "key \"flor\" is not a key of tables"},
      {"JSON: no levels", replaced(json, "\"codeValues\"", "\"figures2\""), "key \"figures2\" is not a key of tables"},
      {"JSON: switching points alone",
       "{\"switchPoints\": [0, 25, 49, 72, 93, 114, 133, 151, 168, 183, 198, 211, 223, 234, 243, 252]}",
       "key \"codeValues\" is missing"},
      {"JSON: points that make other tables", replaced(json, "\"y\": 198", "\"y\": 199"),
       "key \"points\": the points make other tables than the file holds"},
      {"JSON: a curve other than the points'", replaced(json, "-0.6", "-0.5"),
       "key \"curve\" is not the curve through the points"},
      {"JSON: falling levels alone", "{\"codeValues\": [0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 5]}",
       "key \"codeValues\": the level of code 15 falls below the one before; levels without switching points must not decrease"},
      {"CSV: a row missing", replaced(csv, "7,151,161\r\n", ""), "line 9: code 7 is due here"},
      {"CSV: the last row missing", replaced(csv, "15,252,255\r\n", ""), "line 17: code 15 is missing; tables have 16 codes"},
      {"CSV: a row extra", csv + "16,255,255\r\n", "line 18: a row past code 15"},
      {"CSV: a malformed row", replaced(csv, "7,151,161", "7,151;161"), "line 9: a row is code,switching point,level"},
      {"CSV: out of range", replaced(csv, "7,151,161", "7,151,300"), "line 9: level 300 is outside 0 to 255"},
      {"CSV: not a number", replaced(csv, "7,151,161", "7,x,161"), "line 9: switching point \"x\" is not a whole number"},
      {"CSV: hex digits without 0x", replaced(csv, "7,151,161", "7,1a,161"),
       "line 9: switching point \"1a\" is not a whole number"},
      {"C header: an entry missing", replaced(header, "{ 0, 25, ", "{ 25, "), "line 14: SwitchPoints has 15 entries, not 16"},
      {"C header: an entry extra", replaced(header, "249, 255 }", "249, 255, 255 }"),
       "line 15: CodeValues has more than 16 entries"},
      {"C header: out of range", replaced(header, "{ 14, ", "{ 1400, "), "line 15: CodeValues entry 1400 is outside 0 to 255"},
      {"C header: no levels", replaced(header, "CodeValues[16]", "Levels[16]"), "no CodeValues array"},
      {"C header: points that make other tables", replaced(header, "(10, 198)", "(10, 197)"),
       "line 6: the points make other tables than the file holds"},
      {"C header: a CodeOfValue of other tables", replaced(header, "  0, 0, 0,", "  1, 0, 0,"),
       "line 19: CodeOfValue is not the codes of these switching points and floor"},
      {"too large", json + std::string(MaxTablesFileBytes, ' '), "over 1 MiB, too large to be a tables file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadTables("panel.x", c.text, NearestIn::Values);
      // Reached only if nothing was thrown. It does not end the test, so the remaining cases still
      // run; an exception of another type would pass the catch below and end it.
      ADD_FAILURE() << "read without complaint";
    } catch (const ETablesFile& e) {
      // Compares for equality, so any change of wording in the reader must be made here too.
      EXPECT_EQ(e.message(), prefix + c.message);
    }
  }
}

}  // namespace
