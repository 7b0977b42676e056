#include "ColourRounding.h"

#include "CodeTables.h"
#include "Exceptions.h"

std::uint8_t RaisedValue(std::uint8_t value) { return value < 8 ? 8 : value; }

std::uint8_t SimpleLevel(std::uint8_t value) {
  return static_cast<std::uint8_t>((RaisedValue(value) - 7) | 15);
}

std::uint8_t SmartLevel(std::uint8_t value) { return CodeValues[CodeOf(RaisedValue(value))]; }

namespace {

// A level for each of the 256 channel values, already in the place of its
// channel in the word. Built once per run from the per-value rules, so the
// pixel loop is three lookups per result and nothing else.
struct LevelWords {
  std::array<std::uint32_t, 256> Red, Green, Blue;

  template <class Level>
  explicit LevelWords(Level level) {
    for (unsigned v = 0; v < 256; ++v) {
      const std::uint32_t l = level(static_cast<std::uint8_t>(v));
      Red[v] = l << 16;
      Green[v] = l << 8;
      Blue[v] = l;
    }
  }

  std::uint32_t operator()(std::uint32_t source) const {
    return Red[(source >> 16) & 255u] | Green[(source >> 8) & 255u] | Blue[source & 255u];
  }
};

}  // namespace

void RoundColors(unsigned height, unsigned width, const WorkRows& original,
                 const WorkRows& simple, const WorkRows& smart) {
  for (const WorkRows* rows : {&original, &simple, &smart}) CheckWorkRows(height, width, *rows);
  const LevelWords simpleWords(SimpleLevel);
  const LevelWords smartWords(SmartLevel);

  for (unsigned y = 0; y < height; ++y) {
    const std::uint32_t* source = original.Row(y);
    std::uint32_t* simpleRow = simple.Row(y);
    std::uint32_t* smartRow = smart.Row(y);
    for (unsigned x = 0; x < width; ++x) {
      const std::uint32_t word = source[x];
      simpleRow[x] = simpleWords(word);
      smartRow[x] = smartWords(word);
    }
  }
}
