/*
 * Turns six typed texts into three points, and the points into a curve, its switching points and
 * the output levels, each step reading the result of the one before. The Try forms return a fault
 * as a value and fill their output only on success; the others raise the fault through
 * RaiseTableFault.
 */
#include "CodeTables.h"

#include <cstdint>

#include "Exceptions.h"
#include "Extended.h"
#include "SysUtils.h"

std::uint8_t ReadCoordinate(const std::string& text) {
  const std::int32_t number = StrToInt(text);
  // Checked before the narrowing, which would turn 256 into 0.
  if (number < 0 || number > 255) throw ERangeError();
  return static_cast<std::uint8_t>(number);
}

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

TableFault TableFault::CurveOutside(int code, double value) {
  TableFault fault(OutOfRange);
  fault.Code = static_cast<std::uint8_t>(code);
  fault.Value = value;
  return fault;
}

TableFault TableFault::LevelAbove255(int code, std::uint8_t switchPoint, std::uint8_t next, int level) {
  TableFault fault = CurveOutside(code, level);
  fault.AtLevel = true;
  fault.Between = {switchPoint, next};
  return fault;
}

void RaiseTableFault(TableFault fault) {
  switch (fault.What) {
    case TableFault::None: return;
    case TableFault::ZeroDivide: throw EZeroDivide();
    case TableFault::InvalidOp: throw EInvalidOp();
    case TableFault::OutOfRange: throw ERangeError();
  }
}

TableFault TryMakeCodeValues(const CodeTable& switchPoints, CodeTable& codeValues) {
  CodeTable made{};
  for (int i = 0; i < CodeCount - 1; ++i) {
    // The constant is 3, not 1: switching points 0 and 25 give the level 14.
    const int level = (switchPoints[i] + switchPoints[i + 1] + 3) / 2;
    // Neighbours that add up to 508 still give 255, as 511 / 2 drops the half. From 509 on, as
    // with 254 and 255, the level is 256, which a byte would store as 0.
    if (level > 255) return TableFault::LevelAbove255(i, switchPoints[i], switchPoints[i + 1], level);
    made[i] = static_cast<std::uint8_t>(level);
  }
  // The last code has no next switching point to average with, so its level is fixed.
  made[CodeCount - 1] = 255;
  codeValues = made;
  return TableFault::None;
}

CodeTable MakeCodeValues(const CodeTable& switchPoints) {
  CodeTable codeValues{};
  RaiseTableFault(TryMakeCodeValues(switchPoints, codeValues));
  return codeValues;
}

TableFault TryMakeTables(const CodePoints& points, CodeTables& tables) {
  CodeTables made;
  TableFault fault = TryFitCurve<Extended>(points, made.Curve);
  // Faults compare by kind alone, so the first one skips the remaining steps and is returned with
  // its place intact.
  if (fault == TableFault::None) fault = TryMakeSwitchPoints<Extended>(made.Curve, made.SwitchPoints);
  if (fault == TableFault::None) fault = TryMakeCodeValues(made.SwitchPoints, made.CodeValues);
  // The whole struct is replaced, Floor included: it becomes PointsFloor, even if the caller's
  // tables held LevelsFloor.
  if (fault == TableFault::None) tables = made;
  return fault;
}

CodeTables MakeTables(const CodePoints& points) {
  CodeTables tables;
  tables.Curve = FitCurve<Extended>(points);
  tables.SwitchPoints = MakeSwitchPoints<Extended>(tables.Curve);
  tables.CodeValues = MakeCodeValues(tables.SwitchPoints);
  return tables;
}
