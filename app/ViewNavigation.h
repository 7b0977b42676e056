// View navigation: "fit" and "1:1" over the left area, the line under it
// that says where the view lies, and the hand tool and keys that move a 1:1
// view. Each view is decoded afresh from the file off the event loop; the
// window hears of a view once it is whole (OnView) and draws it.
#pragma once

#include <QObject>
#include <QPoint>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "Controls.h"
#include "LoadedPicture.h"
#include "PictureView.h"
#include "ViewDecoder.h"
#include "WindowState.h"

class QKeyEvent;
class QWidget;

// The line under the left area: where the view lies ("x 200–713, y 100–613
// of 1100 × 700"); empty before any picture. The demo picture has one too:
// all of it is always shown.
std::string PositionOf(const ShownPicture& picture);

class ViewNavigation : public QObject {
public:
  // Makes "fit", "1:1" and the position line on the window. The picture is
  // the window's ShownPicture; showsPicture tells whether an area shows a
  // picture that the hand tool and the keys move.
  ViewNavigation(TForm& window, ShownPicture& picture, std::function<bool(const QObject*)> showsPicture);

  TSpeedButton *SpeedButton8, *SpeedButton9;  // "fit", "1:1"
  TLabel* Label10;
  std::unique_ptr<ViewDecoder> Views;

  // A view decoded whole, inside the picture as it is now: the window puts
  // it in place, then calls ViewShown.
  std::function<void(const ViewRequest&, LoadedPicture)> OnView;

  // Moves the 1:1 view by picture pixels, as the keys and the hand tool do.
  void MoveView(int dx, int dy);
  // A new picture was recorded: it starts at 1:1 from its top-left corner.
  void PictureShown();
  // The window put a view in place.
  void ViewShown();
  // Drops the requests not yet shown: back to the view shown.
  void Forget();
  // Whether views of the picture show different pixels: it is a file larger
  // than the area.
  bool ViewsDiffer() const;
  // The hand tool and the keys over an area; true for an event taken.
  bool AreaEvent(QObject* area, QEvent* event);

private:
  void ScaleChosen();
  // Asks for a view of the loaded picture, unless it is the one asked last.
  void RequestView(const PictureView& view);
  void Arrived(const ViewRequest& request, LoadedPicture picture);
  void Failed(std::exception_ptr error);
  bool AreaKey(const QKeyEvent& key);
  // An open hand over an area whose view moves, a closed one while dragging;
  // set as the pointer moves, since the chart's handles set the right
  // area's cursor while it shows the chart.
  void ShowHand(QWidget& area) const;
  void UpdatePositionLine();

  ShownPicture& Picture;
  std::function<bool(const QObject*)> ShowsPicture;
  // The view asked last: moves during a decode add up from it.
  PictureView Wanted;
  // A hand-tool drag: where the pointer took hold, and the view then.
  std::optional<QPoint> DragFrom;
  PictureView DragStart;
};
