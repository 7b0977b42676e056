// View navigation: "fit", "1:1" and the zoom steps over the left area, the
// line under it that says where the view lies, and the hand tool, wheel and
// keys that move and zoom a full-size view. Each view is decoded afresh from
// the file off the event loop; the window hears of a view once it is whole
// (OnView) and draws it. A zoomed view is cut from the 1:1 pixels the work
// pictures hold, which are decoded again only when it leaves them.
#pragma once

#include <QObject>
#include <QPoint>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "Controls.h"
#include "LoadedPicture.h"
#include "PictureView.h"
#include "ViewDecoder.h"
#include "WindowState.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QWidget;

// The line under the left area: where the view lies ("x 200–713, y 100–613
// of 1100 × 700", "x 200–264, y 100–164 of 1500 × 1000 at 8:1"); empty
// before any picture. The demo picture has one too: all of it is always
// shown at 1:1.
std::string PositionOf(const ShownPicture& picture);
// The same for the pixels the work pictures hold, which the figures measure.
std::string HeldPositionOf(const ShownPicture& picture);

// Whether a zoomed view has the grid between its pixels.
enum class ZoomGrid { Off, On };
// The grid lies over views from 8:1, in a colour the chart never uses.
inline constexpr int GridZoom = 8;
inline constexpr TColor ZoomGridColor = 0x00FF00FF;

// Draws what an area shows of a work picture for the picture's view: the
// work picture itself at 1:1 and fit; at a zoom step, the view's part of
// it, each pixel a square, white past the picture's edge.
void DrawView(TCanvas& canvas, const PixelRows& work, const ShownPicture& picture, ZoomGrid grid);

class ViewNavigation : public QObject {
public:
  // Makes "fit", "1:1", the zoom steps, "grid" and the position line on the
  // window. The picture is the window's ShownPicture; showsPicture tells
  // whether an area shows a picture that the hand tool and the keys move;
  // areas are the two drawing areas, which zoom keys act round the pointer
  // over.
  ViewNavigation(TForm& window, ShownPicture& picture, std::function<bool(const QObject*)> showsPicture,
                 std::array<TPaintBox*, 2> areas);

  TSpeedButton *SpeedButton8, *SpeedButton9;  // "fit", "1:1"
  QComboBox* ZoomBox;                         // 2:1, 4:1, 8:1, 16:1
  QCheckBox* GridBox;                         // "grid", off at start
  TLabel* Label10;
  std::unique_ptr<ViewDecoder> Views;

  // A view decoded whole, inside the picture as it is now: the window puts
  // it in place, then calls ViewShown.
  std::function<void(const ViewRequest&, LoadedPicture)> OnView;
  // The view changed within the pixels held, or the grid was switched: the
  // window draws the areas again.
  std::function<void()> OnRedraw;

  // Moves the full-size view by picture pixels, as the keys and the hand
  // tool do.
  void MoveView(int dx, int dy);
  // Goes to a zoom step (1 for 1:1) keeping the picture pixel under the
  // area's point (x, y) in place.
  void ZoomTo(int zoom, int x, int y);
  // One zoom step in (+1) or out (-1) round the area's point; out of 1:1
  // goes to fit where views differ.
  void StepZoom(int steps, int x, int y);
  // A new picture was recorded: it starts at 1:1 from its top-left corner.
  void PictureShown();
  // The window put a view in place.
  void ViewShown();
  // Drops the requests not yet shown: back to the view shown.
  void Forget();
  // Whether views of the picture show different pixels: it is a file larger
  // than the area.
  bool ViewsDiffer() const;
  ZoomGrid Grid() const;
  // The hand tool, the wheel and the keys over an area; true for an event
  // taken.
  bool AreaEvent(QObject* area, QEvent* event);

private:
  void ScaleChosen();
  // Asks for a view of the loaded picture, unless it is the one asked last.
  void RequestView(const PictureView& view);
  void Arrived(const ViewRequest& request, LoadedPicture picture);
  void Failed(std::exception_ptr error);
  bool AreaKey(const QKeyEvent& key);
  // The zoom keys act round the pointer while it is over an area, else
  // round the area's centre.
  void StepZoomAtPointer(int steps);
  // An open hand over an area whose view moves, a closed one while dragging;
  // set as the pointer moves, since the chart's handles set the right
  // area's cursor while it shows the chart.
  void ShowHand(QWidget& area) const;
  // The buttons and the zoom box as the view asked last has them.
  void ShowScale();
  void UpdatePositionLine();

  ShownPicture& Picture;
  std::function<bool(const QObject*)> ShowsPicture;
  std::array<TPaintBox*, 2> Areas;
  // The view asked last: moves during a decode add up from it.
  PictureView Wanted;
  // A hand-tool drag: where the pointer took hold, and the view then.
  std::optional<QPoint> DragFrom;
  PictureView DragStart;
};
