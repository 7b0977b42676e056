#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>

#include "JsonText.h"

namespace {

// Whatever the writer makes of a value, a JSON reader takes back as that
// value, in either layout.
TEST(JsonText, ReadsBackAsTheSameValueInEitherLayout) {
  const Json values[] = {
      Json{{"name", "plain"}, {"pixels", 4096u}, {"mse", 0.1 + 0.2}, {"psnr", nullptr}},
      Json{{"files", Json::array()}, {"errors", Json::array({Json{{"file", "a\"b\\c\n"}, {"message", "x"}}})},
           {"total", nullptr}},
      Json{{"x", Json::array({0, 10, 15})}, {"tiny", 1e-300}, {"huge", std::ldexp(1.0, 1000)}, {"negative", -0.6},
           {"nested", Json{{"deep", Json{{"deeper", Json::array({Json{{"a", 1}}, true, false})}}}}}},
  };
  for (const Json& value : values)
    for (JsonLayout layout : {JsonLayout::OneLine, JsonLayout::Lines}) {
      const std::string text = JsonText(value, layout);
      SCOPED_TRACE(text);
      EXPECT_EQ(Json::parse(text), value);
    }
}

// Objects of plain values and every array stay on one line; an object
// that holds more is spread out, its members indented by their depth.
TEST(JsonText, LinesSpreadOnlyObjectsThatHoldObjectsOrArrays) {
  const Json value = {{"flat", Json{{"a", 1}, {"b", nullptr}}},
                      {"list", Json::array({Json{{"x", 0}}})},
                      {"outer", Json{{"inner", Json{{"c", "d"}}}}}};
  EXPECT_EQ(JsonText(value, JsonLayout::Lines),
            "{\n"
            "  \"flat\": {\"a\": 1, \"b\": null},\n"
            "  \"list\": [{\"x\": 0}],\n"
            "  \"outer\": {\n"
            "    \"inner\": {\"c\": \"d\"}\n"
            "  }\n"
            "}");
  EXPECT_EQ(JsonText(value), "{\"flat\": {\"a\": 1, \"b\": null}, \"list\": [{\"x\": 0}], "
                             "\"outer\": {\"inner\": {\"c\": \"d\"}}}");
}

// Names are bytes: each that starts no character becomes U+FFFD, so the
// document stays valid UTF-8; numbers JSON cannot hold are null.
TEST(JsonText, InvalidBytesBecomeReplacementsAndNonFiniteNumbersNull) {
  EXPECT_EQ(JsonText(Json{{"file", std::string("bad\xFF\xC3(.bmp")}}),
            "{\"file\": \"bad\xEF\xBF\xBD\xEF\xBF\xBD(.bmp\"}");
  const double infinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(JsonText(Json::array({JsonNumberValue(infinity), JsonNumberValue(std::nan("")),
                                  JsonNumberValue(std::optional<double>()), JsonNumberValue(2.5)})),
            "[null, null, null, 2.5]");
}

}  // namespace
