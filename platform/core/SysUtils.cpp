/*
 * Strict number parsing and small byte-wise string helpers. StrToInt passes each character after
 * the sign and prefix through HexDigit and leaves through NotAnInteger at the first thing it can't
 * accept, so no partly read number gets out.
 */
#include "SysUtils.h"

#include "Exceptions.h"

namespace {

[[noreturn]] void NotAnInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) NotAnInteger(text);

  bool negative = false;
  if (text[at] == '+' || text[at] == '-') {
    negative = text[at] == '-';
    ++at;
  }

  std::string_view rest = text.substr(at);
  bool hex = false;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    hex = true;
    rest.remove_prefix(2);
  } else if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
    hex = true;
    rest.remove_prefix(1);
  }
  // A lone "-", "$" or "0x" ends here; the loop below would run zero times and return 0 for it.
  if (rest.empty()) NotAnInteger(text);

  // Hex numbers may fill all 32 bits; decimal ones stop one past the largest
  // positive value so that -2147483648 still fits.
  const std::uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
  const int base = hex ? 16 : 10;
  std::uint64_t magnitude = 0;
  for (char c : rest) {
    const int digit = HexDigit(c);
    // The base check refuses letters in decimal text; a second sign, as in "+-5", gives -1 and
    // fails too.
    if (digit < 0 || digit >= base) NotAnInteger(text);
    magnitude = magnitude * base + static_cast<unsigned>(digit);
    // Checked after each digit, so the next multiplication starts from at most 32 bits and can't
    // wrap the 64-bit magnitude.
    if (magnitude > limit) NotAnInteger(text);
  }

  const auto pattern = static_cast<std::uint32_t>(magnitude);
  // Unsigned negation wraps without overflow: "-2147483648" keeps the pattern 0x80000000, and
  // "-$FFFFFFFF" gives 1.
  const std::uint32_t value = negative ? 0u - pattern : pattern;
  return static_cast<std::int32_t>(value);
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string ExtractFileExt(std::string_view fileName) {
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  // In "dir.d/file" the last dot belongs to the folder, so there is no extension.
  if (fileName.find_first_of("/\\:", dot) != std::string_view::npos) return {};
  return std::string(fileName.substr(dot));
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}
