/*
 * Pins down the exact text made from quality figures, for readers and for JSON. The text for
 * people has fixed decimals and spells infinity or a lacking SSIM with symbols, or in ASCII on
 * request. JSON keeps the full precision of a number and writes null for what it has no number
 * for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "FigureWords.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(FigureWords, PsnrAndMseForPeople) {
  const struct {
    double psnr;
    const char* text;
  } psnrs[] = {
      {28.5, "28.50 dB"},    {28.504, "28.50 dB"}, {28.506, "28.51 dB"},
      {0, "0.00 dB"},        {kInfinity, "∞ dB"},  {1e20, "100000000000000000000.00 dB"},
  };
  // The pair 28.504 and 28.506 shows rounding to the nearest hundredth, and 1e20 that large
  // figures are written without an exponent.
  for (const auto& p : psnrs) EXPECT_EQ(PsnrText(p.psnr), p.text) << p.psnr;
  EXPECT_EQ(MseText(91.876), "91.88");
  EXPECT_EQ(MseText(0), "0.00");
  EXPECT_EQ(MseText(65025), "65025.00");
}

// Where text holds ASCII alone, infinity and "none" are words of ASCII;
// every other figure is spelt alike.
TEST(FigureWords, AsciiSpellsInfinityAndNoneWithoutUtf8) {
  const struct {
    std::string utf8, ascii;
  } cases[] = {
      {PsnrText(kInfinity), PsnrText(kInfinity, Charset::Ascii)},
      {PsnrText(28.504), PsnrText(28.504, Charset::Ascii)},
      {SsimText(std::nullopt), SsimText(std::nullopt, Charset::Ascii)},
      {SsimText(0.97314), SsimText(0.97314, Charset::Ascii)},
  };
  // Matched to cases by index, UTF-8 first and ASCII second, so both arrays must keep the same
  // order.
  const std::string expected[][2] = {{"∞ dB", "inf dB"}, {"28.50 dB", "28.50 dB"}, {"–", "-"}, {"0.9731", "0.9731"}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].utf8, expected[i][0]);
    EXPECT_EQ(cases[i].ascii, expected[i][1]);
  }
}

TEST(FigureWords, GainIsSignedAndInfiniteWhereOnlyOneRoundingIsExact) {
  const struct {
    double simple, smart;
    const char* text;
  } gains[] = {
      {28.5, 33.3, "+4.80 dB"},       {33.3, 28.5, "-4.80 dB"},
      {30.0, 30.001, "+0.00 dB"},     {30.001, 30.0, "+0.00 dB"},  // rounds away: no minus
      {30.0, kInfinity, "+∞ dB"},     {kInfinity, 30.0, "-∞ dB"},
      {kInfinity, kInfinity, "+0.00 dB"},
  };
  // The gain is smart minus simple: 33.3 - 28.5 = +4.80. Two infinite figures would subtract to
  // NaN, yet must read as no gain.
  for (const auto& g : gains) EXPECT_EQ(GainText(g.simple, g.smart), g.text) << g.simple << " " << g.smart;
}

TEST(FigureWords, SsimToFourDecimalsAndADashWhereThePictureHasNone) {
  const std::optional<double> none;
  EXPECT_EQ(SsimText(0.97314), "0.9731");
  EXPECT_EQ(SsimText(1.0), "1.0000");
  EXPECT_EQ(SsimText(none), "–");
  const struct {
    std::optional<double> simple, smart;
    const char* text;
  } gains[] = {
      {0.91, 0.9323, "+0.0223"}, {0.9323, 0.91, "-0.0223"}, {0.95, 0.949999, "+0.0000"},  // rounds away: no minus
      {none, 0.9, "–"},          {0.9, none, "–"},
  };
  // A gain needs both figures; if either is lacking, the dash is expected and not a number.
  for (const auto& g : gains) EXPECT_EQ(SsimGainText(g.simple, g.smart), g.text);
  EXPECT_EQ(FigureJson({12.5, 37.16}, 0.5), "{\"mse\": 12.5, \"psnr\": 37.16, \"ssim\": 0.5}");
  EXPECT_EQ(FigureJson({0, kInfinity}, none), "{\"mse\": 0, \"psnr\": null, \"ssim\": null}");
}

TEST(FigureWords, JsonNumbersReadBackExactlyAndWhatJsonCannotWriteIsNull) {
  // The sum is not the double nearest 0.3, so it takes all 17 digits to read back as the same
  // value.
  EXPECT_EQ(JsonNumber(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(JsonNumber(-0.6), "-0.6");
  EXPECT_EQ(JsonNumber(65025), "65025");
  // JSON has no spelling for infinity or NaN.
  EXPECT_EQ(JsonNumber(kInfinity), "null");
  EXPECT_EQ(JsonNumber(-kInfinity), "null");
  EXPECT_EQ(JsonNumber(std::nan("")), "null");
  EXPECT_EQ(FigureJson({91.5, 28.51}), "{\"mse\": 91.5, \"psnr\": 28.51}");
  EXPECT_EQ(FigureJson({0, kInfinity}), "{\"mse\": 0, \"psnr\": null}");
}

TEST(FigureWords, TheBestCurveLineAndItsMessage) {
  EXPECT_EQ(BestCurveLine(0, 144, 246), "best y  0, 144, 246");
  EXPECT_EQ(NoCurveMessage(5, 5, 15), "No curve through x = 5, 5, 15 gives valid tables");
}

}  // namespace
