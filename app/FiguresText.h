// The figures of the last "round colors" as the window lays them out, in
// the words of FigureWords.
#pragma once

#include <string>

#include "CodeTables.h"
#include "Figures.h"
#include "Ssim.h"

// The SSIM of both roundings as shown.
struct RoundingSsim {
  SsimSums Simple, Smart;
};

// Whether the roundings the figures measure were dithered: the uniform
// posterize never is, and then says so ("plain uniform").
enum class RoundingsDithered { No, Yes };

// Eight lines: simple, smart, gain (smart minus simple, signed), the best
// any 16 levels can do and the uniform posterize, each in dB; then the SSIM
// of simple and smart and their gain ("–" for a picture too small to have
// one).
std::string FiguresText(const RoundingFigures& figures, const RoundingSsim& ssim,
                        RoundingsDithered dithered = RoundingsDithered::No);

// "best  0,0  10,198  15,252": the points a search over every x found.
std::string BestPointsLine(const CodePoints& points);

// Each MSE, in total and per channel, and each SSIM per channel.
std::string FiguresTooltip(const RoundingFigures& figures, const RoundingSsim& ssim);
