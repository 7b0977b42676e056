// The window's state: what the handlers computed and the work pictures they
// computed it on. TForm1 owns one; the handlers change it and the views
// draw from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CodeChart.h"
#include "CodeTables.h"
#include "Figures.h"
#include "FiguresText.h"
#include "Graphics.h"
#include "GreyPicture.h"
#include "PictureSide.h"
#include "PictureView.h"
#include "PixelRows.h"
#include "WorkerPool.h"

// Figures with what they were measured on: the tables and the picture.
struct MeasuredFigures {
  RoundingFigures Figures;
  CodeTables Tables;
  unsigned Picture = 0;  // the ShownPicture::Serial of the picture
  RoundingSsim Ssim;
  std::string View;      // the position line of the view they were measured on
};

// The points, the curve, the tables and the figures: a plain value, cheap to
// copy, so that a change can be kept aside and put back whole.
// Whether the tables in force came from the points, were fitted to the
// picture by "best tables", or were opened from a tables file without
// points (then no curve made them).
enum class TablesSource { Points, Fitted, File };

// The tables in force and where they came from: what one undo step puts
// back whole.
struct TablesInForce {
  CodePoints Points;  // X1, Y1, X2, Y2, X3, Y3 as the last "make tables" read them
  CodeTables Tables;  // its curve (CurveA, CurveB, CurveC), SwitchPoints and CodeValues
  TablesSource Source = TablesSource::Points;
  // For fitted tables: the picture they were fitted to (its ShownPicture
  // Serial and Name).
  unsigned FittedPicture = 0;
  std::string FittedName;
  // For tables opened from a file without points: the file's name.
  std::string FileName;

  bool operator==(const TablesInForce&) const = default;
};

struct WindowDesign : TablesInForce {
  std::optional<MeasuredFigures> LastFigures;  // of the last "round colors"
};

// A rectangle of the work picture, in its pixels.
struct PictureRegion {
  int Left = 0, Top = 0;
  int Width = 0, Height = 0;
};

// The picture last put into OriginalPicture, as the user knows it. Its
// region is what the figures and "best curve" measure: what lies around it
// is left over from earlier pictures.
struct ShownPicture {
  std::string Name;           // the file's name, or "demo picture"; empty before any picture
  std::string Path;           // the file, read again for each view; empty for the demo picture
  int Width = 0, Height = 0;  // its own size
  PictureRegion Region{0, 0, PictureSide, PictureSide};  // where its pixels lie in the work picture;
                                                         // before any picture, the whole white one
  std::vector<std::string> Warnings;  // of its load
  unsigned Serial = 0;        // one more for each picture shown; a new view of it keeps it
  PictureView View;           // which part of it the areas show, and how
  PictureView Held;           // which part of it the region holds, and how: the view, or a 1:1 view
                              // round a zoomed one
  int Block = 1;              // the side of the blocks a fit view averages; 1 at full size
  // How the window makes pictures grey before anything else, the "grey"
  // box's choice; none: in their colours. It holds before any picture, and
  // each picture shown after is made grey so.
  std::optional<Greying> Grey;
};

// A point of an area over the picture shown: the picture's pixel there, and
// where that pixel lies in the work pictures.
struct PointOnPicture {
  int X = 0, Y = 0;
  int WorkX = 0, WorkY = 0;
};

// The picture's pixel under the area's point (x, y), or nothing where the
// area shows no pixel of it.
std::optional<PointOnPicture> PointAt(const ShownPicture& picture, int x, int y);

// The chart of the design's tables: with their curve when points made them,
// and the overlays of a picture's values when given.
void DrawDesignChart(TCanvas& canvas, const WindowDesign& design, const ChannelCounts* values = nullptr);

// Whether the original holds a picture (the demo pattern or a loaded file)
// or still the white it was created as, which nothing is rounded for unasked.
enum class OriginalContent { Blank, Picture };

// The work pictures, 513 x 513 from FormCreate to FormDestroy, with the
// address of row 0 and the row step of each, taken once at creation.
struct WorkPictures {
  std::unique_ptr<TBitmap> OriginalPicture, SimplePicture, SmartPicture, DifferencePicture;
  std::uintptr_t OrigRow0 = 0, SimpleRow0 = 0, SmartRow0 = 0, DifferenceRow0 = 0;
  std::uintptr_t OrigStep = 0, SimpleStep = 0, SmartStep = 0, DifferenceStep = 0;
  // The uniform posterize of the original, made with the others by "round
  // colors", for the left area's "uniform" view.
  std::unique_ptr<TBitmap> UniformPicture;
  std::uintptr_t UniformRow0 = 0, UniformStep = 0;
  OriginalContent Content = OriginalContent::Blank;

  // Creates the five in the order above: white, rows bottom-up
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
  PixelRows UniformRows() const;
};

// The handlers may run when creating the pictures failed: then Exception
// "The work pictures could not be created".
TBitmap& Existing(const std::unique_ptr<TBitmap>& picture);

// Whether the last figures still tell of what the window shows.
enum class FiguresBelong { Nowhere, Here, ToPreviousPicture, ToPreviousTables, ToPreviousPictureAndTables };

struct WindowState {
  WindowDesign Design;
  WorkPictures Pictures;
  WorkerPool Workers;  // the threads "best curve" searches on
  ShownPicture Picture;
  // While B or the middle button is held: the areas that show a picture
  // show the original.
  bool OriginalHeld = false;

  // The rows of the shown picture's region of OriginalPicture.
  PixelRows ShownRows() const;
  // The same region of any rows as large as the work pictures.
  PixelRows ShownPart(const PixelRows& whole) const;
  // Nowhere before the first "round colors"; Here when measured with the
  // tables and on the picture now in the window.
  FiguresBelong Figures() const;
  // Records a new picture in OriginalPicture, made grey as the one before
  // it was (its Grey carries over). The same picture made grey or back in
  // its colours is a new one too: figures and fitted tables of the other do
  // not tell of it.
  void Show(ShownPicture picture);
};
