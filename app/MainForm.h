// The main window: its controls at their fixed places, the handlers they
// fire, its state and the frames round the drawing areas.
#pragma once

#include <QPoint>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "Controls.h"
#include "DitherRow.h"
#include "Dithering.h"
#include "Forms.h"
#include "Graphics.h"
#include "LiveDesign.h"
#include "PictureView.h"
#include "ViewDecoder.h"
#include "WindowState.h"

class QCheckBox;
class QKeyEvent;
class QRadioButton;

class TForm1 : public TForm {
public:
  TForm1();

  TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
  TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6;
  TPaintBox *PaintBox1, *PaintBox2;
  TSpeedButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4;
  TButton *Button1, *Button2, *Button3;
  TSpeedButton* SpeedButton5;
  TButton* Button5;
  std::unique_ptr<TOpenDialog> OpenDialog1;
  // Beyond the original window: the figures of the last "round colors", the
  // difference view and "best curve".
  TLabel* Label8;
  TSpeedButton* SpeedButton6;
  TButton* Button6;
  // The status line: the values under the pointer, else the picture's size,
  // name and warnings.
  TLabel* Label9;
  // The dither both roundings take: none (at start), Floyd-Steinberg or
  // ordered, in sRGB values or in linear light.
  DitherRow* Dithers;
  // "best tables", "any x" for "best curve" and the "uniform" view.
  TButton* Button7;
  QCheckBox* CheckBox1;
  TSpeedButton* SpeedButton7;
  // The drawing areas' context menus and what they save with.
  std::unique_ptr<TPopupMenu> PopupMenu1, PopupMenu2;
  std::unique_ptr<TSaveDialog> SaveDialog1;
  // The views of a loaded picture: "fit" and "1:1" (down at start), and the
  // line under the left area that says where the view lies.
  TSpeedButton *SpeedButton8, *SpeedButton9;
  TLabel* Label10;

  WindowState State;
  // The "live" check box, its message line, the chart's handles and the
  // history of the points.
  std::unique_ptr<LiveDesign> Live;
  // The decodes of the views of a loaded picture, off the event loop.
  std::unique_ptr<ViewDecoder> Views;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormPaint(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void SpeedButton1Click(TObject* Sender);
  void Button6Click(TObject* Sender);
  // A change of the dither: rounds again at once once anything was rounded.
  void DitherChanged();
  void Button7Click(TObject* Sender);
  // "fit" or "1:1" pressed.
  void SpeedButton8Click(TObject* Sender);
  // Moves the 1:1 view by picture pixels, as the keys and the hand tool do.
  void MoveView(int dx, int dy);

  // What "load picture" does once a name is chosen; also for a picture named
  // on the command line or dropped on the window.
  void LoadPicture(const std::string& path);

  // The context menus' items: a picture of an area, the tables.
  void SavePictureOf(TPaintBox& area);
  void CopyPictureOf(TPaintBox& area);
  void SaveTablesClick(TObject* Sender);
  void CopyTablesClick(TObject* Sender);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Follows the pointer over both drawing areas for the status line.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // What the view buttons name: each area shows the view of its pressed
  // button, drawn from the state by ShowAreas alone.
  enum class AreaView { Original, Simple, Uniform, Smart, CodeTable, Difference };
  AreaView ShownView(const TPaintBox& area) const;
  // Draws each area that shows anything (and the one whose button was just
  // pressed) as its pressed button names it.
  void ShowAreas(const TPaintBox* pressed = nullptr);
  // Puts tables in force as one history step, and shows the chart.
  void PutInForce(const TablesInForce& tables);
  // The window's answer to a changed design: round again when a picture is
  // there, else show the areas.
  void ShowDesign();
  // The roundings of the shown picture into the work pictures, as the whole
  // picture's rounding has them.
  void RoundShownPicture(const DitherChoice& dither);
  // The region of the work pictures that the picture shown covers.
  PixelRows ShownRegion(const TBitmap& picture) const;
  // The line under the figures that says where fitted tables came from.
  std::string TablesSourceLine(const RoundingFigures& figures) const;
  // After a picture was put into OriginalPicture and recorded in the state.
  void ShowNewPicture();
  // The figures label's colour and tooltip: greyed, and saying what they
  // belong to, when they no longer tell of the picture and tables shown.
  void MarkFigures();
  void UpdateStatusLine();
  // Asks for a view of the loaded picture, unless it is the one asked last.
  void RequestView(const PictureView& view);
  void ShowView(const ViewRequest& request, LoadedPicture picture);
  void ViewFailed(std::exception_ptr error);
  // Drops the requests not yet shown: back to the view shown.
  void ForgetViewRequests();
  // Whether views of the picture show different pixels: it is a file larger
  // than the area.
  bool ViewsDiffer() const;
  // Whether an area shows a picture that the hand tool and the keys move.
  bool ShowsPicture(const QObject* area) const;
  bool AreaKey(const QKeyEvent& key);
  // An open hand over an area whose view moves, a closed one while dragging;
  // set as the pointer moves, since the chart's handles set the right
  // area's cursor while it shows the chart.
  void ShowHand(QWidget& area) const;
  void UpdatePositionLine();
  // Where the pointer is, while it is over a drawing area, and which.
  std::optional<QPoint> Pointer;
  const QObject* PointerArea = nullptr;
  // The names "Save picture as…" and "Save tables as…" propose: the last
  // of each kind.
  std::string PictureFileName;
  std::string TablesFileName = "tables.h";
  // What "Save picture as…" and "Copy picture" give of an area.
  PixelRows AreaPicture(const TPaintBox& area) const;
  // The view asked last: moves during a decode add up from it.
  PictureView Wanted;
  // A hand-tool drag: where the pointer took hold, and the view then.
  std::optional<QPoint> DragFrom;
  PictureView DragStart;
};

extern TForm1* Form1;

// A frame two pixels wide just outside the paint box, on the window's
// canvas: black at the top and left, grey at the bottom and right.
void DrawFrame(TPaintBox* box);
