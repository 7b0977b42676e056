/*
 * Lays out measured errors and SSIM sums as text, leaving the number formats to the helpers of
 * FigureWords. The label's text gives PSNR derived from the mean squared errors, while the tooltip
 * gives those errors themselves, split by channel where a rounding has them.
 */
#include "FiguresText.h"

#include "FigureWords.h"

namespace {

// Channels are numbered 0 red, 1 green, 2 blue, as in SsimLine.
std::string ErrorLine(const char* name, const RoundingError& error) {
  return std::string(name) + ": MSE " + MseText(error.Mse()) + " (red " + MseText(error.ChannelMse(0)) +
         ", green " + MseText(error.ChannelMse(1)) + ", blue " + MseText(error.ChannelMse(2)) + ")";
}

std::string SsimLine(const char* name, const SsimSums& ssim) {
  return std::string(name) + ": SSIM " + SsimText(ssim.Mean()) + " (red " + SsimText(ssim.Channel(0)) +
         ", green " + SsimText(ssim.Channel(1)) + ", blue " + SsimText(ssim.Channel(2)) + ")";
}

}  // namespace

std::string FiguresText(const RoundingFigures& figures, const RoundingSsim& ssim, RoundingsDithered dithered) {
  // Both are kept because the gain is worked out from these PSNR values, not from the errors.
  const double simple = Psnr(figures.Simple.Mse()), smart = Psnr(figures.Smart.Mse());
  const std::string plain = dithered == RoundingsDithered::Yes ? "plain " : "";
  return "simple  " + PsnrText(simple) + "\n" +  //
         "smart  " + PsnrText(smart) + "\n" +    //
         "gain  " + GainText(simple, smart) + "\n" +
         "16 levels  " + PsnrText(Psnr(figures.BestLevelsMse())) + "\n" +  //
         plain + UniformLine(Psnr(figures.Uniform.Mse())) + "\n" +          //
         "SSIM simple  " + SsimText(ssim.Simple.Mean()) + "\n" +            //
         "SSIM smart  " + SsimText(ssim.Smart.Mean()) + "\n" +              //
         "SSIM gain  " + SsimGainText(ssim.Simple.Mean(), ssim.Smart.Mean());
}

// The 16 levels get a total only, with no split by channel.
std::string FiguresTooltip(const RoundingFigures& figures, const RoundingSsim& ssim) {
  return ErrorLine("simple", figures.Simple) + "\n" + ErrorLine("smart", figures.Smart) + "\n" +
         "16 levels (the optimum without dither): MSE " + MseText(figures.BestLevelsMse()) + "\n" +
         ErrorLine("uniform", figures.Uniform) + "\n" + SsimLine("simple", ssim.Simple) + "\n" +
         SsimLine("smart", ssim.Smart);
}

std::string BestPointsLine(const CodePoints& points) {
  // to_string takes the byte as an int, so 10 becomes "10"; appended directly to the string it
  // would be a single character.
  const auto point = [](std::uint8_t x, std::uint8_t y) { return std::to_string(x) + "," + std::to_string(y); };
  return "best  " + point(points.X1, points.Y1) + "  " + point(points.X2, points.Y2) + "  " +
         point(points.X3, points.Y3);
}
