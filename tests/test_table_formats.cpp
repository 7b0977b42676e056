/*
 * Checks that FormatTables writes the tables of a TableDocument unchanged as text, CSV, JSON and a
 * C header, and that a file name picks the right format. A few constant documents feed the tests
 * and differ in what they carry: figures or none, long coefficients, tables fitted to a picture,
 * tables from levels. Text and CSV are compared character by character, and JSON is parsed back by
 * JsonReader and compared as numbers. The C header is compiled into a small program, whose output
 * has to equal what PrintedTables derives from the same tables.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Exceptions.h"
#include "PanelLevels.h"
#include "TableFormats.h"

namespace {

namespace fs = std::filesystem;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// TryMakeTables fills the tables through its second argument; points it refuses show up as a
// failed expectation instead of passing unnoticed into a test.
TableDocument Document(CodePoints points, std::optional<TableFigures> figures = std::nullopt) {
  TableDocument document{points, {}, figures};
  EXPECT_EQ(TryMakeTables(points, document.Tables), TableFault::None);
  return document;
}

// (0, 0), (10, 198), (15, 252): a = -0.6, b = 25.8, c = 0.
const TableDocument kDefault = Document({0, 0, 10, 198, 15, 252}, TableFigures{{12.345, 37.2145}, {0, kInfinity}, {1.5, 46.37}});
// (0, 0), (1, 0), (15, 252): a = 1.2, b = -1.2.
const TableDocument kFlatStart = Document({0, 0, 1, 0, 15, 252});
// -1/19 and 200/19: coefficients that need all seventeen digits.
const TableDocument kFarThirdPoint =
    Document({0, 0, 10, 100, 200, 0}, TableFigures{{0.1 + 0.2, 1.0 / 3}, {65025, 0}, {1e-300, std::ldexp(1.0, 1000)}});

// Tables no curve makes (a repeated switching point, uneven levels), fitted
// to a picture; the curve left in them is noise that must not show.
TableDocument FittedDocument() {
  TableDocument document{std::nullopt, {}, TableFigures{{4, 42.11}, {2, 45.12}, {1, 48.13}}};
  // Codes 0 and 1 both switch at 0, which gives the repeated point. The largest entries still fit
  // a byte: code 15 gets 9 + 15 * 15 = 234 and 3 + 15 * 15 = 228, the row the fitted test looks
  // for in the text.
  for (int code = 0; code < CodeCount; ++code) {
    document.Tables.SwitchPoints[code] = static_cast<std::uint8_t>(code < 2 ? 0 : 9 + 15 * code);
    document.Tables.CodeValues[code] = static_cast<std::uint8_t>(3 + code * code);
  }
  // Numbers that occur nowhere else in the document, so the fitted test can search the output for
  // 7.5 and 3.25 to prove that the curve stays out.
  document.Tables.Curve = {7.5, -3.25, 11};
  return document;
}
const TableDocument kFitted = FittedDocument();

// A panel's uneven levels, black under 8: floor 0.
TableDocument LevelsDocument() {
  // Points and figures stay empty. A value halfway between two levels keeps the lower code: 6 is 3
  // away from both 3 and 9, so code 1 starts at 7.
  TableDocument document;
  document.Tables = TablesFromLevels({3, 9, 20, 24, 40, 41, 70, 90, 120, 130, 150, 180, 200, 222, 240, 250},
                                     NearestIn::Values);
  // Set by hand because only Tables was assigned above; the header test expects the line that
  // names sixteen levels as the source.
  document.Origin = TablesOrigin::Levels;
  return document;
}
const TableDocument kLevels = LevelsDocument();

// The output taken apart again by nlohmann-json's strict reader (RFC
// 8259), each number with its own digits: anything outside the grammar, or
// a key given twice, fails the test.
struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } Type = Null;
  std::string Text;  // a number's own digits, or a string
  std::vector<Json> Items;
  std::map<std::string, Json> Members;

  // Throws on a missing key, so a member left out of the output fails the test with its name
  // instead of reading as an empty value.
  const Json& operator[](const std::string& key) const {
    const auto found = Members.find(key);
    if (found == Members.end()) throw std::runtime_error("no member " + key);
    return found->second;
  }
  // Reads 0 from a Null, whose text is empty, so where null is possible the tests look at Type
  // instead.
  double Value() const { return std::strtod(Text.c_str(), nullptr); }
};

class JsonReader {
public:
  explicit JsonReader(std::string text) : Text(std::move(text)) {}

  // The result of sax_parse can be ignored, since parse_error and Add throw on bad input and the
  // exception leaves through here.
  Json Document() {
    Builder builder;
    nlohmann::json::sax_parse(Text, &builder);
    return builder.Root;
  }

private:
  // nlohmann-json's events, each value added where the reader stands.
  struct Builder {
    Json Root;
    // The pointers stay valid although Items can reallocate: a parent gets its next element only
    // after the child on top has been closed and popped. Map nodes do not move at all.
    std::vector<Json*> Open;  // the arrays and objects the reader is in
    // Set by key() just before the value it belongs to. A nested object may overwrite it, because
    // the outer member has by then been stored under its own key.
    std::string Key;

    // Returns the stored element, not the local value, so that start_object and start_array can
    // push its address and later events fill it in place.
    Json& Add(Json::Kind type, std::string text = {}) {
      Json value;
      value.Type = type;
      value.Text = std::move(text);
      // Nothing is open only for the outermost value, which becomes the root.
      if (Open.empty()) return Root = value;
      Json& parent = *Open.back();
      if (parent.Type == Json::Array) return parent.Items.emplace_back(value);
      // emplace leaves an existing member alone and reports it, which is how a repeated key is
      // noticed.
      const auto [at, added] = parent.Members.emplace(Key, value);
      if (!added) throw std::runtime_error("duplicate key " + Key);
      return at->second;
    }
    // The comma operator drops the result of Add and yields true, which tells the parser to go on;
    // false would stop it.
    bool null() { return Add(Json::Null), true; }
    bool boolean(bool) { return Add(Json::Bool), true; }
    // For integers the parser hands over only the value, so the digits are rebuilt from it. Only
    // number_float gets the text as it was written.
    bool number_integer(std::int64_t n) { return Add(Json::Number, std::to_string(n)), true; }
    bool number_unsigned(std::uint64_t n) { return Add(Json::Number, std::to_string(n)), true; }
    bool number_float(double, const std::string& digits) { return Add(Json::Number, digits), true; }
    bool string(std::string& text) { return Add(Json::String, text), true; }
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(std::size_t) { return Open.push_back(&Add(Json::Object)), true; }
    bool key(std::string& key) { return Key = key, true; }
    bool end_object() { return Open.pop_back(), true; }
    bool start_array(std::size_t) { return Open.push_back(&Add(Json::Array)), true; }
    bool end_array() { return Open.pop_back(), true; }
    // Throws instead of returning false, so that the message and the offset reach the test report.
    bool parse_error(std::size_t at, const std::string&, const nlohmann::json::exception& e) {
      throw std::runtime_error(std::string(e.what()) + " at offset " + std::to_string(at));
    }
  };

  std::string Text;
};

// Yields the same type as the overload for a CodeTable, so a JSON array and a stored table compare
// directly, length included.
std::vector<double> Numbers(const Json& array) {
  std::vector<double> numbers;
  for (const Json& item : array.Items) {
    EXPECT_EQ(item.Type, Json::Number);
    numbers.push_back(item.Value());
  }
  return numbers;
}

std::vector<double> Numbers(const CodeTable& table) { return {table.begin(), table.end()}; }

// Switching points are the curve rounded down: f(4) = -9.6 + 103.2 = 93.6 stands as 93. Figures
// get two decimals, so 37.2145 reads 37.21, and an infinite PSNR is written as a sign.
TEST(TableFormats, TextIsAnAlignedTableWithTheFiguresBelow) {
  EXPECT_EQ(FormatTables(kDefault, TableFormat::Text),
            "points  (0, 0), (10, 198), (15, 252)\n"
            "curve   f(x) = -0.6 x^2 + 25.8 x + 0\n"
            "\n"
            "code  switching point  level\n"
            "   0                0     14\n"
            "   1               25     38\n"
            "   2               49     62\n"
            "   3               72     84\n"
            "   4               93    105\n"
            "   5              114    125\n"
            "   6              133    143\n"
            "   7              151    161\n"
            "   8              168    177\n"
            "   9              183    192\n"
            "  10              198    206\n"
            "  11              211    218\n"
            "  12              223    230\n"
            "  13              234    240\n"
            "  14              243    249\n"
            "  15              252    255\n"
            "\n"
            "                      MSE  PSNR\n"
            "simple rounding     12.35  37.21 dB\n"
            "smart rounding       0.00  ∞ dB\n"
            "best 16 levels       1.50  46.37 dB\n");

  // Without figures the table ends the text; a negative coefficient reads as a minus.
  const std::string flat = FormatTables(kFlatStart, TableFormat::Text);
  EXPECT_EQ(flat.substr(0, flat.find("\n\n")),
            "points  (0, 0), (1, 0), (15, 252)\n"
            "curve   f(x) = 1.2 x^2 - 1.2 x + 0");
  // The last table row is 29 characters long with its line feed; finding it at the very end shows
  // that no figures follow.
  EXPECT_EQ(flat.substr(flat.size() - 29), "  15              251    255\n");
}

TEST(TableFormats, CsvHasAHeaderRowAndOneRowACode) {
  std::string expected = "code,switching point,level\r\n";
  for (int code = 0; code < CodeCount; ++code)
    expected += std::to_string(code) + "," + std::to_string(kFlatStart.Tables.SwitchPoints[code]) + "," +
                std::to_string(kFlatStart.Tables.CodeValues[code]) + "\r\n";
  EXPECT_EQ(FormatTables(kFlatStart, TableFormat::Csv), expected);
  // The header row takes 28 characters with its line end, and three rows of 7 plus "3,7" make 24.
  // Unlike the loop above, this holds fixed numbers, so it also catches tables that were computed
  // wrongly: f(3) = 10.8 - 3.6 = 7.2 gives 7.
  EXPECT_EQ(FormatTables(kFlatStart, TableFormat::Csv).substr(28, 24), "0,0,1\r\n1,0,2\r\n2,2,6\r\n3,7");
  // The figures have no place in the table.
  EXPECT_EQ(FormatTables(kDefault, TableFormat::Csv), FormatTables(Document(*kDefault.Points), TableFormat::Csv));
}

TEST(TableFormats, JsonReadsBackToTheSameNumbers) {
  for (const TableDocument* document : {&kDefault, &kFlatStart, &kFarThirdPoint}) {
    const std::string text = FormatTables(*document, TableFormat::Json);
    SCOPED_TRACE(text);
    const Json json = JsonReader(text).Document();
    ASSERT_EQ(json.Type, Json::Object);
    // floor, points, curve, switchPoints, codeValues and figures; a member added to the format has
    // to be added here too.
    EXPECT_EQ(json.Members.size(), 6u);
    EXPECT_EQ(json["floor"].Value(), 8);

    const CodePoints& p = *document->Points;
    ASSERT_EQ(json["points"].Items.size(), 3u);
    const int xs[] = {p.X1, p.X2, p.X3}, ys[] = {p.Y1, p.Y2, p.Y3};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(json["points"].Items[i]["x"].Value(), xs[i]);
      EXPECT_EQ(json["points"].Items[i]["y"].Value(), ys[i]);
    }
    // Exactly the stored doubles, not approximations.
    const CodeCurve& curve = document->Tables.Curve;
    EXPECT_EQ(json["curve"]["a"].Value(), curve.A);
    EXPECT_EQ(json["curve"]["b"].Value(), curve.B);
    EXPECT_EQ(json["curve"]["c"].Value(), curve.C);
    EXPECT_EQ(Numbers(json["switchPoints"]), Numbers(document->Tables.SwitchPoints));
    EXPECT_EQ(Numbers(json["codeValues"]), Numbers(document->Tables.CodeValues));

    // Missing figures are written as null, not left out. The loop has to move on here, as the
    // optional below is empty.
    if (!document->Figures) {
      EXPECT_EQ(json["figures"].Type, Json::Null);
      continue;
    }
    const TableFigures& f = *document->Figures;
    const Json& figures = json["figures"];
    EXPECT_EQ(figures.Members.size(), 3u);
    const struct {
      const char* name;
      ErrorFigure figure;
    } expected[] = {{"simple", f.Simple}, {"smart", f.Smart}, {"bestLevels", f.BestLevels}};
    for (const auto& e : expected) {
      EXPECT_EQ(figures[e.name]["mse"].Value(), e.figure.Mse) << e.name;
      // JSON has no way to write infinity, so the PSNR of an exact match becomes null.
      if (std::isinf(e.figure.Psnr))
        EXPECT_EQ(figures[e.name]["psnr"].Type, Json::Null) << e.name;
      else
        EXPECT_EQ(figures[e.name]["psnr"].Value(), e.figure.Psnr) << e.name;
    }
  }
  // Compares the digits themselves: a longer spelling of -1/19 would read back as the same double
  // and pass the checks above, but fail here.
  EXPECT_EQ(JsonReader(FormatTables(kFarThirdPoint, TableFormat::Json)).Document()["curve"]["a"].Text,
            "-0.05263157894736842");
}

TEST(TableFormats, TheCHeaderCarriesTheCurveInItsComment) {
  const std::string header = FormatTables(kFarThirdPoint, TableFormat::CHeader);
  EXPECT_NE(header.find(" * Points: (0, 0), (10, 100), (200, 0)\n"), std::string::npos);
  for (const auto& [name, value] : {std::pair{"A = ", kFarThirdPoint.Tables.Curve.A},
                                    std::pair{"B = ", kFarThirdPoint.Tables.Curve.B},
                                    std::pair{"C = ", kFarThirdPoint.Tables.Curve.C}}) {
    // Each name is four characters long, so at + 4 is where the number starts; strtod stops by
    // itself at the first character after it.
    const std::size_t at = header.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_EQ(std::strtod(header.c_str() + at + 4, nullptr), value) << name;
  }
  // An error of 65025 = 255 * 255 equals the squared peak, so the PSNR is exactly 0 dB.
  EXPECT_NE(header.find(" *   smart rounding   65025.00  0.00 dB\n"), std::string::npos);
  // 2^1000 dB: no width limit cuts a long number short.
  EXPECT_NE(header.find(" *   best 16 levels       0.00  "
                        "10715086071862673209484250490600018105614048117055336074437503883703510511249361224931983788"
                        "15695858127594672917553146825187145285692314043598457757469857480393456777482423098542107460"
                        "50623711418779541821530464749835819412673987675591655439460770629145711964776865421676604298"
                        "31652624386837205668069376.00 dB\n"),
            std::string::npos);
  EXPECT_EQ(FormatTables(kFlatStart, TableFormat::CHeader).find("Round colors"), std::string::npos);
}

// The header goes through the C and C++ compilers found at build time, with
// every warning an error, and the program built from it prints both tables.
struct Compiler {
  const char* Path;
  // Pasted into the command line unquoted, so it can hold several options.
  const char* Language;
};

// Gives each test a scratch folder and a way to run shell commands in it.
class CHeaderCompiles : public ::testing::TestWithParam<Compiler> {
protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's folder. Tests
    // within one process share the name, which works because they run in turn and TearDown clears
    // it.
    Folder = fs::temp_directory_path() / ("curvequant-table-formats-" + std::to_string(::getpid()));
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }

  // Captures standard output only; a caller that wants the compiler's messages adds 2>&1 to the
  // command.
  static std::string Run(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    char chunk[256];
    while (pipe && std::fgets(chunk, sizeof chunk, pipe.get())) output += chunk;
    // release() hands the pipe over, so that the deleter does not close it a second time. A pipe
    // that never opened counts as a failure through -1.
    const int status = pipe ? ::pclose(pipe.release()) : -1;
    // A failed command returns its own text and output, so the caller's comparison fails and shows
    // what went wrong.
    return status == 0 ? output : "failed: " + command + "\n" + output;
  }

  fs::path Folder;
};

// What a program built on the header prints: each code's switching point
// and level, then the code of every value.
std::string PrintedTables(const CodeTables& tables) {
  // The order has to match the loops in PrintingProgram: 16 lines of pairs, then 256 lines of
  // codes.
  std::string expected;
  for (int code = 0; code < CodeCount; ++code)
    expected += std::to_string(tables.SwitchPoints[code]) + " " + std::to_string(tables.CodeValues[code]) + "\n";
  for (std::uint8_t code : CodesOfValues(tables)) expected += std::to_string(code) + "\n";
  return expected;
}

// Takes pairs of a header file and the prefix of its names, which may be empty. The tables are
// printed in the order of the list.
std::string PrintingProgram(const std::vector<std::pair<std::string, std::string>>& headersAndNames) {
  std::string program = "#include <stdio.h>\n";
  // Each header twice: its guard must keep the second from redefining anything.
  for (const auto& [header, names] : headersAndNames) program += "#include \"" + header + "\"\n#include \"" + header + "\"\n";
  program += "int main(void) {\n  int i;\n";
  for (const auto& [header, names] : headersAndNames)
    program += "  for (i = 0; i < 16; ++i) printf(\"%d %d\\n\", " + names + "SwitchPoints[i], " + names +
               "CodeValues[i]);\n  for (i = 0; i < 256; ++i) printf(\"%d\\n\", " + names + "CodeOfValue[i]);\n";
  return program + "  return 0;\n}\n";
}

TEST_P(CHeaderCompiles, AndTheProgramPrintsTheTables) {
  const std::string compiler = GetParam().Path;
  // CMake leaves a value ending in NOTFOUND when it finds no program. Such a machine skips the
  // test instead of failing it.
  if (compiler.empty() || compiler.ends_with("NOTFOUND") || !fs::exists(compiler))
    GTEST_SKIP() << "no compiler for " << GetParam().Language << " was found at build time";
  const std::string program = (Folder / "tables").string();
  // Returns an empty string only for a silent, successful build, as 2>&1 brings in whatever the
  // compiler says.
  const auto build = [&] {
    return Run("'" + compiler + "' " + GetParam().Language + " -Wall -Wextra -pedantic -Werror -o '" + program +
               "' '" + (Folder / "main.c").string() + "' 2>&1");
  };

  for (const TableDocument* document : {&kDefault, &kFlatStart, &kFarThirdPoint, &kFitted, &kLevels}) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the compiler opens it.
    std::ofstream(Folder / "tables.h") << FormatTables(*document, TableFormat::CHeader);
    std::ofstream(Folder / "main.c") << PrintingProgram({{"tables.h", ""}});
    // Has to be an ASSERT: after a failed build the program of the previous document would still
    // be there to run.
    ASSERT_EQ(build(), "");
    EXPECT_EQ(Run("'" + program + "'"), PrintedTables(document->Tables));
  }

  // Two designs in one program, told apart by their prefixes.
  std::ofstream(Folder / "oled.h") << FormatTables(kDefault, TableFormat::CHeader, "oled");
  std::ofstream(Folder / "epaper.h") << FormatTables(kLevels, TableFormat::CHeader, "epaper");
  // Both headers define static arrays in one source file, so the names as well as the guards must
  // differ; with a shared guard the second header would be skipped.
  std::ofstream(Folder / "main.c") << PrintingProgram({{"oled.h", "oled_"}, {"epaper.h", "epaper_"}});
  ASSERT_EQ(build(), "");
  EXPECT_EQ(Run("'" + program + "'"), PrintedTables(kDefault.Tables) + PrintedTables(kLevels.Tables));
}

// The -x option overrides the .c ending, so the same main.c is also built as C++. Test names allow
// no plus signs, hence Cxx.
INSTANTIATE_TEST_SUITE_P(Languages, CHeaderCompiles,
                         ::testing::Values(Compiler{CURVEQUANT_C_COMPILER, "-x c -std=c99"},
                                           Compiler{CURVEQUANT_CXX_COMPILER, "-x c++ -std=c++98"}),
                         [](const auto& info) { return info.index == 0 ? "C" : "Cxx"; });

TEST(TableFormats, TheCHeaderHasAGuardThePrefixsNamesAndTheRuleWithItsFloor) {
  const std::string header = FormatTables(kLevels, TableFormat::CHeader, "oled");
  EXPECT_EQ(header.substr(0, header.find(" */")),
            "#ifndef oled_TABLES_H\n"
            "#define oled_TABLES_H\n"
            "\n"
            "/* Code tables of curvequant.\n"
            " *\n"
            " * Tables from sixteen levels: each value takes the code of the nearest level.\n"
            " * Floor: 0\n");
  // The first row follows from the switching points 0, 7 and 15: seven values of code 0, eight of
  // code 1, then 15 takes code 2. With a floor of 0, max(v, 0) changes nothing.
  EXPECT_NE(header.find("static const unsigned char oled_SwitchPoints[16] = { 0, 7, 15, 23, 33, 41, 56, 81, 106, 126, "
                        "141, 166, 191, 212, 232, 246 };\n"
                        "static const unsigned char oled_CodeValues[16] = { 3, 9, 20, 24, 40, 41, 70, 90, 120, 130, "
                        "150, 180, 200, 222, 240, 250 };\n\n"
                        "/* The code of each 8-bit value v: the highest j with oled_SwitchPoints[j] <= max(v, 0),\n"
                        " * so that firmware rounds with one lookup. */\n"
                        "static const unsigned char oled_CodeOfValue[256] = {\n"
                        "  0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2,\n"),
            std::string::npos)
      << header;
  // The last row covers 240 to 255. Code 15 starts at 246, which leaves six values of code 14 and
  // ten of code 15.
  const std::string tail = "  14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15\n};\n\n#endif\n";
  EXPECT_EQ(header.substr(header.size() - tail.size()), tail);

  // Without a prefix, the names of old and the guard of the command line.
  const std::string plain = FormatTables(kDefault, TableFormat::CHeader);
  // rfind with position 0 can match only at the start, so this tests a prefix without searching
  // the whole text.
  EXPECT_EQ(plain.rfind("#ifndef CURVEQUANT_TABLES_H\n#define CURVEQUANT_TABLES_H\n\n/* Code tables", 0), 0u) << plain;
  EXPECT_NE(plain.find(" * Floor: 8\n"), std::string::npos);
  EXPECT_NE(plain.find("the highest j with SwitchPoints[j] <= max(v, 8),"), std::string::npos);
  EXPECT_NE(plain.find("static const unsigned char CodeOfValue[256] = {\n  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,"),
            std::string::npos);

  for (const char* name : {"oled", "_x", "Panel_2", "a"}) EXPECT_TRUE(IsCIdentifier(name)) << name;
  // A digit may not come first, and letters outside ASCII are refused along with punctuation and
  // spaces.
  for (const char* name : {"", "2panel", "oled-1", "o led", "é", "x.y"}) EXPECT_FALSE(IsCIdentifier(name)) << name;
}

TEST(TableFormats, FittedTablesHaveNoPointsOrCurveInAnyFormat) {
  const Json json = JsonReader(FormatTables(kFitted, TableFormat::Json)).Document();
  EXPECT_EQ(json["points"].Type, Json::Null);
  EXPECT_EQ(json["curve"].Type, Json::Null);
  EXPECT_EQ(Numbers(json["switchPoints"]), Numbers(kFitted.Tables.SwitchPoints));
  EXPECT_EQ(Numbers(json["codeValues"]), Numbers(kFitted.Tables.CodeValues));
  EXPECT_EQ(json["figures"]["smart"]["mse"].Value(), 2);

  const std::string header = FormatTables(kFitted, TableFormat::CHeader);
  EXPECT_NE(header.find(" * Tables fitted to the picture: no points or curve made these tables.\n"),
            std::string::npos)
      << header;
  const std::string text = FormatTables(kFitted, TableFormat::Text);
  EXPECT_EQ(text.rfind("tables  fitted to the picture", 0), 0u) << text;
  EXPECT_NE(text.find("  15              234    228\n"), std::string::npos) << text;
  for (const std::string& written : {header, text}) {
    // Without its first letter the word matches in either case, and the colon spares the header's
    // own "no points or curve" line.
    EXPECT_EQ(written.find("oints:"), std::string::npos) << written;
    // Searched without its sign, because the text form writes a negative coefficient as a minus
    // set apart from the number.
    EXPECT_EQ(written.find("3.25"), std::string::npos) << written;
    EXPECT_EQ(written.find("7.5"), std::string::npos) << written;
  }
}

TEST(TableFormats, TheFileNameChoosesTheFormatInAnyLetterCase) {
  const struct {
    const char* name;
    TableFormat format;
  } formats[] = {
      {"tables.h", TableFormat::CHeader},   {"TABLES.H", TableFormat::CHeader},
      {"tables.csv", TableFormat::Csv},     {"a.b/Tables.CsV", TableFormat::Csv},
      {"tables.json", TableFormat::Json},   {"/tmp/tables.JSON", TableFormat::Json},
  };
  for (const auto& f : formats) EXPECT_EQ(TableFormatOfFile(f.name), f.format) << f.name;

  // The message shows the name without its folders, and a dot in a folder does not count:
  // dir.json/tables is refused as "tables".
  const struct {
    const char* name;
    const char* shown;
  } refused[] = {
      {"x.txt", "x.txt"}, {"/home/me/tables.hpp", "tables.hpp"}, {"tables", "tables"},
      {"tables.h.bak", "tables.h.bak"}, {"dir.json/tables", "tables"}, {"tables.", "tables."},
  };
  for (const auto& r : refused) {
    try {
      TableFormatOfFile(r.name);
      ADD_FAILURE() << r.name << " was accepted";
    } catch (const ESaveError& e) {
      EXPECT_EQ(e.message(), std::string("Cannot save \"") + r.shown + "\": tables can be saved as .h, .csv or .json");
    }
  }
}

}  // namespace
