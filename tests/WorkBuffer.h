// A 32-bit pixel store laid out as a work picture: rows bottom-up in memory,
// reached through the address of row 0 and a positive row step.
#pragma once

#include <cstdint>
#include <vector>

#include "PixelRows.h"

class WorkBuffer {
public:
  explicit WorkBuffer(unsigned side = 513, std::uint32_t fill = 0x00FFFFFF)
      : Side(side), Words(std::size_t{side} * side, fill) {}

  PixelRows Rows() const {
    const auto bottom = reinterpret_cast<std::uintptr_t>(Words.data());
    return PixelRows::BottomUp(bottom + std::uintptr_t{Side - 1} * Side * 4, std::uintptr_t{Side} * 4,
                               static_cast<int>(Side), static_cast<int>(Side));
  }
  std::uint32_t& At(unsigned x, unsigned y) { return Rows().Row(y)[x]; }
  unsigned Side;

private:
  std::vector<std::uint32_t> Words;
};

inline unsigned Red(std::uint32_t word) { return (word >> 16) & 255; }
inline unsigned Green(std::uint32_t word) { return (word >> 8) & 255; }
inline unsigned Blue(std::uint32_t word) { return word & 255; }
