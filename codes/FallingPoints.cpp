/*
 * Finds the first code whose successor has a lower switching point, and words the warning about
 * it; equal neighbours are no fall.
 */
#include "FallingPoints.h"

std::optional<int> FirstFall(const CodeTable& switchPoints) {
  // Index 0 is always 0: nothing falls from it.
  for (int code = 1; code + 1 < CodeCount; ++code)
    if (switchPoints[code + 1] < switchPoints[code]) return code;
  return std::nullopt;
}

std::string FallingPointsWarning(int code) {
  return "the switching points fall between codes " + std::to_string(code) + " and " + std::to_string(code + 1) +
         ": such tables skip codes";
}
