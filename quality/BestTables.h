// The tables whose smart rounding of a histogram errs least: any switching
// points and levels of the tables' form, whether a curve could make them
// or not, under what a panel asks of its levels.
#pragma once

#include <cstdint>

#include "CodeTables.h"
#include "Histogram.h"

// What the fitted tables must meet, alone or together, and the lookup they
// are fitted for. By default none: today's tables and today's lookup.
struct TableConstraints {
  bool Black = false;   // the value 0 shows as 0: the level of its code is 0
  bool White = false;   // the value 255 shows as 255: the level of its code is 255
  bool Rising = false;  // all sixteen levels strictly increase, those of codes no value takes too
  // The lookup: the highest j with SwitchPoints[j] <= max(v, Floor). 8 is
  // the rule of tables from points; 0 the nearest-level rule, under which
  // the tables reach the plain sixteen-level optimum.
  std::uint8_t Floor = 8;
  friend bool operator==(const TableConstraints&, const TableConstraints&) = default;
};

struct BestTables {
  CodeTable SwitchPoints{};  // ascending (equal neighbours allowed), SwitchPoints[0] = 0
  CodeTable CodeValues{};
  std::uint64_t SquaredError = 0;
  std::uint8_t Floor = 8;  // the lookup's floor the tables were fitted for
};

// Among all ascending switching points with SwitchPoints[0] = 0 and all
// levels 0-255 that meet the constraints, the tables whose rounding (the
// level of the code the lookup with the constraints' floor gives) gives
// the histogram's values the least squared error. Ties go to the smallest
// switching points, then the smallest levels, each compared entry by entry
// from index 0. The counts must total below 2^48. Under floors 0 to 254
// every choice of constraints can be met; Exception "No tables meet these
// constraints" where none can (black and white under floor 255).
BestTables FindBestTables(const Histogram& counts, const TableConstraints& constraints = {});

// The fitted tables as tables in force: no curve made them.
CodeTables TablesOf(const BestTables& best);
