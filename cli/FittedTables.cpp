#include "FittedTables.h"


namespace {

std::string WithTextRecord(const std::string& text, const TableConstraints& constraints) {
  const std::size_t second = text.find('\n') + 1;
  return text.substr(0, second) + "under   " + ConstraintsText(constraints) + "\n" + text.substr(second);
}

std::string WithJsonRecord(const std::string& text, const TableConstraints& constraints) {
  const Json record = {{"black", constraints.Black},
                       {"white", constraints.White},
                       {"rising", constraints.Rising},
                       {"floor", constraints.Floor}};
  const Json written = Json::parse(text);
  Json recorded;
  for (const auto& [key, value] : written.items()) {
    if (key == "figures") recorded["constraints"] = record;
    recorded[key] = value;
  }
  return JsonText(recorded, JsonLayout::Lines) + "\n";
}

}  // namespace

std::string ConstraintsText(const TableConstraints& constraints) {
  std::string text;
  for (const auto& [on, name] : {std::pair{constraints.Black, "black"}, std::pair{constraints.White, "white"},
                                 std::pair{constraints.Rising, "rising"}})
    if (on) text += std::string(name) + ", ";
  return text + "floor " + std::to_string(constraints.Floor);
}

std::string FittedTablesText(const TableDocument& document, TableFormat format, const std::string& prefix,
                             const TableConstraints& constraints) {
  const std::string text = FormatTables(document, format, prefix);
  if (constraints == TableConstraints{}) return text;
  switch (format) {
    case TableFormat::Text: return WithTextRecord(text, constraints);
    case TableFormat::Json: return WithJsonRecord(text, constraints);
    case TableFormat::CHeader: return "/* Fitted under " + ConstraintsText(constraints) + ". */\n" + text;
    case TableFormat::Csv: return text;
  }
  return text;
}
