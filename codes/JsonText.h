// JSON as curvequant writes it. A document is built as a value (members in
// the order they were added) and written by one function: a space after
// each comma and colon, numbers in the fewest digits that read back as the
// same double (JsonNumber), strings as JsonString makes them, so that a
// file name of any bytes gives valid UTF-8. Any JSON reader takes it back.
#pragma once

#include <optional>
#include <string>

// Only declared here: the whole library is a heavy parse, which only the
// files that build or read a value include.
#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;

enum class JsonLayout {
  OneLine,  // the whole value on one line
  // Each member of an object on a line of its own, indented two spaces a
  // level, unless the object holds only numbers, texts and nulls; arrays
  // stay on one line.
  Lines,
};

std::string JsonText(const Json& value, JsonLayout layout = JsonLayout::OneLine);

// A number as JSON writes it: ExactNumber, or "null" for anything not
// finite, which JSON cannot write.
std::string JsonNumber(double value);

// A double as a JSON value: null where it is not finite, which JSON cannot
// write; a missing one is null too.
Json JsonNumberValue(double value);
Json JsonNumberValue(std::optional<double> value);
