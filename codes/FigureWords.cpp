/*
 * Words error and similarity figures for people and packs them as JSON for scripts. The texts are
 * rounded, to two decimals for MSE and PSNR and four for SSIM, with signs of their own for
 * infinite or absent figures. The JSON objects are built from the unrounded values, and the
 * FigureJson forms print what FigureObject builds.
 */
#include "FigureWords.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

// Two decimals, however many digits come before the point.
std::string TwoDecimals(double value) {
  // The first call only counts the characters; the second writes them, its closing zero landing on
  // the string's own terminator.
  std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.2f", value)), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.2f", value);
  return text;
}

std::string Listed(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c);
}

}  // namespace

std::string MseText(double mse) { return TwoDecimals(mse); }

std::string PsnrText(double psnr, Charset charset) {
  const char* infinity = charset == Charset::Utf8 ? "∞" : "inf";
  return (std::isinf(psnr) ? infinity : TwoDecimals(psnr)) + " dB";
}

std::string GainText(double simplePsnr, double smartPsnr) {
  // Infinite figures are settled before the subtraction, since infinity less infinity is NaN.
  const bool simpleExact = std::isinf(simplePsnr), smartExact = std::isinf(smartPsnr);
  if (simpleExact && smartExact) return "+0.00 dB";
  if (smartExact) return "+∞ dB";
  if (simpleExact) return "-∞ dB";
  // The difference is taken before rounding, so it may not match the printed figures: 30.004 and
  // 30.006 show as 30.00 and 30.01, yet the gain is +0.00.
  std::string gain = TwoDecimals(smartPsnr - simplePsnr);
  if (gain == "-0.00") gain = "0.00";  // a gain that rounds away has no sign
  return (gain[0] == '-' ? gain : "+" + gain) + " dB";
}

std::string ExactNumber(double value) {
  char text[32];
  // Without a precision, to_chars gives the shortest text that reads back as the same double. It
  // writes no closing zero, so the returned pointer marks the end.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

Json FigureObject(const ErrorFigure& figure) {
  return {{"mse", JsonNumberValue(figure.Mse)}, {"psnr", JsonNumberValue(figure.Psnr)}};
}

std::string FigureJson(const ErrorFigure& figure) { return JsonText(FigureObject(figure)); }

Json FigureObject(const ErrorFigure& figure, std::optional<double> ssim) {
  Json object = FigureObject(figure);
  // The key is set even when there is no SSIM, so every such object has the same three keys.
  object["ssim"] = JsonNumberValue(ssim);
  return object;
}

std::string FigureJson(const ErrorFigure& figure, std::optional<double> ssim) {
  return JsonText(FigureObject(figure, ssim));
}

std::string SsimText(std::optional<double> ssim, Charset charset) {
  if (!ssim) return charset == Charset::Utf8 ? "–" : "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", *ssim);
  return text;
}

std::string SsimGainText(std::optional<double> simple, std::optional<double> smart) {
  if (!simple || !smart) return "–";
  char text[32];
  std::snprintf(text, sizeof text, "%+.4f", *smart - *simple);
  // A gain that rounds away has no minus, as GainText's.
  return std::string(text) == "-0.0000" ? "+0.0000" : text;
}

std::string BestCurveLine(std::uint8_t y1, std::uint8_t y2, std::uint8_t y3) { return "best y  " + Listed(y1, y2, y3); }

std::string UniformLine(double psnr) { return "uniform  " + PsnrText(psnr); }

std::string BestTablesLine(double psnr) { return "best tables  " + PsnrText(psnr); }

std::string NoCurveMessage(std::uint8_t x1, std::uint8_t x2, std::uint8_t x3) {
  return "No curve through x = " + Listed(x1, x2, x3) + " gives valid tables";
}
