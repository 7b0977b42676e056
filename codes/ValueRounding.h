// What one channel value becomes under each rounding: pure functions of the
// value and the tables, which the pictures' row loops, the difference view
// and the figures all follow.
#pragma once

#include <array>
#include <cstdint>

#include "CodeTables.h"

// Sixteen evenly spaced levels 15, 31, ..., 255: (v' - 7) or 15, where v' is
// the value raised to at least 8.
std::uint8_t SimpleLevel(std::uint8_t value);

// The uniform reference: the level 0, 17, ..., 255 nearest the value,
// 17 * round(v / 17), halves up (none occur: 17 is odd), as common image
// tools posterize. Unlike the simple rounding, the value is not raised to
// 8 first and 0 is a level.
std::uint8_t UniformLevel(std::uint8_t value);

// The code the smart rounding gives the value: the highest j with
// SwitchPoints[j] <= max(v, Floor), that is CodeOf(max(v, Floor)).
std::uint8_t SmartCode(const CodeTables& tables, std::uint8_t value);

// The level of the value's code by the tables: CodeValues[SmartCode(v)].
std::uint8_t SmartLevel(const CodeTables& tables, std::uint8_t value);

// A rounding's level for each of the 256 channel values, for loops that look
// a level up per value rather than work it out again.
using LevelTable = std::array<std::uint8_t, 256>;
LevelTable SimpleLevels();
LevelTable UniformLevels();
LevelTable SmartLevels(const CodeTables& tables);
