// The words the window shows for the figures of a rounding and for the
// best-curve search.
#pragma once

#include <cstdint>
#include <string>

#include "BestCurve.h"
#include "Figures.h"

// "28.50 dB", or "∞ dB" for an error of 0.
std::string PsnrText(double mse);

// Four lines: simple, smart, gain (smart minus simple, signed) and the best
// any 16 levels can do, each in dB.
std::string FiguresText(const RoundingFigures& figures);

// Each MSE, in total and per channel.
std::string FiguresTooltip(const RoundingFigures& figures);

// "best y  A, B, C"
std::string BestCurveLine(const BestCurve& best);

// "No curve through x = 5, 5, 15 gives valid tables"
std::string NoCurveMessage(std::uint8_t x1, std::uint8_t x2, std::uint8_t x3);
