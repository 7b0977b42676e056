#include "LiveDesign.h"

#include <QCheckBox>
#include <QKeyEvent>

#include <array>

#include "ChartHandles.h"
#include "CodeChart.h"
#include "Exceptions.h"
#include "MainForm.h"
#include "PointsHistory.h"
#include "SysUtils.h"

namespace {

std::array<TEdit*, 6> Fields(const TForm1& form) {
  return {form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5, form.Edit6};
}

CodePoints ReadFields(const TForm1& form) {
  PointTexts texts;
  const std::array<TEdit*, 6> fields = Fields(form);
  for (std::size_t i = 0; i < fields.size(); ++i) texts[i] = fields[i]->Text();
  return ReadPoints(texts);
}

}  // namespace

LiveDesign::LiveDesign(TForm1& form)
    : Form(form), Compressed([this](const CodePoints& points) { Step(points, PendingGesture); }) {
  LiveBox = new QCheckBox(QStringLiteral("live"), &form);
  SetBounds(*LiveBox, 32, 550, 121, 17);
  LiveBox->setAccessibleName(QStringLiteral("live design"));
  LiveBox->setToolTip(QStringLiteral("Make the tables and round the picture with every change of the points"));
  QWidget::setTabOrder(form.Button6, LiveBox);

  MessageLine = new TLabel(&form, "");
  MessageLine->AutoSize = false;
  SetBounds(*MessageLine, 1072, 568, 153, 17);
  MessageLine->setAccessibleName(QStringLiteral("live design message"));

  Handles = new ChartHandles(*form.PaintBox2);
  for (TEdit* field : Fields(form)) {
    // The arrows move a selected point; Alt+1, 2 and 3 select one.
    field->installEventFilter(Handles);
    field->installEventFilter(this);
    // Typed edits only: the fields also show points set from code (a drag,
    // an undo, "best curve"), and those must not step again.
    connect(field, &QLineEdit::textEdited, this, [this] { FieldEdited(); });
  }
  connect(Handles, &ChartHandles::PointsMoved, this, &LiveDesign::PointsMoved);
  connect(Handles, &ChartHandles::DragFinished, this, [this] { Compressed.Flush(); });
  connect(Handles, &ChartHandles::SelectionChanged, this, [this] {
    if (ChartShown()) DrawChart();
  });
  connect(LiveBox, &QCheckBox::toggled, this, [this] { LiveToggled(); });
  connect(form.SpeedButton5, &QToolButton::toggled, this, [this] { UpdateHandleUse(); });

  History.setUndoLimit(100);
  AddHistoryKeys(form, History);
}

bool LiveDesign::IsOn() const { return LiveBox->isChecked(); }

bool LiveDesign::ChartShown() const { return Form.SpeedButton5->Down(); }

void LiveDesign::UpdateHandleUse() {
  const bool pointsMadeTables = Form.State.Design.Source == TablesSource::Points;
  Handles->SetUse(IsOn() && ChartShown() && pointsMadeTables ? HandleUse::On : HandleUse::Off);
}

void LiveDesign::LiveToggled() {
  if (!IsOn()) {
    Compressed.Flush();
    UpdateHandleUse();
    Handles->Select(NoHandle);
    ShowMessage({});
    if (ChartShown()) DrawChart();
    return;
  }
  UpdateHandleUse();
  // With no tables yet there is nothing in force to round with: the fields
  // give the first ones, as an edit of them would.
  if (Form.State.Design.Tables == CodeTables{}) {
    FieldEdited();
    return;
  }
  Handles->SetPoints(Form.State.Design.Points);
  Attempt([this] { ShowDesign(); });
}

void LiveDesign::FieldEdited() {
  if (!IsOn()) return;
  Attempt([this] {
    const CodePoints points = ReadFields(Form);
    Handles->SetPoints(points);
    Step(points, NoGesture);
  });
}

void LiveDesign::PointsMoved(const CodePoints& points, int gesture) {
  // The fields follow the hand at once; the tables and pictures follow as
  // fast as they can be made.
  SetFields(points);
  PendingGesture = gesture;
  Compressed.Post(points);
}

void LiveDesign::Step(const CodePoints& points, int gesture) {
  Attempt([&] {
    const WindowDesign before = Form.State.Design;
    AdoptPoints(points);
    Record(before, gesture);
    ShowDesign();
  });
}

template <class Change>
void LiveDesign::Attempt(Change change) {
  try {
    change();
  } catch (const Exception& error) {
    // While live no box interrupts the hand: the box's words go to the
    // message line, and the chart keeps the last good tables under the
    // handles where the points are now.
    ShowMessage(ErrorBoxText(error.what()));
    if (ChartShown()) DrawChart();
  }
}

void LiveDesign::TablesMade(const WindowDesign& before) {
  UpdateHandleUse();
  Handles->SetPoints(Form.State.Design.Points);
  ShowMessage({});
  Record(before, NoGesture);
}

void LiveDesign::TablesFitted() {
  UpdateHandleUse();
  ShowMessage({});
}

void LiveDesign::ChartDrawn() { Handles->Draw(Form.PaintBox2->Canvas()); }

void LiveDesign::Record(const WindowDesign& before, int gesture) {
  // The first tables have nothing before them to go back to.
  if (before.Tables == CodeTables{}) return;
  const CodePoints& after = Form.State.Design.Points;
  if (before.Points == after) return;
  History.push(new PointsChange(before.Points, after, [this](const CodePoints& points) { ApplyHistory(points); },
                                FirstRedo::AlreadyApplied, gesture));
}

void LiveDesign::ApplyHistory(const CodePoints& points) {
  // Undo and redo come from Qt's actions: errors go to the one handler.
  Application->Dispatch([&] {
    SetFields(points);
    Handles->SetPoints(points);
    AdoptPoints(points);
    ShowDesign();
  });
}

// The points and their tables become the design, or nothing changes when
// they make none.
void LiveDesign::AdoptPoints(const CodePoints& points) {
  const CodeTables tables = MakeTables(points);
  Form.State.Design.Points = points;
  Form.State.Design.Tables = tables;
  Form.State.Design.Source = TablesSource::Points;
  UpdateHandleUse();
  ShowMessage({});
}

void LiveDesign::ShowDesign() {
  if (ChartShown()) DrawChart();
  if (Form.State.Pictures.Content != OriginalContent::Picture) return;
  Form.Button3Click(&Form);
  // "round colors" draws the right area; the left one follows when it
  // shows the simple rounding.
  if (Form.SpeedButton2->Down()) Form.SpeedButton1Click(Form.SpeedButton2);
}

void LiveDesign::DrawChart() {
  TCanvas& canvas = Form.PaintBox2->Canvas();
  DrawDesignChart(canvas, Form.State.Design);
  Handles->Draw(canvas);
}

void LiveDesign::SetFields(const CodePoints& points) {
  const std::uint8_t values[] = {points.X1, points.Y1, points.X2, points.Y2, points.X3, points.Y3};
  const std::array<TEdit*, 6> fields = Fields(Form);
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->SetText(IntToStr(values[i]));
}

void LiveDesign::ShowMessage(const std::string& text) {
  MessageText = text;
  const QString full = QString::fromStdString(text);
  MessageLine->setText(MessageLine->fontMetrics().elidedText(full, Qt::ElideRight, MessageLine->width()));
  MessageLine->setToolTip(full);
  MessageLine->setAccessibleDescription(full);
}

bool LiveDesign::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && Handles->Use() == HandleUse::On) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.modifiers() == Qt::AltModifier && key.key() >= Qt::Key_1 && key.key() <= Qt::Key_3) {
      Handles->Select(key.key() - Qt::Key_1);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
