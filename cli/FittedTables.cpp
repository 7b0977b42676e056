/*
 * Adds to fitted tables a record of the constraints and the greying behind them. RecordsOf puts
 * each fact into its wordings for text, C header and JSON at once, and a helper for each of these
 * formats places them. FittedTablesText picks the helper, and gives FormatTables' text unchanged
 * when there is nothing to record. FittedTablesJson builds the same document as its JSON branch
 * but returns it as a value.
 */
#include "FittedTables.h"

#include <vector>
#include <nlohmann/json.hpp>

#include "Arguments.h"
#include "JsonText.h"
#include "Report.h"

namespace {

// One thing recorded of how the tables were fitted: its line in the text,
// its comment in a C header and its key in JSON.
struct Record {
  std::string Line, Comment;
  std::string Key;
  Json Value;
};

// Constraints equal to a default TableConstraints leave no record, so an empty result means that
// the output needs no change.
std::vector<Record> RecordsOf(const TableConstraints& constraints, std::optional<Greying> grey) {
  std::vector<Record> records;
  if (constraints != TableConstraints{}) {
    const std::string text = ConstraintsText(constraints);
    records.push_back({"under   " + text, "Fitted under " + text + ".", "constraints",
                       {{"black", constraints.Black},
                        {"white", constraints.White},
                        {"rising", constraints.Rising},
                        {"floor", constraints.Floor}}});
  }
  if (grey)
    records.push_back({"grey    " + GreyingWords(*grey),
                       "Fitted to the pictures made grey by " + GreyingWords(*grey) + ".", "grey",
                       GreyingName(*grey)});
  return records;
}

std::string WithTextRecords(const std::string& text, const std::vector<Record>& records) {
  // For "a\nb" this is 2, the start of the second line. Without a line break find gives npos,
  // which wraps to 0 when 1 is added, and the records come first.
  const std::size_t second = text.find('\n') + 1;
  std::string lines;
  for (const Record& record : records) lines += record.Line + "\n";
  return text.substr(0, second) + lines + text.substr(second);
}

// The records go before "figures", in their order.
Json WithJsonRecords(const Json& written, const std::vector<Record>& records) {
  // Built anew because the records go in before a key that is already there; a document without
  // "figures" gets none of them.
  Json recorded;
  for (const auto& [key, value] : written.items()) {
    if (key == "figures")
      for (const Record& record : records) recorded[record.Key] = record.Value;
    recorded[key] = value;
  }
  return recorded;
}

std::string WithComments(const std::string& text, const std::vector<Record>& records) {
  std::string comments;
  for (const Record& record : records) comments += "/* " + record.Comment + " */\n";
  return comments + text;
}

}  // namespace

std::string ConstraintsText(const TableConstraints& constraints) {
  std::string text;
  for (const auto& [on, name] : {std::pair{constraints.Black, "black"}, std::pair{constraints.White, "white"},
                                 std::pair{constraints.Rising, "rising"}})
    if (on) text += std::string(name) + ", ";
  // Each name brings its own comma, and the floor closes the list: black and rising with floor 8
  // give "black, rising, floor 8".
  return text + "floor " + std::to_string(constraints.Floor);
}

std::string FittedTablesText(const TableDocument& document, TableFormat format, const std::string& prefix,
                             const TableConstraints& constraints, std::optional<Greying> grey) {
  const std::string text = FormatTables(document, format, prefix);
  const std::vector<Record> records = RecordsOf(constraints, grey);
  if (records.empty()) return text;
  switch (format) {
    case TableFormat::Text: return WithTextRecords(text, records);
    case TableFormat::Json: return JsonText(WithJsonRecords(TablesJson(document), records), JsonLayout::Lines) + "\n";
    case TableFormat::CHeader: return WithComments(text, records);
    case TableFormat::Csv: return text;
  }
  return text;
}

Json FittedTablesJson(const TableDocument& document, const TableConstraints& constraints, std::optional<Greying> grey) {
  return WithJsonRecords(TablesJson(document), RecordsOf(constraints, grey));
}
