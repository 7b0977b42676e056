/*
 * Walks byte strings one character at a time and rebuilds them as JSON, as shell words or cut to a
 * number of columns. The walks all go through NextCodePoint, which moves on by at least one byte
 * whatever it finds, so they end on any input and see each invalid byte as a character of its own.
 * ShellEscaped first splits the name into units, then picks the lightest quoting that the units
 * allow. CutInMiddle and DisplayWidth measure with the same WidthOf, so a fit judged by one holds
 * for the other.
 */
#include "Utf8Text.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The code point of the well-formed UTF-8 sequence at `at`, moving past it;
// nullopt and one byte on for anything else (overlong forms, surrogates,
// values past U+10FFFF, a sequence cut short).
std::optional<char32_t> NextCodePoint(const std::string& text, std::size_t& at) {
  // Unsigned, because where char is signed a byte such as 0xC3 would be negative and fail the
  // range tests below.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  // 0xC0 and 0xC1 could only start overlong forms and 0xF5 up only values past U+10FFFF, so they
  // get 0, as a stray continuation byte does.
  const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) {
    ++at;
    return std::nullopt;
  }
  // The shift leaves just the lead's payload bits: C3 A9 gives 0xC3 & 0x1F = 3, then 3 << 6 | 0x29
  // = 0xE9.
  char32_t point = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + static_cast<std::size_t>(i));
    if ((next & 0xC0) != 0x80) {
      // Only the lead is passed, so the byte that broke the sequence is read again as a possible
      // start: E2 41 42 gives one invalid byte, then A and B.
      ++at;
      return std::nullopt;
    }
    point = point << 6 | (next & 0x3F);
  }
  // The smallest value that needs each length, indexed by length (2 to 4 here). E0 80 80 decodes
  // to 0, below 0x800, and is refused as overlong.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    ++at;
    return std::nullopt;
  }
  at += static_cast<std::size_t>(length);
  return point;
}

bool IsIn(char32_t point, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  for (const auto& [first, last] : ranges)
    if (point >= first && point <= last) return true;
  return false;
}

// Each code point is weighed alone: e followed by U+0301 adds up to 1 + 0 columns. Control
// characters fall through to 1.
std::size_t WidthOf(char32_t point) {
  if (IsIn(point, {{0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF},
                   {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}}))
    return 0;
  if (IsIn(point, {{0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
                   {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
                   {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}}))
    return 2;
  return 1;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const std::optional<char32_t> point = NextCodePoint(text, at);
    if (!point) {
      quoted += "\xEF\xBF\xBD";
    } else if (*point == '"' || *point == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(*point);
    } else if (*point < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(*point));
      quoted += escape;
    } else {
      quoted.append(text, start, at - start);
    }
  }
  return quoted + '"';
}

std::size_t DisplayWidth(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> point = NextCodePoint(text, at);
    columns += point ? WidthOf(*point) : 1;
  }
  return columns;
}

namespace {

// One character of a name as shown: its bytes, and whether it must be
// escaped rather than shown.
struct NameUnit {
  // Exactly one byte when Unprintable, since the escape is made from Bytes[0] alone; otherwise a
  // whole UTF-8 sequence.
  std::string Bytes;
  bool Unprintable = false;
};

// The second range is DEL and the C1 controls, which are two bytes in UTF-8: U+0085 ends up as
// \302\205 under either charset.
bool IsControl(char32_t point) { return point < 0x20 || (point >= 0x7F && point <= 0x9F); }

std::vector<NameUnit> NameUnits(const std::string& name, Charset charset) {
  std::vector<NameUnit> units;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t start = at;
    const std::optional<char32_t> point = NextCodePoint(name, at);
    const bool unprintable = !point || IsControl(*point) || (charset == Charset::Ascii && *point >= 0x80);
    // An escaped character is escaped byte by byte.
    for (std::size_t i = start; i < at; ++i)
      if (unprintable) units.push_back({std::string(1, name[i]), true});
    if (!unprintable) units.push_back({name.substr(start, at - start), false});
  }
  return units;
}

// Characters a shell would take for more than themselves; # and ~ only
// where a word starts.
bool NeedsQuotes(const NameUnit& unit, bool first) {
  if (unit.Unprintable) return true;
  if (unit.Bytes.size() != 1) return false;
  const char c = unit.Bytes[0];
  return std::string_view(" !\"$&'()*;<=>?[\\^`|").find(c) != std::string_view::npos ||
         (first && (c == '#' || c == '~'));
}

std::string EscapedByte(char byte) {
  switch (byte) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: {
      char octal[8];
      // Without the step through unsigned char, a negative char would widen to a huge number and
      // print more than three digits.
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(static_cast<unsigned char>(byte)));
      return octal;
    }
  }
}

}  // namespace

std::string ShellEscaped(const std::string& name, Charset charset) {
  // Shown bare, an empty name would vanish from a command line instead of being an empty argument.
  if (name.empty()) return "''";
  const std::vector<NameUnit> units = NameUnits(name, charset);
  bool quoted = false, unprintable = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    quoted = quoted || NeedsQuotes(units[i], i == 0);
    unprintable = unprintable || units[i].Unprintable;
  }
  if (!quoted) return name;
  // The characters searched for keep a meaning inside double quotes, so it's $5 goes the longer
  // way and becomes 'it'\''s $5'.
  if (!unprintable && name.find('\'') != std::string::npos && name.find_first_of("$`\\\"!") == std::string::npos)
    return '"' + name + '"';
  // Opened first, as ls opens it, even where a $'...' follows at once.
  std::string shown = "'";
  bool open = true;  // within single quotes
  for (std::size_t i = 0; i < units.size(); ++i) {
    const NameUnit& unit = units[i];
    const bool quote = unit.Bytes == "'";
    if ((unit.Unprintable || quote) && open) shown += '\'';
    if (unit.Unprintable || quote) open = false;
    if (quote) {
      shown += "\\'";
    } else if (unit.Unprintable) {
      // A run of them in one $'...'.
      shown += "$'";
      for (; i < units.size() && units[i].Unprintable; ++i) shown += EscapedByte(units[i].Bytes[0]);
      // The inner loop stopped at the first unit after the run; stepping back lets the outer ++i
      // land on it.
      --i;
      shown += '\'';
    } else {
      if (!open) shown += '\'';
      open = true;
      shown += unit.Bytes;
    }
  }
  // A name that ends in \' or $'...' has nothing left to close.
  return open ? shown + '\'' : shown;
}

const char* Ellipsis(Charset charset) { return charset == Charset::Utf8 ? "…" : "..."; }

std::string CutInMiddle(const std::string& text, std::size_t columns, Charset charset) {
  if (DisplayWidth(text) <= columns) return text;
  // Each character with its columns, to take from either end.
  std::vector<std::pair<std::size_t, std::size_t>> characters;  // start, columns
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const std::optional<char32_t> point = NextCodePoint(text, at);
    characters.emplace_back(start, point ? WidthOf(*point) : 1);
  }
  const std::size_t ellipsis = DisplayWidth(Ellipsis(charset));
  // Guards the unsigned subtraction, which would wrap to a huge room when the ellipsis alone is
  // wider than the columns.
  const std::size_t room = columns > ellipsis ? columns - ellipsis : 0;
  // The head takes the odd column: abcdefghij in 6 columns leaves room 5, so 3 for the head and 2
  // for the tail, abc…ij.
  std::size_t head = 0, headColumns = 0;
  while (head < characters.size() && headColumns + characters[head].second <= (room + 1) / 2)
    headColumns += characters[head++].second;
  // The tail may use whatever the head left, including a column too narrow for a wide character;
  // stopping at head keeps any character from showing twice.
  std::size_t tail = characters.size(), tailColumns = 0;
  while (tail > head && tailColumns + characters[tail - 1].second <= room - headColumns)
    tailColumns += characters[--tail].second;
  // The text is wider than the room, so the head ends before the last character.
  return text.substr(0, characters[head].first) + Ellipsis(charset) +
         text.substr(tail < characters.size() ? characters[tail].first : text.size());
}
