// The code curve through three typed points, the sixteen code switching
// points, the sixteen output levels, and the code of a channel value.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Exceptions.h"
#include "Extended.h"

inline constexpr int CodeCount = 16;
using CodeTable = std::array<std::uint8_t, CodeCount>;

// The three points, each coordinate 0 to 255: x a code, y a channel value.
struct CodePoints {
  std::uint8_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;
};

// f(x) = A x^2 + B x + C, stored as doubles.
struct CodeCurve {
  double A = 0, B = 0, C = 0;
};

// The state that "make tables" leaves for the chart and the rounding. All
// zero at start: then CodeOf gives 15 for every value and CodeValues[15] is 0.
extern std::uint8_t X1, Y1, X2, Y2, X3, Y3;
extern double CurveA, CurveB, CurveC;
extern CodeTable SwitchPoints;
extern CodeTable CodeValues;

// The six field texts in the order x1, y1, x2, y2, x3, y3 (Edit1 to Edit6).
using PointTexts = std::array<std::string, 6>;

// Each text through StrToInt, in order; EConvertError for a text that is no
// integer, ERangeError for a number outside 0 to 255.
CodePoints ReadPoints(const PointTexts& texts);

// The quadratic through the three points. EZeroDivide when two points share
// an x but not a y, EInvalidOp when all x are equal or two points coincide.
template <class Real>
CodeCurve FitCurve(const CodePoints& points);

// f(i) = ((i*i)*A + i*B) + C, in this order, in the given precision.
template <class Real>
Real CurveValue(const CodeCurve& curve, int i);

// SwitchPoints[i] = f(i) truncated, for the codes 1 to 15; index 0 is 0.
// ERangeError when a truncated value lies outside 0 to 255.
template <class Real>
CodeTable MakeSwitchPoints(const CodeCurve& curve);

// CodeValues[i] = (SwitchPoints[i] + SwitchPoints[i+1] + 3) div 2 for the
// codes 0 to 14, and 255 for code 15. ERangeError for a level above 255.
CodeTable MakeCodeValues(const CodeTable& switchPoints);

// "make tables": reads the points and builds curve and tables in extended
// precision. All or nothing: on any error every variable above keeps its
// previous value.
void MakeTables(const PointTexts& texts);

// The code of a channel value, with four probes of SwitchPoints (never index
// 0): with ascending switching points the highest code whose switching
// point is at most the value.
inline std::uint8_t CodeOf(std::uint8_t value) {
  std::uint8_t code = 0;
  for (std::uint8_t step = 8; step > 0; step /= 2) {
    const auto probe = static_cast<std::uint8_t>(code + step);
    if (value >= SwitchPoints[probe]) code = probe;
  }
  return code;
}

// The arithmetic is written once, generic over the number type, so that
// it can be run in a software model of the format too.
namespace curve_detail {

template <class Real>
Real Divide(const Real& numerator, const Real& denominator) {
  if (denominator == 0) {
    if (numerator == 0) throw EInvalidOp();
    throw EZeroDivide();
  }
  return numerator / denominator;
}

}  // namespace curve_detail

template <class Real>
CodeCurve FitCurve(const CodePoints& p) {
  // The differences are exact in 32-bit integers; the squares reach 65025.
  const std::int32_t x1 = p.X1, x2 = p.X2, x3 = p.X3;
  const std::int32_t dq12 = x1 * x1 - x2 * x2, dx12 = x1 - x2;
  const std::int32_t dq23 = x2 * x2 - x3 * x3, dx23 = x2 - x3;
  const std::int32_t dy12 = p.Y1 - p.Y2, dy23 = p.Y2 - p.Y3;

  const Real numerator = Real(dy12) * Real(dx23) - Real(dy23) * Real(dx12);
  const Real denominator = Real(dq12) * Real(dx23) - Real(dq23) * Real(dx12);

  // Each coefficient is rounded to double before the next one reads it.
  CodeCurve curve;
  curve.A = static_cast<double>(curve_detail::Divide(numerator, denominator));
  curve.B = static_cast<double>((Real(dy12) - Real(curve.A) * Real(dq12)) / Real(dx12));
  curve.C = static_cast<double>((Real(p.Y1) - Real(x1 * x1) * Real(curve.A)) -
                                Real(x1) * Real(curve.B));
  return curve;
}

template <class Real>
Real CurveValue(const CodeCurve& curve, int i) {
  return (Real(i * i) * Real(curve.A) + Real(i) * Real(curve.B)) + Real(curve.C);
}

template <class Real>
CodeTable MakeSwitchPoints(const CodeCurve& curve) {
  CodeTable switchPoints{};
  for (int i = 1; i < CodeCount; ++i) {
    // Truncation toward zero: -0.7 becomes 0 and is no error.
    const auto t = static_cast<std::int64_t>(CurveValue<Real>(curve, i));
    if (t < 0 || t > 255) throw ERangeError();
    switchPoints[i] = static_cast<std::uint8_t>(t);
  }
  switchPoints[0] = 0;
  return switchPoints;
}

