/*
 * Converts channel values to 16-bit linear light and back through one shared table, which is
 * filled on first use and only read after that.
 */
#include "LinearLight.h"

#include <array>
#include <cmath>

double LightOf(double u) { return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4); }

namespace {

std::array<std::uint16_t, 256> MakeLinearTable() {
  std::array<std::uint16_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    table[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(std::lround(65535.0 * LightOf(v / 255.0)));
  }
  return table;
}

const std::array<std::uint16_t, 256>& LinearTable() {
  static const std::array<std::uint16_t, 256> table = MakeLinearTable();
  return table;
}

}  // namespace

std::uint16_t LinearOf(std::uint8_t value) { return LinearTable()[value]; }

std::uint8_t ValueAtOrBelow(std::uint16_t linear) {
  const auto& table = LinearTable();
  std::uint8_t value = 0;
  // Steps 128, 64 down to 1 add up to 255, so the index stays in the table; 0 needs no test, as
  // its light is 0.
  for (std::uint8_t step = 128; step > 0; step /= 2)
    if (table[value + step] <= linear) value = static_cast<std::uint8_t>(value + step);
  return value;
}
