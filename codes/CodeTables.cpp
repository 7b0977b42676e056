#include "CodeTables.h"

#include <cstdint>

#include "SysUtils.h"

std::uint8_t X1, Y1, X2, Y2, X3, Y3;
double CurveA, CurveB, CurveC;
CodeTable SwitchPoints;
CodeTable CodeValues;

namespace {

std::uint8_t ReadCoordinate(const std::string& text) {
  const std::int32_t number = StrToInt(text);
  if (number < 0 || number > 255) throw ERangeError();
  return static_cast<std::uint8_t>(number);
}

}  // namespace

CodePoints ReadPoints(const PointTexts& texts) {
  CodePoints points;
  points.X1 = ReadCoordinate(texts[0]);
  points.Y1 = ReadCoordinate(texts[1]);
  points.X2 = ReadCoordinate(texts[2]);
  points.Y2 = ReadCoordinate(texts[3]);
  points.X3 = ReadCoordinate(texts[4]);
  points.Y3 = ReadCoordinate(texts[5]);
  return points;
}

CodeTable MakeCodeValues(const CodeTable& switchPoints) {
  CodeTable codeValues{};
  for (int i = 0; i < CodeCount - 1; ++i) {
    // The constant is 3, not 1: switching points 0 and 25 give the level 14.
    const int level = (switchPoints[i] + switchPoints[i + 1] + 3) / 2;
    if (level > 255) throw ERangeError();
    codeValues[i] = static_cast<std::uint8_t>(level);
  }
  codeValues[CodeCount - 1] = 255;
  return codeValues;
}

void MakeTables(const PointTexts& texts) {
  const CodePoints points = ReadPoints(texts);
  const CodeCurve curve = FitCurve<Extended>(points);
  const CodeTable switchPoints = MakeSwitchPoints<Extended>(curve);
  const CodeTable codeValues = MakeCodeValues(switchPoints);

  X1 = points.X1, Y1 = points.Y1, X2 = points.X2, Y2 = points.Y2, X3 = points.X3, Y3 = points.Y3;
  CurveA = curve.A, CurveB = curve.B, CurveC = curve.C;
  SwitchPoints = switchPoints;
  CodeValues = codeValues;
}
