// The figures of one rounding of a picture held whole (the window's area):
// the plain roundings' errors from the histograms, the dithered ones' from
// their pixels, the best sixteen levels and the uniform posterize from the
// histograms, and the SSIM of both roundings.
#pragma once

#include "CodeTables.h"
#include "Dithering.h"
#include "Figures.h"
#include "PixelRows.h"
#include "Ssim.h"
#include "WorkerPool.h"

struct RoundedFigures {
  RoundingFigures Figures;
  SsimSums SimpleSsim, SmartSsim;
};

// The original and its two roundings, alike in size; the SSIM's strips go
// to the pool's idle workers when one is given.
RoundedFigures MeasureRoundedPicture(const PixelRows& original, const PixelRows& simple, const PixelRows& smart,
                                     const CodeTables& tables, Dither dither, WorkerPool* pool = nullptr);
