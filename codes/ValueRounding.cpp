/*
 * Turns a channel value into its level by arithmetic or by tables, and tabulates those same
 * functions so that lookups and direct calls agree.
 */
#include "ValueRounding.h"

namespace {

// The simple rounding treats the values below 8 as 8, always.
std::uint8_t RaisedValue(std::uint8_t value) { return value < 8 ? 8 : value; }

template <class Level>
LevelTable Tabulated(Level level) {
  LevelTable levels{};
  // A std::uint8_t counter would wrap before 256 and never end the loop.
  for (unsigned v = 0; v < 256; ++v) levels[v] = level(static_cast<std::uint8_t>(v));
  return levels;
}

}  // namespace

std::uint8_t SimpleLevel(std::uint8_t value) {
  // Values 0 to 22 give 15; 23 gives 16 | 15 = 31.
  return static_cast<std::uint8_t>((RaisedValue(value) - 7) | 15);
}

std::uint8_t UniformLevel(std::uint8_t value) {
  // 8 gives 16 / 17 * 17 = 0, 9 gives 17.
  return static_cast<std::uint8_t>((value + 8) / 17 * 17);
}

std::uint8_t SmartCode(const CodeTables& tables, std::uint8_t value) {
  return CodeOf(tables.SwitchPoints, value < tables.Floor ? tables.Floor : value);
}

std::uint8_t SmartLevel(const CodeTables& tables, std::uint8_t value) {
  return tables.CodeValues[SmartCode(tables, value)];
}

LevelTable SimpleLevels() { return Tabulated(SimpleLevel); }

LevelTable UniformLevels() { return Tabulated(UniformLevel); }

LevelTable SmartLevels(const CodeTables& tables) {
  return Tabulated([&](std::uint8_t v) { return SmartLevel(tables, v); });
}
