// The code curve through three typed points, the sixteen code switching
// points, the sixteen output levels, and the code of a channel value.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr int CodeCount = 16;
using CodeTable = std::array<std::uint8_t, CodeCount>;

// The three points, each coordinate 0 to 255: x a code, y a channel value.
struct CodePoints {
  std::uint8_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;
  friend bool operator==(const CodePoints&, const CodePoints&) = default;
};

// f(x) = A x^2 + B x + C, stored as doubles.
struct CodeCurve {
  double A = 0, B = 0, C = 0;
  friend bool operator==(const CodeCurve&, const CodeCurve&) = default;
};

// The six field texts in the order x1, y1, x2, y2, x3, y3 (Edit1 to Edit6).
using PointTexts = std::array<std::string, 6>;

// One field's text through StrToInt; EConvertError for a text that is no
// integer, ERangeError for a number outside 0 to 255.
std::uint8_t ReadCoordinate(const std::string& text);

// Each text through StrToInt, in order; EConvertError for a text that is no
// integer, ERangeError for a number outside 0 to 255.
CodePoints ReadPoints(const PointTexts& texts);

// Why a curve gives no tables, and where. The table steps report it as a
// value, for callers that meet millions of unusable curves (the best-curve
// search); the throwing forms below raise the matching error. A message
// that says where the tables failed reads it from here.
struct TableFault {
  enum class Kind : std::uint8_t { None, ZeroDivide, InvalidOp, OutOfRange };
  // Named as the members of a plain enum, which the fault once was.
  static constexpr Kind None = Kind::None, ZeroDivide = Kind::ZeroDivide, InvalidOp = Kind::InvalidOp,
                        OutOfRange = Kind::OutOfRange;

  Kind What = None;
  // Where an OutOfRange fault lies: the code whose curve value (Value)
  // lies outside -1 to 256, or, AtLevel, the code whose level (Value)
  // rose above 255 from its switching point and the next (Between).
  bool AtLevel = false;
  std::uint8_t Code = 0;
  std::array<std::uint8_t, 2> Between{};
  double Value = 0;

  TableFault(Kind what = None) : What(what) {}  // NOLINT: a kind is a fault with no place
  static TableFault CurveOutside(int code, double value);
  static TableFault LevelAbove255(int code, std::uint8_t switchPoint, std::uint8_t next, int level);

  // Faults are told apart by kind; where one lies is detail for its message.
  friend bool operator==(const TableFault& a, const TableFault& b) { return a.What == b.What; }
};

// Raises EZeroDivide, EInvalidOp or ERangeError for a fault; nothing for None.
void RaiseTableFault(TableFault fault);

// The quadratic through the three points. ZeroDivide when two points share
// an x but not a y, InvalidOp when all x are equal or two points coincide.
template <class Real>
TableFault TryFitCurve(const CodePoints& points, CodeCurve& curve);

// f(i) = ((i*i)*A + i*B) + C, in this order, in the given precision.
template <class Real>
Real CurveValue(const CodeCurve& curve, int i);

// SwitchPoints[i] = f(i) truncated, for the codes 1 to 15; index 0 is 0.
// OutOfRange when a truncated value lies outside 0 to 255.
template <class Real>
TableFault TryMakeSwitchPoints(const CodeCurve& curve, CodeTable& switchPoints);

// CodeValues[i] = (SwitchPoints[i] + SwitchPoints[i+1] + 3) div 2 for the
// codes 0 to 14, and 255 for code 15. OutOfRange for a level above 255.
TableFault TryMakeCodeValues(const CodeTable& switchPoints, CodeTable& codeValues);

// The throwing forms of the three steps.
template <class Real>
CodeCurve FitCurve(const CodePoints& points) {
  CodeCurve curve;
  RaiseTableFault(TryFitCurve<Real>(points, curve));
  return curve;
}

template <class Real>
CodeTable MakeSwitchPoints(const CodeCurve& curve) {
  CodeTable switchPoints{};
  RaiseTableFault(TryMakeSwitchPoints<Real>(curve, switchPoints));
  return switchPoints;
}

CodeTable MakeCodeValues(const CodeTable& switchPoints);

// The floor of the smart rounding's lookup: a value below it is looked up
// as the floor. Tables made from points raise every value to at least 8;
// tables made from a panel's levels raise none, so that a black level
// below 8 can be reached.
inline constexpr std::uint8_t PointsFloor = 8;
inline constexpr std::uint8_t LevelsFloor = 0;

// A curve and the two tables it gives, with the floor of their lookup. All
// zero before any curve: then CodeOf gives 15 for every value and
// CodeValues[15] is 0.
struct CodeTables {
  CodeCurve Curve;
  CodeTable SwitchPoints{};
  CodeTable CodeValues{};
  std::uint8_t Floor = PointsFloor;
  friend bool operator==(const CodeTables&, const CodeTables&) = default;
};

// The three steps of "make tables" in extended precision: the tables through
// the points, or the first fault met, leaving `tables` as it was.
TableFault TryMakeTables(const CodePoints& points, CodeTables& tables);

// The same steps in their throwing forms (FitCurve, MakeSwitchPoints,
// MakeCodeValues): EZeroDivide, EInvalidOp or ERangeError for a fault.
CodeTables MakeTables(const CodePoints& points);

// The code of a channel value, with four probes of the switching points
// (never index 0): with ascending switching points the highest code whose
// switching point is at most the value.
inline std::uint8_t CodeOf(const CodeTable& switchPoints, std::uint8_t value) {
  std::uint8_t code = 0;
  for (std::uint8_t step = 8; step > 0; step /= 2) {
    const auto probe = static_cast<std::uint8_t>(code + step);
    if (value >= switchPoints[probe]) code = probe;
  }
  return code;
}

// The arithmetic is written once, generic over the number type, so that
// it can be run in a software model of the format too.
template <class Real>
TableFault TryFitCurve(const CodePoints& p, CodeCurve& curve) {
  // The differences are exact in 32-bit integers; the squares reach 65025.
  const std::int32_t x1 = p.X1, x2 = p.X2, x3 = p.X3;
  const std::int32_t dq12 = x1 * x1 - x2 * x2, dx12 = x1 - x2;
  const std::int32_t dq23 = x2 * x2 - x3 * x3, dx23 = x2 - x3;
  const std::int32_t dy12 = p.Y1 - p.Y2, dy23 = p.Y2 - p.Y3;

  const Real numerator = Real(dy12) * Real(dx23) - Real(dy23) * Real(dx12);
  const Real denominator = Real(dq12) * Real(dx23) - Real(dq23) * Real(dx12);
  if (denominator == 0) return numerator == 0 ? TableFault::InvalidOp : TableFault::ZeroDivide;

  // Each coefficient is rounded to double before the next one reads it.
  curve.A = static_cast<double>(numerator / denominator);
  curve.B = static_cast<double>((Real(dy12) - Real(curve.A) * Real(dq12)) / Real(dx12));
  curve.C = static_cast<double>((Real(p.Y1) - Real(x1 * x1) * Real(curve.A)) -
                                Real(x1) * Real(curve.B));
  return TableFault::None;
}

template <class Real>
Real CurveValue(const CodeCurve& curve, int i) {
  return (Real(i * i) * Real(curve.A) + Real(i) * Real(curve.B)) + Real(curve.C);
}

template <class Real>
TableFault TryMakeSwitchPoints(const CodeCurve& curve, CodeTable& switchPoints) {
  CodeTable made{};
  for (int i = 1; i < CodeCount; ++i) {
    // Truncation toward zero: -0.7 becomes 0 and is no error. A value past
    // the 64-bit range (or NaN) must not reach the conversion.
    const Real value = CurveValue<Real>(curve, i);
    if (!(value > Real(-1) && value < Real(256))) return TableFault::CurveOutside(i, static_cast<double>(value));
    made[i] = static_cast<std::uint8_t>(static_cast<std::int64_t>(value));
  }
  switchPoints = made;
  return TableFault::None;
}
