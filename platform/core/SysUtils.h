// Run-time conversions with the exact forms the window accepts and shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text as a signed 32-bit integer: leading spaces, at most one sign, then
// decimal digits or a hexadecimal number introduced by "$", "x", "X", "0x" or
// "0X", and nothing after the digits. Decimal numbers must fit 32 bits signed;
// hexadecimal ones may use all 32 bits and are read as that bit pattern.
// Anything else raises EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

// The decimal text of a number: no leading zeros or spaces.
std::string IntToStr(std::int64_t value);

// The text from the last "." of the name to its end, dot included; empty when
// the name has no dot or a path separator follows the last dot.
std::string ExtractFileExt(std::string_view fileName);

// The text with the letters A to Z made lower case; other bytes unchanged.
std::string LowerCase(std::string_view text);
