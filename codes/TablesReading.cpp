/*
 * Reads tables back from JSON, CSV or a C header, told apart by their content and not by the
 * file's name. ReadTables picks the reader; each one collects the arrays, the floor and any
 * points, and hands them to Finished, which builds the document and checks it. A file is checked
 * against itself: points must make the very tables given, a curve must be the one through them,
 * and a C lookup array must match its switching points and floor. What is wrong is thrown as a
 * Fault with its place, and ReadTables turns that into an ETablesFile with the file's name.
 */
#include "TablesReading.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>
#include <nlohmann/json.hpp>

#include "JsonText.h"

namespace {

// A fault found in the file; ReadTables adds the file's name.
struct Fault {
  std::string Detail;
};

std::string Quoted(const std::string& key) { return "key \"" + key + "\""; }
std::string LineAt(std::size_t line) { return "line " + std::to_string(line); }

// Lines count from 1 by the newlines before the offset, so a newline belongs to the line it ends.
// An offset past the end, npos from a failed search among them, is cut to the end and gives the
// last line.
std::size_t LineOf(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const auto newlines = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
  return 1 + static_cast<std::size_t>(newlines);
}

// A number 0 to 255 from the digits of a whole number, or none: decimal,
// or hexadecimal after 0x, as C writes them.
std::optional<std::uint8_t> ByteOf(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 8) return std::nullopt;
  long value = 0;
  for (char c : text) {
    // 99 is above both bases, so one comparison refuses a foreign character as well as a hex
    // letter in a decimal number. "0x1F" runs 1, then 1 * 16 + 15 = 31.
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : 99;
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
  }
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// Tells text that is no number from a number that is too large, so that EntryByte can word the two
// apart: "300" passes here and fails in ByteOf, while "-1" fails here for its sign.
bool IsWholeNumber(std::string_view text) {
  // Hex digits only after 0x: "ff" is no number, not one out of range.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  return !text.empty() && std::all_of(text.begin(), text.end(), [hex](char c) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
  });
}

// The result is a view into the caller's text, which must live as long as the view is used.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// A table entry's byte, or a fault saying where and why.
std::uint8_t EntryByte(std::string_view text, const std::string& where, const std::string& what) {
  // The form is tested before the value, as ByteOf gives none for both kinds of fault.
  if (!IsWholeNumber(text)) throw Fault{where + ": " + what + " \"" + std::string(text) + "\" is not a whole number"};
  const std::optional<std::uint8_t> byte = ByteOf(text);
  if (!byte) throw Fault{where + ": " + what + " " + std::string(text) + " is outside 0 to 255"};
  return *byte;
}

// TablesFromLevels needs levels that do not decrease and leaves the check to its caller. Equal
// neighbours pass: 0, 0, 17 is fine, 0, 17, 16 is a fault at code 2.
void CheckRising(const CodeTable& levels, const std::string& where) {
  for (int code = 1; code < CodeCount; ++code)
    if (levels[code] < levels[code - 1])
      throw Fault{where + ": the level of code " + std::to_string(code) + " falls below the one before; levels " +
                  "without switching points must not decrease"};
}

// Tables as the file gives them, checked against its points where it has any.
TableDocument Finished(std::optional<CodePoints> points, const std::optional<CodeTable>& switchPoints,
                       const CodeTable& codeValues, std::optional<std::uint8_t> floor, NearestIn nearest,
                       const std::string& pointsWhere, const std::string& levelsWhere) {
  TableDocument document;
  document.Points = points;
  // Only JSON can get here, since the CSV and C readers always pass switching points. It must come
  // before the next test, which would otherwise build tables from the levels and leave the points
  // unchecked.
  if (!switchPoints && points) throw Fault{pointsWhere + ": points without the switching points they make"};
  if (!switchPoints) {
    CheckRising(codeValues, levelsWhere);
    document.Tables = TablesFromLevels(codeValues, nearest);
    // A floor in the file wins over the one TablesFromLevels sets.
    if (floor) document.Tables.Floor = *floor;
    document.Origin = TablesOrigin::Levels;
    return document;
  }
  document.Tables.SwitchPoints = *switchPoints;
  document.Tables.CodeValues = codeValues;
  document.Tables.Floor = floor.value_or(PointsFloor);
  // Without points the file does not say what made its tables, so the floor decides: another floor
  // than PointsFloor marks them as from levels, and the rest keep the default, Fitted.
  if (document.Tables.Floor != PointsFloor) document.Origin = TablesOrigin::Levels;
  if (points) {
    // The tables are made afresh from the points and compared with the file's, so an edit to a
    // single entry is found, as is a floor that points never give.
    CodeTables made;
    if (TryMakeTables(*points, made) != TableFault::None)
      throw Fault{pointsWhere + ": the points give no tables, so they cannot have made these"};
    if (made.SwitchPoints != document.Tables.SwitchPoints || made.CodeValues != document.Tables.CodeValues ||
        document.Tables.Floor != PointsFloor)
      throw Fault{pointsWhere + ": the points make other tables than the file holds"};
    // The remade tables are taken because they hold the curve, which the arrays alone do not;
    // ReadJson compares the file's curve with it.
    document.Tables = made;
  }
  return document;
}

// ---- JSON

std::uint8_t JsonByte(const Json& value, const std::string& where) {
  // A number written as 5.0 is a float to the library and is refused here.
  if (!value.is_number_integer()) throw Fault{where + " is not a whole number"};
  // Large unsigned numbers are caught before the signed read, where 18446744073709551615 would
  // turn into -1 and be reported wrongly.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > 255)
    throw Fault{where + " is " + std::to_string(value.get<std::uint64_t>()) + ", outside 0 to 255"};
  const auto number = value.get<std::int64_t>();
  if (number < 0 || number > 255) throw Fault{where + " is " + std::to_string(number) + ", outside 0 to 255"};
  return static_cast<std::uint8_t>(number);
}

CodeTable JsonTable(const Json& json, const std::string& key) {
  const Json& value = json.at(key);
  if (!value.is_array()) throw Fault{Quoted(key) + " is not a list of 16 numbers"};
  if (value.size() != CodeCount)
    throw Fault{Quoted(key) + " has " + std::to_string(value.size()) + " entries, not 16"};
  CodeTable table{};
  for (int code = 0; code < CodeCount; ++code)
    table[code] = JsonByte(value[static_cast<std::size_t>(code)], Quoted(key) + " entry " + std::to_string(code));
  return table;
}

std::optional<CodePoints> JsonPoints(const Json& json) {
  // A missing key and a null mean the same, as TablesJson writes null for tables without points.
  // The key is looked for first, because [] on a constant value requires that it exists.
  if (!json.contains("points") || json["points"].is_null()) return std::nullopt;
  const Json& points = json["points"];
  if (!points.is_array() || points.size() != 3) throw Fault{Quoted("points") + " is not a list of three points"};
  // x and y alternate: point i fills n[2i] and n[2i + 1], so the third point lands in n[4] and
  // n[5].
  std::uint8_t n[6];
  for (std::size_t i = 0; i < 3; ++i) {
    const Json& point = points[i];
    const std::string where = Quoted("points") + " point " + std::to_string(i + 1);
    // Two members, of which one is x and one is y, leave no room for a third key.
    if (!point.is_object() || point.size() != 2 || !point.contains("x") || !point.contains("y"))
      throw Fault{where + " is not {\"x\", \"y\"}"};
    n[2 * i] = JsonByte(point["x"], where + " x");
    n[2 * i + 1] = JsonByte(point["y"], where + " y");
  }
  return CodePoints{n[0], n[1], n[2], n[3], n[4], n[5]};
}

TableDocument ReadJson(std::string_view text, NearestIn nearest) {
  Json json;
  try {
    json = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // The library counts the bytes from 1 and gives 0 where it knows no place, so the offset is
    // one less, but never below 0.
    throw Fault{LineAt(LineOf(text, e.byte ? e.byte - 1 : 0)) + ": not valid JSON"};
  } catch (const Json::exception& e) {
    // A number too large for a double: valid JSON, but no table holds it.
    // The library names the number, not its place: the line is where the
    // number first stands.
    const std::string_view what = e.what();
    const std::size_t open = what.find('\''), close = what.rfind('\'');
    // Without two quotes in the message open is not less than close, and the fault is then given
    // without a line.
    const std::size_t at = open < close ? text.find(what.substr(open + 1, close - open - 1)) : std::string_view::npos;
    throw Fault{(at == std::string_view::npos ? std::string() : LineAt(LineOf(text, at)) + ": ") +
                "a number too large to read"};
  }
  if (!json.is_object() || (!json.contains("switchPoints") && !json.contains("codeValues")))
    throw Fault{"not a tables file: no \"switchPoints\" or \"codeValues\""};
  // "files" and "errors" are the record of the run that fitted the tables.
  for (const auto& [key, value] : json.items())
    if (key != "points" && key != "curve" && key != "switchPoints" && key != "codeValues" && key != "floor" &&
        key != "figures" && key != "constraints" && key != "grey" && key != "measuredWith" && key != "files" && key != "errors" &&
        key != "total")
      throw Fault{Quoted(key) + " is not a key of tables"};
  // Levels alone are enough, as Finished can work out switching points from them; switching points
  // alone say nothing of the levels.
  if (!json.contains("codeValues")) throw Fault{Quoted("codeValues") + " is missing"};

  const std::optional<CodePoints> points = JsonPoints(json);
  const bool hasCurve = json.contains("curve") && !json["curve"].is_null();
  if (hasCurve && !points) throw Fault{Quoted("curve") + " is given without points"};
  std::optional<CodeTable> switchPoints;
  if (json.contains("switchPoints")) switchPoints = JsonTable(json, "switchPoints");
  const CodeTable codeValues = JsonTable(json, "codeValues");
  std::optional<std::uint8_t> floor;
  // Unlike null points, a null floor is a fault, because JsonByte takes whole numbers only.
  if (json.contains("floor")) floor = JsonByte(json["floor"], Quoted("floor"));
  TableDocument document =
      Finished(points, switchPoints, codeValues, floor, nearest, Quoted("points"), Quoted("codeValues"));
  // The coefficients are compared exactly, without a tolerance. That works because JSON is written
  // with digits that read back as the same double, and the curve is made again from the same
  // points.
  if (hasCurve) {
    const Json& curve = json["curve"];
    const CodeCurve& made = document.Tables.Curve;
    const auto same = [&](const char* key, double value) {
      return curve.contains(key) && curve[key].is_number() && curve[key].get<double>() == value;
    };
    if (!curve.is_object() || curve.size() != 3 || !same("a", made.A) || !same("b", made.B) || !same("c", made.C))
      throw Fault{Quoted("curve") + " is not the curve through the points"};
  }
  return document;
}

// ---- CSV

std::vector<std::string_view> Lines(std::string_view text) {
  // The views point into the text. A newline at the very end adds no empty line: "a\r\nb\n" gives
  // "a" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// There is one cell more than there are commas, empty ones included, so "floor,0," has three, the
// last one empty.
std::vector<std::string_view> Cells(std::string_view line) {
  std::vector<std::string_view> cells;
  for (;;) {
    const std::size_t comma = line.find(',');
    cells.push_back(Trimmed(line.substr(0, comma)));
    if (comma == std::string_view::npos) return cells;
    line.remove_prefix(comma + 1);
  }
}

const std::string_view CsvHeader = "code,switching point,level";

TableDocument ReadCsv(std::string_view text, NearestIn nearest) {
  const std::vector<std::string_view> lines = Lines(text);
  CodeTable switchPoints{}, codeValues{};
  std::optional<std::uint8_t> floor;
  int code = 0;
  // Starts at 1, as ReadTables has already matched the first line with the header. Blank lines are
  // skipped but still counted, so the line numbers in faults stay those of the file.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string where = LineAt(i + 1);
    if (Trimmed(lines[i]).empty()) continue;
    const std::vector<std::string_view> cells = Cells(lines[i]);
    if (cells.size() != 3) throw Fault{where + ": a row is code,switching point,level"};
    if (cells[0] == "floor") {
      if (floor) throw Fault{where + ": a second floor row"};
      if (!cells[2].empty()) throw Fault{where + ": a floor row is floor,F, with the level empty"};
      floor = EntryByte(cells[1], where, "floor");
      continue;
    }
    // The floor row closes the table. A second floor row is caught above, with words of its own.
    if (floor) throw Fault{where + ": a row after the floor row"};
    // Must come before the writes below, which use code as the index into sixteen entries.
    if (code == CodeCount) throw Fault{where + ": a row past code 15"};
    // Codes are compared as text and must come in order, so a gap, a repeat and "01" for 1 all
    // fail here.
    if (cells[0] != std::to_string(code)) throw Fault{where + ": code " + std::to_string(code) + " is due here"};
    switchPoints[code] = EntryByte(cells[1], where, "switching point");
    codeValues[code] = EntryByte(cells[2], where, "level");
    ++code;
  }
  if (code < CodeCount)
    throw Fault{LineAt(lines.size() + 1) + ": code " + std::to_string(code) + " is missing; tables have 16 codes"};
  // Both places stay empty: one is used only with points, the other only without switching points.
  return Finished(std::nullopt, switchPoints, codeValues, floor, nearest, {}, {});
}

// ---- C header

// The text with its comments blanked out (newlines kept, so that lines
// still count), and the comments' own text.
struct SplitHeader {
  // Code keeps the length and the newlines of the input, so an offset in it gives the file's line.
  // Comments is joined from pieces, and its offsets do not.
  std::string Code, Comments;
};

SplitHeader SplitComments(std::string_view text) {
  SplitHeader split{std::string(text), {}};
  for (std::size_t i = 0; i + 1 < text.size();) {
    const bool block = text.compare(i, 2, "/*") == 0, line = text.compare(i, 2, "//") == 0;
    if (!block && !line) {
      ++i;
      continue;
    }
    std::size_t end = block ? text.find("*/", i + 2) : text.find('\n', i);
    end = end == std::string_view::npos ? text.size() : end + (block ? 2 : 0);
    // The added newline ends each comment's last line, so CommentAfter does not run on into the
    // next comment.
    split.Comments.append(text.substr(i, end - i)).push_back('\n');
    for (std::size_t j = i; j < end; ++j)
      if (split.Code[j] != '\n') split.Code[j] = ' ';
    i = end;
  }
  return split;
}

// Where the array named ...name is declared: the name followed by "[".
std::size_t FindArray(const std::string& code, const std::string& name) {
  // Nothing is asked of the characters in front of the name, so that any prefix is accepted, as in
  // "PANEL_SwitchPoints[16]". The character after it must end the word, which rules out
  // "SwitchPointsOld[".
  for (std::size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    const std::size_t after = code.find_first_not_of(" \t\r\n", end);
    const bool wordEnds = end == code.size() || !(std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_');
    if (wordEnds && after != std::string::npos && code[after] == '[') return at;
  }
  return std::string::npos;
}

// The entries of the array's initialiser, each as a number 0 to 255.
std::vector<std::uint8_t> ArrayEntries(const std::string& code, const std::string& name, std::size_t count) {
  const std::size_t at = FindArray(code, name);
  if (at == std::string::npos) throw Fault{"no " + name + " array"};
  // A semicolon before the brace means that the declaration ended without an initialiser and the
  // brace belongs to later code.
  const std::size_t open = code.find('{', at), close = code.find('}', at);
  if (open == std::string::npos || close == std::string::npos || close < open ||
      code.find(';', at) < open)
    throw Fault{LineAt(LineOf(code, at)) + ": " + name + " has no initialiser { ... }"};
  std::vector<std::uint8_t> entries;
  std::size_t start = open + 1;
  for (;;) {
    // A comma past the closing brace belongs to later code, so the brace bounds the entry. In an
    // empty { } the one entry is empty text, which EntryByte refuses.
    const std::size_t comma = std::min(code.find(',', start), close);
    const std::string_view entry = Trimmed(std::string_view(code).substr(start, comma - start));
    // A comma after the last entry is C's own.
    if (!(entry.empty() && comma == close && !entries.empty())) {
      const std::string where = LineAt(LineOf(code, start));
      // Tested before the entry is added, so an overlong list stops at the first entry too many.
      if (entries.size() == count)
        throw Fault{where + ": " + name + " has more than " + std::to_string(count) + " entries"};
      entries.push_back(EntryByte(entry, where, name + " entry"));
    }
    if (comma == close) break;
    start = comma + 1;
  }
  if (entries.size() != count)
    throw Fault{LineAt(LineOf(code, close)) + ": " + name + " has " + std::to_string(entries.size()) +
                " entries, not " + std::to_string(count)};
  return entries;
}

// The numbers after a label in the comments, as text between the label and
// the line's end.
std::optional<std::string> CommentAfter(const std::string& comments, const std::string& label) {
  const std::size_t at = comments.find(label);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + label.size();
  return comments.substr(start, comments.find('\n', start) - start);
}

std::optional<CodePoints> HeaderPoints(const std::string& comments, const std::string& text) {
  const std::optional<std::string> line = CommentAfter(comments, "Points:");
  if (!line) return std::nullopt;
  // The line is sought in the whole file, since the joined comments have lost their places.
  const std::string where = LineAt(LineOf(text, text.find("Points:")));
  // With brackets and commas turned into spaces, "(0, 0), (10, 198), (15, 252)" falls apart into
  // the six numbers 0, 0, 10, 198, 15, 252.
  std::string digits = *line;
  for (char& c : digits)
    if (c == '(' || c == ')' || c == ',') c = ' ';
  std::vector<std::uint8_t> n;
  for (std::size_t at = digits.find_first_not_of(' '); at != std::string::npos;
       at = digits.find_first_not_of(' ', at)) {
    const std::size_t end = std::min(digits.find(' ', at), digits.size());
    n.push_back(EntryByte(std::string_view(digits).substr(at, end - at), where, "coordinate"));
    at = end;
  }
  if (n.size() != 6) throw Fault{where + ": Points are three (x, y)"};
  return CodePoints{n[0], n[1], n[2], n[3], n[4], n[5]};
}

// The copy has no bound of its own; ArrayEntries has made sure of exactly CodeCount entries.
CodeTable AsTable(const std::vector<std::uint8_t>& entries) {
  CodeTable table{};
  std::copy(entries.begin(), entries.end(), table.begin());
  return table;
}

TableDocument ReadCHeader(std::string_view text, NearestIn nearest) {
  const SplitHeader split = SplitComments(text);
  const std::string whole(text);
  std::optional<std::uint8_t> floor;
  if (const std::optional<std::string> value = CommentAfter(split.Comments, "Floor:"))
    floor = EntryByte(Trimmed(*value), LineAt(LineOf(text, whole.find("Floor:"))), "floor");
  // Worked out even when there are no points, where LineOf cuts the failed search to the end;
  // Finished uses it only with points.
  const std::string pointsWhere = LineAt(LineOf(text, whole.find("Points:")));
  const std::optional<CodePoints> points = HeaderPoints(split.Comments, whole);
  // A C header must hold both arrays, so its tables are never made from levels alone and nearest
  // has no effect on them.
  const CodeTable switchPoints = AsTable(ArrayEntries(split.Code, "SwitchPoints", CodeCount));
  const CodeTable codeValues = AsTable(ArrayEntries(split.Code, "CodeValues", CodeCount));
  TableDocument document = Finished(points, switchPoints, codeValues, floor, nearest, pointsWhere, {});
  // The lookup array may be left out. Where it stands, its 256 entries must be what the switching
  // points and floor give, so that firmware and this program round alike.
  if (FindArray(split.Code, "CodeOfValue") != std::string::npos) {
    const std::vector<std::uint8_t> codes = ArrayEntries(split.Code, "CodeOfValue", 256);
    const std::array<std::uint8_t, 256> expected = CodesOfValues(document.Tables);
    if (!std::equal(codes.begin(), codes.end(), expected.begin()))
      throw Fault{LineAt(LineOf(split.Code, FindArray(split.Code, "CodeOfValue"))) +
                  ": CodeOfValue is not the codes of these switching points and floor"};
  }
  return document;
}

}  // namespace

TableDocument ReadTables(const std::string& name, std::string_view bytes, NearestIn nearest) {
  try {
    // The size is tested before anything is searched or parsed.
    if (bytes.size() > MaxTablesFileBytes) throw Fault{"over 1 MiB, too large to be a tables file"};
    // Trimmed only to find the first character; the readers get the bytes as they came, so that
    // blank lines at the top still count.
    const std::string_view text = Trimmed(bytes);
    if (text.starts_with('{')) return ReadJson(bytes, nearest);
    if (Trimmed(bytes.substr(0, bytes.find('\n'))) == CsvHeader) return ReadCsv(bytes, nearest);
    // Searched with the comments blanked out, so that a mere mention of an array in a comment does
    // not make the file a C header. One of the two names is enough here, and ReadCHeader then says
    // which array is missing.
    if (FindArray(SplitComments(bytes).Code, "SwitchPoints") != std::string::npos ||
        FindArray(SplitComments(bytes).Code, "CodeValues") != std::string::npos)
      return ReadCHeader(bytes, nearest);
    throw Fault{"not a tables file (JSON, CSV or C header)"};
  } catch (const Fault& fault) {
    throw ETablesFile(name, fault.Detail);
  }
}

TableDocument ReadTables(const std::string& name, std::istream& in, NearestIn nearest) {
  // Room for one byte over the limit lets the size test see that a file is too large without
  // reading the rest of it.
  std::string bytes(MaxTablesFileBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Only bad() counts as a failure: a file shorter than the buffer sets the end and fail bits in
  // the normal course, and gcount tells how much was read.
  if (in.bad()) throw ETablesFile(name, "it cannot be read");
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return ReadTables(name, bytes, nearest);
}
