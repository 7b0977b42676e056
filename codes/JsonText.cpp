/*
 * Turns a JSON value into text by one recursive walk that appends to a single string. Keys,
 * strings and doubles go through the project's own writers, and the library dumps the rest. The
 * layout is decided anew at each object, while the depth is handed down only for the indent.
 */
#include "JsonText.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "FigureWords.h"
#include "Utf8Text.h"

namespace {

// One object or array among the members is enough to break; {} and an object of plain numbers stay
// on one line.
bool Broken(const Json& value, JsonLayout layout) {
  return layout == JsonLayout::Lines && value.is_object() &&
         std::any_of(value.begin(), value.end(), [](const Json& member) { return member.is_structured(); });
}

void Write(const Json& value, JsonLayout layout, int depth, std::string& text) {
  switch (value.type()) {
    case Json::value_t::object: {
      const bool broken = Broken(value, layout);
      const std::string inner = broken ? "\n" + std::string(2 * (depth + 1), ' ') : "";
      text += '{';
      const char* separator = "";
      for (const auto& [key, member] : value.items()) {
        text += separator + inner + JsonString(key) + ": ";
        Write(member, layout, depth + 1, text);
        separator = broken ? "," : ", ";
      }
      // The closing brace goes back to the object's own depth: at depth 1 the members stand at 4
      // spaces, the brace at 2.
      if (broken) text += "\n" + std::string(2 * depth, ' ');
      text += '}';
      return;
    }
    case Json::value_t::array: {
      text += '[';
      const char* separator = "";
      for (const Json& element : value) {
        text += separator;
        // Passing OneLine keeps objects inside an array unbroken too, at any depth.
        Write(element, JsonLayout::OneLine, depth + 1, text);
        separator = ", ";
      }
      text += ']';
      return;
    }
    case Json::value_t::string: text += JsonString(value.get_ref<const std::string&>()); return;
    case Json::value_t::number_float: text += JsonNumber(value.get<double>()); return;
    default: text += value.dump(); return;  // whole numbers, true, false, null
  }
}

}  // namespace

std::string JsonText(const Json& value, JsonLayout layout) {
  std::string text;
  Write(value, layout, 0, text);
  return text;
}

std::string JsonNumber(double value) { return std::isfinite(value) ? ExactNumber(value) : "null"; }

Json JsonNumberValue(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json JsonNumberValue(std::optional<double> value) { return value ? JsonNumberValue(*value) : Json(nullptr); }
