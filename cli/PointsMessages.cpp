/*
 * Turns bad numbers and impossible points into EBadNumbers, with a text that says what is wrong
 * and where. ReadNumbers converts the texts in order and stops at the first bad one. MakeTablesOf
 * builds the tables and, on a fault, has SharedX or OutOfRange explain it, with the underlying
 * error's own words in brackets.
 */
#include "PointsMessages.h"

#include <cstdio>

std::string Ordinal(std::size_t index) {
  static const char* const words[] = {"1st", "2nd", "3rd"};
  return index < std::size(words) ? words[index] : std::to_string(index + 1) + "th";
}

namespace {

std::string Point(int number, int x, int y) {
  return "point " + std::to_string(number) + " (" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// Which points make the curve impossible: two (or three) of them share an x.
std::string SharedX(const CodePoints& p, const std::string& words) {
  const int xs[] = {p.X1, p.X2, p.X3}, ys[] = {p.Y1, p.Y2, p.Y3};
  // Tested before the pairs, because the loop below returns at its first match and would name just
  // points 1 and 2.
  if (xs[0] == xs[1] && xs[1] == xs[2])
    return "all three points share x = " + std::to_string(xs[0]) + " (" + words + ")";
  // For (0,0), (10,5), (10,9) the first match is i = 1, j = 2, told as points 2 and 3 sharing x =
  // 10.
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (xs[i] == xs[j] && ys[i] == ys[j])
        return "point " + std::to_string(i + 1) + " and point " + std::to_string(j + 1) + " are the same point (" +
               std::to_string(xs[i]) + "," + std::to_string(ys[i]) + ") (" + words + ")";
      else if (xs[i] == xs[j])
        return Point(i + 1, xs[i], ys[i]) + " and " + Point(j + 1, xs[j], ys[j]) + " share x = " +
               std::to_string(xs[i]) + " (" + words + ")";
  // No two points share an x, so the error's own words stand alone.
  return words;
}

// Where the curve leaves 0 to 255, or which level overflows, as the fault
// found it.
std::string OutOfRange(const TableFault& fault, const std::string& words) {
  const std::string code = std::to_string(fault.Code);
  // The sum is spelled out for a level: 254 and 255 give (254 + 255 + 3) div 2 = 256, one above
  // the largest level.
  if (fault.AtLevel)
    return "the level of code " + code + ", (" + std::to_string(fault.Between[0]) + " + " +
           std::to_string(fault.Between[1]) + " + 3) div 2 = " + std::to_string(static_cast<int>(fault.Value)) +
           ", is above 255 (" + words + ")";
  char value[64];
  std::snprintf(value, sizeof value, "%.2f", fault.Value);
  return "the curve leaves 0 to 255 at code " + code + ", where it is " + value + " (" + words + ")";
}

}  // namespace

std::vector<std::uint8_t> ReadNumbers(const std::string& option, const std::vector<std::string>& texts) {
  std::vector<std::uint8_t> numbers;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    try {
      numbers.push_back(ReadCoordinate(texts[i]));
    } catch (const ERangeError& e) {
      throw EBadNumbers(option, "the " + Ordinal(i) + " number, " + texts[i] + ", is not in 0 to 255 (" +
                                    e.message() + ")");
    } catch (const EConvertError& e) {
      throw EBadNumbers(option, "the " + Ordinal(i) + " number is no whole number (" + e.message() + ")");
    }
  }
  return numbers;
}

CodeTables MakeTablesOf(const std::string& option, const CodePoints& points) {
  CodeTables tables;
  // Kept outside the try because OutOfRange reads the code and value from it; without a fault
  // nothing is raised and the tables are returned.
  const TableFault fault = TryMakeTables(points, tables);
  try {
    RaiseTableFault(fault);
  } catch (const ERangeError& e) {
    throw EBadNumbers(option, OutOfRange(fault, e.message()));
  } catch (const Exception& e) {
    throw EBadNumbers(option, SharedX(points, e.message()));
  }
  return tables;
}
