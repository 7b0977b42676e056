// The figures of a rounding in words: the one spelling that the window, the
// table files and the command line all give a figure, for people and for
// JSON. Numbers in, text out; what the numbers mean is worked out elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "JsonText.h"
#include "Utf8Text.h"

// How far one rounding moves a picture's values: the mean squared error,
// and the PSNR in dB (+infinity for an error of 0).
struct ErrorFigure {
  double Mse = 0, Psnr = 0;
};

// An MSE to two decimals: "12.35".
std::string MseText(double mse);

// "28.50 dB"; "∞ dB" for +infinity ("inf dB" in ASCII). Every digit of a
// large number is kept.
std::string PsnrText(double psnr, Charset charset = Charset::Utf8);

// The gain of the smart rounding over the simple one, signed: "+1.20 dB",
// "-0.31 dB"; "+∞ dB" when only the smart one is exact, "-∞ dB" when only
// the simple one is, "+0.00 dB" when both are or the gain rounds away.
std::string GainText(double simplePsnr, double smartPsnr);

// The shortest text that reads back as the same double: "-0.6", "25.8",
// "-0.05263157894736842".
std::string ExactNumber(double value);

// {"mse": M, "psnr": P}, the PSNR null for an error of 0: as a value to put
// in a document, and as its text.
Json FigureObject(const ErrorFigure& figure);
std::string FigureJson(const ErrorFigure& figure);
// {"mse": M, "psnr": P, "ssim": S}, the SSIM null where there is none.
Json FigureObject(const ErrorFigure& figure, std::optional<double> ssim);
std::string FigureJson(const ErrorFigure& figure, std::optional<double> ssim);

// An SSIM to four decimals: "0.9731"; "–" for none (a picture under 11
// pixels a side), "-" in ASCII.
std::string SsimText(std::optional<double> ssim, Charset charset = Charset::Utf8);
// The smart rounding's SSIM less the simple one's, signed: "+0.0123";
// "–" when either has none.
std::string SsimGainText(std::optional<double> simple, std::optional<double> smart);

// "best y  A, B, C": the y's the best-curve search found.
std::string BestCurveLine(std::uint8_t y1, std::uint8_t y2, std::uint8_t y3);

// "uniform  34.66 dB": the uniform posterize's PSNR.
std::string UniformLine(double psnr);

// "best tables  35.65 dB": the PSNR of the tables fitted to the picture.
std::string BestTablesLine(double psnr);

// "No curve through x = 5, 5, 15 gives valid tables"
std::string NoCurveMessage(std::uint8_t x1, std::uint8_t x2, std::uint8_t x3);
