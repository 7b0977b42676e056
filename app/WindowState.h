// The window's state: what the handlers computed and the work pictures they
// computed it on. TForm1 owns one; the handlers change it and the views
// draw from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "CodeTables.h"
#include "Figures.h"
#include "Graphics.h"
#include "PixelRows.h"
#include "WorkerPool.h"

// The points, the curve, the tables and the figures: a plain value, cheap to
// copy, so that a change can be kept aside and put back whole.
struct WindowDesign {
  CodePoints Points;  // X1, Y1, X2, Y2, X3, Y3 as the last "make tables" read them
  CodeTables Tables;  // its curve (CurveA, CurveB, CurveC), SwitchPoints and CodeValues
  std::optional<RoundingFigures> LastFigures;  // of the last "round colors"
};

// Whether the original holds a picture (the demo pattern or a loaded file)
// or still the white it was created as, which nothing is rounded for unasked.
enum class OriginalContent { Blank, Picture };

// The work pictures, 513 x 513 from FormCreate to FormDestroy, with the
// address of row 0 and the row step of each, taken once at creation.
struct WorkPictures {
  std::unique_ptr<TBitmap> OriginalPicture, SimplePicture, SmartPicture, DifferencePicture;
  std::uintptr_t OrigRow0 = 0, SimpleRow0 = 0, SmartRow0 = 0, DifferenceRow0 = 0;
  std::uintptr_t OrigStep = 0, SimpleStep = 0, SmartStep = 0, DifferenceStep = 0;
  OriginalContent Content = OriginalContent::Blank;

  // Creates the four in the order above: white, rows bottom-up
  // (EIntOverflow otherwise).
  void Create();
  // Frees them in the same order; nothing for pictures already freed.
  void Free();

  // A picture's rows, reached through its row 0 and step; Exception as
  // Existing gives it.
  PixelRows OriginalRows() const;
  PixelRows SimpleRows() const;
  PixelRows SmartRows() const;
  PixelRows DifferenceRows() const;
};

// The handlers may run when creating the pictures failed: then Exception
// "The work pictures could not be created".
TBitmap& Existing(const std::unique_ptr<TBitmap>& picture);

struct WindowState {
  WindowDesign Design;
  WorkPictures Pictures;
  WorkerPool Workers;  // the threads "best curve" searches on
};
