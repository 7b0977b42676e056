// The figures of the last "round colors" as the window lays them out, in
// the words of FigureWords.
#pragma once

#include <string>

#include "Figures.h"

// Five lines: simple, smart, gain (smart minus simple, signed), the best
// any 16 levels can do and the uniform posterize, each in dB.
std::string FiguresText(const RoundingFigures& figures);

// Each MSE, in total and per channel.
std::string FiguresTooltip(const RoundingFigures& figures);
