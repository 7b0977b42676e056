#include "DifferencePicture.h"

#include "ColourRounding.h"

DifferenceRule::DifferenceRule(const CodeTable& switchPoints, const CodeTable& codeValues) {
  for (int v = 0; v < 256; ++v) {
    const auto value = static_cast<std::uint8_t>(v);
    const int simple = v - SimpleLevel(value), smart = v - SmartLevel(switchPoints, codeValues, value);
    Gain[v] = simple * simple - smart * smart;
  }
  for (int n = 0, root = 0; n < 256; ++n) {
    if ((root + 1) * (root + 1) <= n) ++root;
    Root[n] = static_cast<std::uint8_t>(16 * root);
  }
}

void FillDifferencePicture(const CodeTable& switchPoints, const CodeTable& codeValues, const PixelRows& original,
                           const PixelRows& difference) {
  CheckResultRows(original, {difference});
  const DifferenceRule rule(switchPoints, codeValues);
  for (int y = 0; y < original.Height; ++y) {
    const std::uint32_t* source = original.Row(y);
    std::uint32_t* target = difference.Row(y);
    for (int x = 0; x < original.Width; ++x) target[x] = rule(source[x]);
  }
}
