#include "FiguresText.h"

#include <cmath>
#include <cstdio>

namespace {

std::string Fixed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string GainText(double simpleMse, double smartMse) {
  const double simple = Psnr(simpleMse), smart = Psnr(smartMse);
  if (std::isinf(simple) && std::isinf(smart)) return "+0.00 dB";
  if (std::isinf(smart)) return "+∞ dB";
  if (std::isinf(simple)) return "-∞ dB";
  std::string gain = Fixed("%+.2f", smart - simple);
  if (gain == "-0.00") gain = "+0.00";  // a gain that rounds away has no sign
  return gain + " dB";
}

std::string ErrorLine(const char* name, const RoundingError& error) {
  return std::string(name) + ": MSE " + Fixed("%.2f", error.Mse()) + " (red " +
         Fixed("%.2f", error.ChannelMse(0)) + ", green " + Fixed("%.2f", error.ChannelMse(1)) +
         ", blue " + Fixed("%.2f", error.ChannelMse(2)) + ")";
}

}  // namespace

std::string PsnrText(double mse) {
  const double psnr = Psnr(mse);
  return std::isinf(psnr) ? "∞ dB" : Fixed("%.2f", psnr) + " dB";
}

std::string FiguresText(const RoundingFigures& figures) {
  return "simple  " + PsnrText(figures.Simple.Mse()) + "\n" +  //
         "smart  " + PsnrText(figures.Smart.Mse()) + "\n" +    //
         "gain  " + GainText(figures.Simple.Mse(), figures.Smart.Mse()) + "\n" +
         "16 levels  " + PsnrText(figures.BestLevelsMse());
}

std::string FiguresTooltip(const RoundingFigures& figures) {
  return ErrorLine("simple", figures.Simple) + "\n" + ErrorLine("smart", figures.Smart) + "\n" +
         "16 levels: MSE " + Fixed("%.2f", figures.BestLevelsMse());
}

std::string BestCurveLine(const BestCurve& best) {
  return "best y  " + std::to_string(best.Y1) + ", " + std::to_string(best.Y2) + ", " + std::to_string(best.Y3);
}

std::string NoCurveMessage(std::uint8_t x1, std::uint8_t x2, std::uint8_t x3) {
  return "No curve through x = " + std::to_string(x1) + ", " + std::to_string(x2) + ", " + std::to_string(x3) +
         " gives valid tables";
}
