// Tables from a panel's own sixteen levels: each value takes the code of
// the nearest level, a tie the lower code, and no value is raised (floor 0),
// so that a measured black below 8 can be reached.
#pragma once

#include <array>

#include "CodeTables.h"

// Where "nearest" is measured: between the values themselves, or between
// their light (LinearOf), as a panel mixes light.
enum class NearestIn { Values, LinearLight };

// The levels as CodeValues, the switching points that give each value the
// code of its nearest level, Floor 0 and no curve. The levels must not
// decrease (the caller checks). The codes past the last one that any value
// takes keep the switching point 255: there 255 takes code 15, whose level
// is that of 255's nearest code, as no code above it is nearer.
CodeTables TablesFromLevels(const CodeTable& levels, NearestIn nearest);

// Measured light, in any unit, as sixteen levels: each is the value whose
// sRGB light is Y / Y15 of white, rounded half up. The caller checks that
// the lights do not decrease, are not negative, and Y15 is above 0.
CodeTable LevelsOfLight(const std::array<double, CodeCount>& light);
