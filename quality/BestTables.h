// The tables whose smart rounding of a histogram errs least: any switching
// points and levels of the tables' form, whether a curve could make them
// or not.
#pragma once

#include <cstdint>

#include "CodeTables.h"
#include "Histogram.h"

struct BestTables {
  CodeTable SwitchPoints{};  // ascending (equal neighbours allowed), SwitchPoints[0] = 0
  CodeTable CodeValues{};
  std::uint64_t SquaredError = 0;
};

// Among all ascending switching points with SwitchPoints[0] = 0 and all
// levels 0-255, the tables whose smart rounding (the level of the code
// CodeOf gives the value raised to at least 8) gives the histogram's values
// the least squared error. Ties go to the smallest switching points, then
// the smallest levels, each compared entry by entry from index 0. The
// counts must total below 2^48.
BestTables FindBestTables(const Histogram& counts);
