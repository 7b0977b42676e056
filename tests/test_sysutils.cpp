/*
 * Pins down how StrToInt and ExtractFileExt read their text, by lists of inputs against exact
 * results or the exact error message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Exceptions.h"
#include "SysUtils.h"

namespace {

// Decimal input has to fit a signed 32-bit integer, while hexadecimal digits fill the 32 bits as
// they stand: $FFFFFFFF is -1 and $80000000 is INT32_MIN.
TEST(StrToInt, AcceptsEveryListedForm) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"0", 0},           {"7", 7},
      {"   7", 7},        {"+5", 5},
      {"-12", -12},       {"$FF", 255},
      {"$ff", 255},       {"xFf", 255},
      {"X10", 16},        {"0x10", 16},
      {"0X10", 16},       {"-$10", -16},
      {" +0x7F", 127},    {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN}, {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},   {"000255", 255},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(StrToInt, RefusesEverythingElseQuotingTheText) {
  for (const char* text : {"", " ", "7 ", "1.5", "abc", "+", "-", "+-1", "--1", "$", "0x", "x",
                           "$1G", "12a", "\t7", "2147483648", "-2147483649", "$100000000",
                           "1e3", "0b1", "$-1", "1_000"}) {
    try {
      // Has to throw: a plain return reaches ADD_FAILURE, which records the text and lets the loop
      // go on to the next.
      StrToInt(text);
      ADD_FAILURE() << '"' << text << "\" was accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.message(), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

// A dot in a folder name does not count: /home/u.v/photo has no extension.
TEST(ExtractFileExt, TakesTheTextFromTheLastDot) {
  EXPECT_EQ(ExtractFileExt("/home/u/photo.bmp.jpg"), ".jpg");
  EXPECT_EQ(ExtractFileExt("photo.JPG"), ".JPG");
  EXPECT_EQ(ExtractFileExt("/home/u.v/photo"), "");
  EXPECT_EQ(ExtractFileExt("photo"), "");
  EXPECT_EQ(ExtractFileExt("photo."), ".");
}

}  // namespace
