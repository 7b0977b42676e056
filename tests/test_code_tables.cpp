/*
 * Checks the arithmetic that turns three points into sixteen switching points and levels, and the
 * rounding of single values that rests on it. Texts become points through ReadPoints, FitCurve
 * lays a parabola through them, MakeSwitchPoints truncates its values, and MakeCodeValues derives
 * the levels; CodeOf then looks a value up among the switching points. The curve tests run once on
 * long double and once on SoftExtended against the same expectations. MakeTables and TryMakeTables
 * meet the same bad points, one answering with an exception and the other with a returned fault.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "CodeTables.h"
#include "Exceptions.h"
#include "Extended.h"
#include "SoftExtended.h"
#include "ValueRounding.h"

namespace {

// Whole numbers as field texts, so that the examples pass through ReadPoints too; texts that are
// no numbers are spelled out where they are needed.
PointTexts Texts(int x1, int y1, int x2, int y2, int x3, int y3) {
  return {std::to_string(x1), std::to_string(y1), std::to_string(x2),
          std::to_string(y2), std::to_string(x3), std::to_string(y3)};
}

CodePoints Points(const PointTexts& texts) { return ReadPoints(texts); }

// One set of points with all that follows from it. A switching point is the curve's value cut to
// an integer: 25.8 - 0.6 = 25.2 gives 25. A level is the midpoint of its switching point and the
// next, plus 1, halves up: (0 + 25) / 2 + 1 = 13.5 gives 14. The last code has no next point, and
// its level is 255.
struct WorkedExample {
  const char* name;
  PointTexts texts;
  CodeTable switchPoints;
  CodeTable codeValues;
  double a, b, c;  // the exact coefficients; the stored ones are the nearest doubles
};

// Other tests pick rows by index, [0] for the default points and [2] for the curve that rises and
// falls, so new rows belong at the end. In AllAt254 the switching point of code 0 is 0 although
// the curve is 254 there, which makes its level (0 + 254) / 2 + 1 = 128.
const WorkedExample kExamples[] = {
    {"DefaultPoints", Texts(0, 0, 10, 198, 15, 252),
     {0, 25, 49, 72, 93, 114, 133, 151, 168, 183, 198, 211, 223, 234, 243, 252},
     {14, 38, 62, 84, 105, 125, 143, 161, 177, 192, 206, 218, 230, 240, 249, 255},
     -0.6, 25.8, 0},
    // 251, not 252, at code 15: only extended precision lands below 252.
    {"FlatStart", Texts(0, 0, 1, 0, 15, 252),
     {0, 0, 2, 7, 14, 23, 35, 50, 67, 86, 107, 131, 158, 187, 218, 251},
     {1, 2, 6, 12, 20, 30, 44, 60, 78, 98, 120, 146, 174, 204, 236, 255},
     1.2, -1.2, 0},
    {"RiseAndFall", Texts(0, 0, 5, 200, 15, 100),
     {0, 53, 99, 139, 173, 199, 219, 233, 239, 239, 233, 219, 199, 173, 139, 99},
     {28, 77, 120, 157, 187, 210, 227, 237, 240, 237, 227, 210, 187, 157, 120, 255},
     -10.0 / 3, 170.0 / 3, 0},
    {"AllAt254", Texts(0, 254, 5, 254, 15, 254),
     {0, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254},
     {128, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
     0, 0, 254},
    {"FarThirdPoint", Texts(0, 0, 10, 100, 200, 0),
     {0, 10, 20, 31, 41, 51, 61, 71, 80, 90, 100, 109, 118, 127, 137, 146},
     {6, 16, 27, 37, 47, 57, 67, 77, 86, 96, 106, 115, 124, 133, 143, 255},
     -1.0 / 19, 200.0 / 19, 0},
};

// Each test of this suite is built twice, once for each type in Precisions. Both are held to the
// same exact numbers, so a difference between the two arithmetics shows up as a failure of one of
// them.
template <class Real>
class CodeTablesIn : public ::testing::Test {};
using Precisions = ::testing::Types<long double, SoftExtended>;
TYPED_TEST_SUITE(CodeTablesIn, Precisions);

TYPED_TEST(CodeTablesIn, WorkedExamplesGiveTheirTables) {
  for (const WorkedExample& example : kExamples) {
    SCOPED_TRACE(example.name);
    const CodeCurve curve = FitCurve<TypeParam>(Points(example.texts));
    // Compared exactly, not within a tolerance: a last-bit change in a coefficient can push a
    // whole curve value across an integer, and truncation then moves the switching point by one.
    EXPECT_EQ(curve.A, example.a);
    EXPECT_EQ(curve.B, example.b);
    EXPECT_EQ(curve.C, example.c);
    const CodeTable switchPoints = MakeSwitchPoints<TypeParam>(curve);
    EXPECT_EQ(switchPoints, example.switchPoints);
    EXPECT_EQ(MakeCodeValues(switchPoints), example.codeValues);
  }
}

TYPED_TEST(CodeTablesIn, WholeCurveValuesLandOnEitherSideAsTheOrderOfOperationsDecides) {
  // The curve through (0,0), (1,0), (15,252) is 1.2x^2 - 1.2x; its stored A
  // lies below 1.2 and B is exactly -A.
  const CodeCurve flat = FitCurve<TypeParam>(Points(Texts(0, 0, 1, 0, 15, 252)));
  EXPECT_LT(flat.A, 1.2L);
  EXPECT_EQ(flat.B, -flat.A);
  EXPECT_EQ(CurveValue<TypeParam>(flat, 1), 0);
  // At these codes x(x - 1) is a multiple of 5, so the exact curve value is whole: 24, 36, 108,
  // 132 and 252. With A slightly below 1.2 the computed value falls just short, and the FlatStart
  // row has 23, 35, 107, 131 and 251.
  for (int code : {5, 6, 10, 11, 15}) {
    const TypeParam value = CurveValue<TypeParam>(flat, code);
    EXPECT_LT(value, std::round(static_cast<double>(value))) << "code " << code;
  }
  // A value between -1 and 0 truncates to 0 without error.
  const CodeTable nearZero =
      MakeSwitchPoints<TypeParam>(FitCurve<TypeParam>(Points(Texts(0, 0, 2, 0, 15, 97))));
  EXPECT_EQ(nearZero[1], 0);
  EXPECT_EQ(nearZero[2], 0);
}

// Guards against computing the curve in plain double: there the value at code 15 rounds up to 252
// itself, while the wider type keeps it just below and truncation gives 251.
TEST(CodeTables, DoublePrecisionAloneWouldGiveAnotherTable) {
  const CodeCurve curve = FitCurve<double>(Points(Texts(0, 0, 1, 0, 15, 252)));
  EXPECT_EQ(MakeSwitchPoints<double>(curve)[15], 252);
  EXPECT_EQ(MakeSwitchPoints<Extended>(curve)[15], 251);
}

// The expected code comes from a plain scan for the highest code whose switching point is at most
// the value. That scan agrees with the lookup only while the switching points ascend.
TEST(CodeOf, FindsTheCodeOfEveryValueWithAscendingSwitchPoints) {
  CodeTable points = kExamples[0].switchPoints;
  for (int value = 0; value <= 255; ++value) {
    int expected = 0;
    for (int code = 1; code < CodeCount; ++code)
      if (points[code] <= value) expected = code;
    EXPECT_EQ(CodeOf(points, static_cast<std::uint8_t>(value)), expected) << "value " << value;
  }
  // Index 0 is never probed.
  points[0] = 200;
  EXPECT_EQ(CodeOf(points, 0), 0);
  EXPECT_EQ(CodeOf(points, 24), 0);
  EXPECT_EQ(CodeOf(points, 25), 1);
}

// The expected codes are those of a halving search starting at code 8. For 99 it meets 239, 173,
// 99 and 139 at codes 8, 4, 2 and 3 and ends at 2, though the point of code 15 is 99 as well. For
// 239 each probe succeeds, at 8, 12, 14 and 15.
TEST(CodeOf, FollowsTheFourProbesWhenSwitchPointsRiseAndFall) {
  const CodeTable& points = kExamples[2].switchPoints;
  EXPECT_EQ(CodeOf(points, 99), 2);
  EXPECT_EQ(CodeOf(points, 200), 5);
  EXPECT_EQ(CodeOf(points, 238), 7);
  for (int value = 239; value <= 255; ++value)
    EXPECT_EQ(CodeOf(points, static_cast<std::uint8_t>(value)), 15) << "value " << value;
}

// A switching point of 0 is at most any value, so each probe moves up and the search ends at the
// last code.
TEST(CodeOf, GivesFifteenForEveryValueWhileTheTablesAreZero) {
  for (int value = 0; value <= 255; ++value) EXPECT_EQ(CodeOf({}, static_cast<std::uint8_t>(value)), 15);
}

// Every way the points can fail: the throwing form raises the error whose
// message the window shows; the quiet form reports the fault and leaves the
// tables it was given as they were.
struct Failure {
  const char* name;
  PointTexts texts;
  std::function<void(const PointTexts&)> expectThrow;
  std::string message;
  TableFault fault;  // what the quiet form reports for texts that are numbers
};

// EXPECT_THROW needs its exception type at compile time. Wrapping it in a function lets rows that
// expect different types share one array.
template <class E>
std::function<void(const PointTexts&)> Throws() {
  return [](const PointTexts& texts) { EXPECT_THROW(MakeTables(ReadPoints(texts)), E); };
}

TEST(MakeTables, EachFailureRaisesItsErrorAndTheQuietFormChangesNothing) {
  const PointTexts badY2 = {"0", "0", "10", "abc", "15", "252"};
  // SharedX divides a nonzero difference by zero, while SamePointTwice has zero over zero, hence
  // the two different floating point errors. Rows with TableFault::None fail in ReadPoints
  // already, before the quiet form could be given any points.
  const Failure failures[] = {
      {"NotANumber", badY2, Throws<EConvertError>(), "'abc' is not a valid integer value", TableFault::None},
      {"Empty", {"", "0", "10", "198", "15", "252"}, Throws<EConvertError>(),
       "'' is not a valid integer value", TableFault::None},
      {"TrailingBlank", {"7 ", "0", "10", "198", "15", "252"}, Throws<EConvertError>(),
       "'7 ' is not a valid integer value", TableFault::None},
      {"Fraction", {"1.5", "0", "10", "198", "15", "252"}, Throws<EConvertError>(),
       "'1.5' is not a valid integer value", TableFault::None},
      {"Above255", {"0", "256", "10", "198", "15", "252"}, Throws<ERangeError>(), "Range check error", TableFault::None},
      {"Negative", {"0", "0", "-1", "198", "15", "252"}, Throws<ERangeError>(), "Range check error", TableFault::None},
      {"SharedX", Texts(5, 10, 5, 20, 15, 252), Throws<EZeroDivide>(),
       "Floating point division by zero", TableFault::ZeroDivide},
      {"SamePointTwice", Texts(5, 10, 5, 10, 15, 252), Throws<EInvalidOp>(),
       "Invalid floating point operation", TableFault::InvalidOp},
      {"OneX", Texts(3, 1, 3, 2, 3, 3), Throws<EInvalidOp>(), "Invalid floating point operation", TableFault::InvalidOp},
      {"CurveBelowZero", Texts(0, 0, 8, 0, 15, 100), Throws<ERangeError>(), "Range check error", TableFault::OutOfRange},
      {"LevelAbove255", Texts(0, 255, 5, 255, 15, 255), Throws<ERangeError>(), "Range check error", TableFault::OutOfRange},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    failure.expectThrow(failure.texts);
    // A second run, because EXPECT_THROW swallows the exception and its message with it.
    try {
      MakeTables(ReadPoints(failure.texts));
    } catch (const Exception& e) {
      EXPECT_EQ(e.message(), failure.message);
    }
    if (failure.fault != TableFault::None) {
      // Starts from filled tables, so that a partial write by the failing call would show against
      // the copy.
      CodeTables tables = MakeTables(Points(kExamples[0].texts));
      const CodeTables before = tables;
      EXPECT_EQ(TryMakeTables(ReadPoints(failure.texts), tables), failure.fault);
      EXPECT_EQ(tables, before);
    }
  }
}

// The fault says where the tables failed: the first code whose curve value
// leaves the range, or the first level above 255 with its switching points;
// so does the search's fast form of the same tables.
TEST(TryMakeTables, AnOutOfRangeFaultSaysWhere) {
  // CurveAbove255 is 5.1x(15 - x): 255 at code 5, which still fits, and 5.1 * 6 * 9 = 275.4 at
  // code 6, the first to leave the range. In LevelOfCodeOne the switching points fit, but the
  // level of code 1 is (255 + 255) / 2 + 1 = 256.
  struct Case {
    const char* name;
    CodePoints points;
    bool atLevel;
    int code;
    double value;
    std::array<std::uint8_t, 2> between;
  } cases[] = {
      {"CurveBelowZero", {0, 0, 8, 0, 15, 100}, false, 1, -20.0 / 3, {}},
      {"CurveAbove255", {0, 0, 10, 255, 15, 0}, false, 6, 275.4, {}},
      {"LevelOfCodeOne", {0, 255, 5, 255, 15, 255}, true, 1, 256, {255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeTables tables;
    const TableFault fault = TryMakeTables(c.points, tables);
    EXPECT_EQ(fault.What, TableFault::OutOfRange);
    EXPECT_EQ(fault.AtLevel, c.atLevel);
    EXPECT_EQ(fault.Code, c.code);
    EXPECT_NEAR(fault.Value, c.value, 0.01);
    // Between holds the two switching points a level was made from, so it is compared only for a
    // fault at a level.
    if (c.atLevel) {
      EXPECT_EQ(fault.Between, c.between);
    }
  }
}

// A leading blank, a plus sign and both hexadecimal prefixes are accepted: "$a" is 10 and "0xC6"
// is 198, which makes these the default points.
TEST(MakeTables, ReadsFieldsAsStrToIntDoes) {
  const CodePoints points = ReadPoints({" 0", "+0", "$a", "0xC6", "15", "252"});
  EXPECT_EQ(points, (CodePoints{0, 0, 10, 198, 15, 252}));
  const CodeTables tables = MakeTables(points);
  EXPECT_EQ(tables.SwitchPoints, kExamples[0].switchPoints);
  EXPECT_EQ(tables.CodeValues, kExamples[0].codeValues);
}

// The per-value rules of the roundings.
TEST(SimpleLevel, FollowsTheBandsOfSixteenLevels) {
  // The first band is 23 values wide, the last 9, the others 16.
  const struct {
    // Band k starts at 16k + 7 and has level 16k + 15. The first also takes 0 to 6, and the last
    // is cut off at 255, which explains their widths.
    unsigned from, to, level;
  } bands[] = {{0, 22, 15},     {23, 38, 31},    {39, 54, 47},    {55, 70, 63},
               {71, 86, 79},    {87, 102, 95},   {103, 118, 111}, {119, 134, 127},
               {135, 150, 143}, {151, 166, 159}, {167, 182, 175}, {183, 198, 191},
               {199, 214, 207}, {215, 230, 223}, {231, 246, 239}, {247, 255, 255}};
  const LevelTable levels = SimpleLevels();
  for (const auto& band : bands)
    for (unsigned v = band.from; v <= band.to; ++v) {
      EXPECT_EQ(SimpleLevel(static_cast<std::uint8_t>(v)), band.level) << "value " << v;
      EXPECT_EQ(levels[v], band.level) << "value " << v;
    }
}

TEST(SmartLevel, TakesTheLevelOfTheCodeOfTheValueRaisedToEight) {
  CodeTables tables;
  // Switching point 5 at code 1: a raised 0 has code 1, never code 0.
  tables.SwitchPoints = {0, 5, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
  tables.CodeValues = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255};
  // Values 0 to 7 count as 8, which lies between 5 and 20 and so has code 1 and level 2. From 150
  // on the code is 15.
  const struct {
    unsigned from, to, level;
  } runs[] = {{0, 19, 2}, {20, 29, 3}, {140, 149, 15}, {150, 255, 255}};
  const LevelTable levels = SmartLevels(tables);
  for (const auto& run : runs)
    for (unsigned v = run.from; v <= run.to; ++v) {
      EXPECT_EQ(SmartLevel(tables, static_cast<std::uint8_t>(v)), run.level) << "value " << v;
      EXPECT_EQ(levels[v], run.level) << "value " << v;
    }
  // With zero tables each value gets code 15, whose level is 0 here.
  EXPECT_EQ(SmartLevels(CodeTables{}), LevelTable{}) << "all zero before any tables";
}

TEST(UniformLevel, IsTheNearestOfSixteenEvenlySpacedLevelsHalvesUp) {
  for (int value = 0; value <= 255; ++value) {
    // The nearest of 0, 17, ..., 255 by trying each; on equal distance the
    // later (higher) one wins.
    int nearest = 0;
    // The levels are 17 apart: 8 is nearer to 0, and 9 is nearer to 17.
    for (int level = 0; level <= 255; level += 17)
      if (std::abs(value - level) <= std::abs(value - nearest)) nearest = level;
    EXPECT_EQ(UniformLevel(static_cast<std::uint8_t>(value)), nearest) << "value " << value;
    EXPECT_EQ(UniformLevels()[value], nearest) << "value " << value;
  }
}

}  // namespace
