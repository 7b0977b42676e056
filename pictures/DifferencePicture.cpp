#include "DifferencePicture.h"

#include "ValueRounding.h"

DifferenceRule::DifferenceRule(const CodeTables& tables) {
  const LevelTable simpleLevels = SimpleLevels(), smartLevels = SmartLevels(tables);
  for (int v = 0; v < 256; ++v) {
    const int simple = v - simpleLevels[v], smart = v - smartLevels[v];
    Gain[v] = simple * simple - smart * smart;
  }
  for (int n = 0, root = 0; n < 256; ++n) {
    if ((root + 1) * (root + 1) <= n) ++root;
    Root[n] = static_cast<std::uint8_t>(16 * root);
  }
}

void FillDifferencePicture(const CodeTables& tables, const PixelRows& original, const PixelRows& difference) {
  CheckResultRows(original, {difference});
  const DifferenceRule rule(tables);
  for (int y = 0; y < original.Height; ++y) {
    const std::uint32_t* source = original.Row(y);
    std::uint32_t* target = difference.Row(y);
    for (int x = 0; x < original.Width; ++x) target[x] = rule(source[x]);
  }
}
