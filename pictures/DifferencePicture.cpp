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

void FillDifferencePicture(const CodeTable& switchPoints, const CodeTable& codeValues, unsigned height,
                           unsigned width, const WorkRows& original, const WorkRows& difference) {
  for (const WorkRows* rows : {&original, &difference}) CheckWorkRows(height, width, *rows);
  const DifferenceRule rule(switchPoints, codeValues);
  for (unsigned y = 0; y < height; ++y) {
    const std::uint32_t* source = original.Row(y);
    std::uint32_t* target = difference.Row(y);
    for (unsigned x = 0; x < width; ++x) target[x] = rule(source[x]);
  }
}
