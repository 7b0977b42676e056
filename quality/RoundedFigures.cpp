/*
 * Measures two roundings of one picture: errors come from the original's histograms, or from the
 * pixels when dithered, and SSIM from one call covering both.
 */
#include "RoundedFigures.h"

#include "Histogram.h"

RoundedFigures MeasureRoundedPicture(const PixelRows& original, const PixelRows& simple, const PixelRows& smart,
                                     const CodeTables& tables, Dither dither, WorkerPool* pool) {
  RoundedFigures measured{MeasureRoundings(CountChannels(original), tables), {}, {}};
  // Dithered roundings are no per-value map: their errors come from the pixels.
  if (dither != Dither::None) {
    measured.Figures.Simple = MeasureError(original, simple);
    measured.Figures.Smart = MeasureError(original, smart);
  }
  // This order fixes the indices below: sums[0] is simple's, sums[1] smart's.
  const PixelRows roundings[] = {simple, smart};
  const std::vector<SsimSums> sums = MeasureSsim(original, roundings, pool);
  measured.SimpleSsim = sums[0];
  measured.SmartSsim = sums[1];
  return measured;
}
