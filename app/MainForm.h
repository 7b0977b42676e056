// The main window: its controls at their fixed places, the handlers they
// fire, its state and the frames round the drawing areas.
#pragma once

#include <QPoint>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "CodesSaving.h"
#include "Controls.h"
#include "DitherRow.h"
#include "Dithering.h"
#include "Forms.h"
#include "Graphics.h"
#include "LiveDesign.h"
#include "PointerLine.h"
#include "PictureView.h"
#include "ViewDecoder.h"
#include "ViewNavigation.h"
#include "WindowState.h"

class QCheckBox;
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
  // The status line: what lies under the pointer, else the picture's size,
  // name and warnings.
  PointerLine* Status;
  // The dither both roundings take: none (at start), Floyd-Steinberg or
  // ordered, in sRGB values or in linear light.
  DitherRow* Dithers;
  // "best tables", "any x" for "best curve" and the "uniform" view.
  TButton* Button7;
  QCheckBox* CheckBox1;
  TSpeedButton* SpeedButton7;
  // What "best tables" fits under: "black", "white" and "rising".
  QCheckBox *CheckBox2, *CheckBox3, *CheckBox4;
  // "open tables…", past the chart's view buttons, and its dialog.
  TButton* Button8;
  std::unique_ptr<TOpenDialog> OpenDialog2;
  // The drawing areas' context menus and what they save with.
  std::unique_ptr<TPopupMenu> PopupMenu1, PopupMenu2;
  std::unique_ptr<TSaveDialog> SaveDialog1;
  // "Save codes as…": the codes of the whole picture for a panel.
  std::unique_ptr<CodesSaving> Codes;
  // The views of a loaded picture: "fit" and "1:1" (down at start), the
  // line under the left area that says where the view lies, and the hand
  // tool and keys that move it.
  ViewNavigation* Navigation;
  // On at start: the code table shows the picture's values behind its bars
  // and each code's share of them.
  QCheckBox* ValuesBox;
  // Off at start: "grey" makes the picture grey before everything else, by
  // luma, or by the luminance of linear light with "linear" (which only
  // "grey" on lets choose).
  QCheckBox *GreyBox, *GreyLinearBox;

  WindowState State;
  // The "live" check box, its message line, the chart's handles and the
  // history of the points.
  std::unique_ptr<LiveDesign> Live;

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
  // A change of "grey" or "linear": the picture shown made grey or back in
  // its colours, then all that follows from it.
  void GreyChanged();
  void Button7Click(TObject* Sender);
  void Button8Click(TObject* Sender);

  // What "open tables…" does once a name is chosen; also for a tables file
  // dropped on the window. The file's tables become those in force as one
  // undo step; a file that holds none changes nothing.
  void OpenTables(const std::string& path);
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
  // Follows the pointer over both drawing areas, for the status line and
  // the hand tool.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // B held shows the original in the picture areas, as the middle button
  // does.
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  // What the view buttons name: each area shows the view of its pressed
  // button, drawn from the state by ShowAreas alone.
  enum class AreaView { Original, Simple, Uniform, Smart, CodeTable, Difference };
  AreaView ShownView(const TPaintBox& area) const;
  // Draws each area that shows anything (and the one whose button was just
  // pressed) as its pressed button names it.
  void ShowAreas(const TPaintBox* pressed = nullptr);
  // The chart of the design, with the overlays of the picture's values
  // while "values" is on and a picture is shown.
  void DrawChart(TCanvas& canvas) const;
  // While B or the middle button is held, the areas show the original.
  void HoldOriginal(bool held);
  // Puts tables in force as one history step, and shows the chart.
  void PutInForce(const TablesInForce& tables);
  // The window's answer to a changed design: round again when a picture is
  // there, else show the areas.
  void ShowDesign();
  // The roundings of the shown picture into the work pictures, as the whole
  // picture's rounding has them.
  void RoundShownPicture(const DitherChoice& dither);
  // The line under the figures that says where fitted tables came from.
  std::string TablesSourceLine(const RoundingFigures& figures) const;
  // After a picture was put into OriginalPicture and recorded in the state.
  void ShowNewPicture();
  // Puts a decoded view of the picture in the original and shows it.
  void ShowView(const ViewRequest& request, LoadedPicture picture);
  // The greying the "grey" and "linear" boxes choose; none: colours.
  std::optional<Greying> GreyChosen() const;
  // The picture shown put afresh into the original, made grey so (the demo
  // picture made again, a file's view decoded again). Raises the decoder's
  // errors before anything changes.
  void PutOriginalGreyed(const std::optional<Greying>& grey);
  // Whether an area shows a picture that the hand tool and the keys move.
  bool ShowsPicture(const QObject* area) const;
  // The names "Save picture as…" and "Save tables as…" propose: the last
  // of each kind.
  std::string PictureFileName;
  std::string TablesFileName = "tables.h";
  // The prefix last given to a C header's names.
  std::string TablesPrefix;
  // What "Save picture as…" and "Copy picture" give of an area.
  PixelRows AreaPicture(const TPaintBox& area) const;
};

extern TForm1* Form1;

// A frame two pixels wide just outside the paint box, on the window's
// canvas: black at the top and left, grey at the bottom and right.
void DrawFrame(TPaintBox* box);
