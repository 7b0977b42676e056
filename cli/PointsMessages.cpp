#include "PointsMessages.h"

#include <cstdio>

namespace {

std::string Ordinal(std::size_t index) {
  static const char* const words[] = {"1st", "2nd", "3rd", "4th", "5th", "6th"};
  return index < std::size(words) ? words[index] : std::to_string(index + 1) + "th";
}

std::string Point(int number, int x, int y) {
  return "point " + std::to_string(number) + " (" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// Which points make the curve impossible: two (or three) of them share an x.
std::string SharedX(const CodePoints& p, const std::string& words) {
  const int xs[] = {p.X1, p.X2, p.X3}, ys[] = {p.Y1, p.Y2, p.Y3};
  if (xs[0] == xs[1] && xs[1] == xs[2])
    return "all three points share x = " + std::to_string(xs[0]) + " (" + words + ")";
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (xs[i] == xs[j] && ys[i] == ys[j])
        return "point " + std::to_string(i + 1) + " and point " + std::to_string(j + 1) + " are the same point (" +
               std::to_string(xs[i]) + "," + std::to_string(ys[i]) + ") (" + words + ")";
      else if (xs[i] == xs[j])
        return Point(i + 1, xs[i], ys[i]) + " and " + Point(j + 1, xs[j], ys[j]) + " share x = " +
               std::to_string(xs[i]) + " (" + words + ")";
  return words;
}

// The first code at which the curve's value, truncated, is outside 0 to
// 255; or the first level above 255.
std::string OutOfRange(const CodePoints& points, const std::string& words) {
  const CodeCurve curve = FitCurve<Extended>(points);
  for (int i = 1; i < CodeCount; ++i) {
    const Extended value = CurveValue<Extended>(curve, i);
    if (!(value > Extended(-1) && value < Extended(256))) {
      char text[64];
      std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
      return "the curve leaves 0 to 255 at code " + std::to_string(i) + ", where it is " + text + " (" + words + ")";
    }
  }
  const CodeTable switchPoints = MakeSwitchPoints<Extended>(curve);
  for (int i = 0; i + 1 < CodeCount; ++i) {
    const int level = (switchPoints[i] + switchPoints[i + 1] + 3) / 2;
    if (level > 255)
      return "the level of code " + std::to_string(i) + ", (" + std::to_string(switchPoints[i]) + " + " +
             std::to_string(switchPoints[i + 1]) + " + 3) div 2 = " + std::to_string(level) + ", is above 255 (" +
             words + ")";
  }
  return words;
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
  const TableFault fault = TryMakeTables(points, tables);
  try {
    RaiseTableFault(fault);
  } catch (const ERangeError& e) {
    throw EBadNumbers(option, OutOfRange(points, e.message()));
  } catch (const Exception& e) {
    throw EBadNumbers(option, SharedX(points, e.message()));
  }
  return tables;
}
