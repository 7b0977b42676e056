#include "FiguresText.h"

#include "FigureWords.h"

namespace {

std::string ErrorLine(const char* name, const RoundingError& error) {
  return std::string(name) + ": MSE " + MseText(error.Mse()) + " (red " + MseText(error.ChannelMse(0)) +
         ", green " + MseText(error.ChannelMse(1)) + ", blue " + MseText(error.ChannelMse(2)) + ")";
}

}  // namespace

std::string FiguresText(const RoundingFigures& figures) {
  const double simple = Psnr(figures.Simple.Mse()), smart = Psnr(figures.Smart.Mse());
  return "simple  " + PsnrText(simple) + "\n" +  //
         "smart  " + PsnrText(smart) + "\n" +    //
         "gain  " + GainText(simple, smart) + "\n" +
         "16 levels  " + PsnrText(Psnr(figures.BestLevelsMse())) + "\n" +
         UniformLine(Psnr(figures.Uniform.Mse()));
}

std::string FiguresTooltip(const RoundingFigures& figures) {
  return ErrorLine("simple", figures.Simple) + "\n" + ErrorLine("smart", figures.Smart) + "\n" +
         "16 levels: MSE " + MseText(figures.BestLevelsMse()) + "\n" + ErrorLine("uniform", figures.Uniform);
}
