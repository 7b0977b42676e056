#include "LiveDesign.h"

#include <QCheckBox>
#include <QKeyEvent>

#include <array>

#include "ChartHandles.h"
#include "CodeChart.h"
#include "Exceptions.h"
#include "PointsHistory.h"
#include "SysUtils.h"

namespace {

CodePoints ReadFields(const std::array<TEdit*, 6>& fields) {
  PointTexts texts;
  for (std::size_t i = 0; i < fields.size(); ++i) texts[i] = fields[i]->Text();
  return ReadPoints(texts);
}

}  // namespace

LiveDesign::LiveDesign(LiveWindow window)
    : Form(std::move(window)), Compressed([this](const CodePoints& points) { Step(points, PendingGesture); }) {
  TForm& form = Form.Window;
  LiveBox = new QCheckBox(QStringLiteral("live"), &form);
  SetBounds(*LiveBox, 32, 550, 121, 17);
  LiveBox->setAccessibleName(QStringLiteral("live design"));
  LiveBox->setToolTip(QStringLiteral("Make the tables and round the picture with every change of the points"));
  QWidget::setTabOrder(&Form.TabBefore, LiveBox);

  MessageLine = new TLabel(&form, "");
  MessageLine->AutoSize = false;
  SetBounds(*MessageLine, 1072, 568, 153, 17);
  MessageLine->setAccessibleName(QStringLiteral("live design message"));

  Handles = new ChartHandles(Form.ChartArea);
  for (TEdit* field : Form.Fields) {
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
  connect(&Form.ChartButton, &QToolButton::toggled, this, [this] { UpdateHandleUse(); });

  History.setUndoLimit(100);
  AddHistoryKeys(form, History);
}

bool LiveDesign::IsOn() const { return LiveBox->isChecked(); }

bool LiveDesign::ChartShown() const { return Form.ChartButton.Down(); }

void LiveDesign::UpdateHandleUse() {
  const bool pointsMadeTables = Form.Design.Source == TablesSource::Points;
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
  if (Form.Design.Tables == CodeTables{}) {
    FieldEdited();
    return;
  }
  Handles->SetPoints(Form.Design.Points);
  Attempt([this] { ShowDesign(); });
}

void LiveDesign::FieldEdited() {
  if (!IsOn()) return;
  Attempt([this] {
    const CodePoints points = ReadFields(Form.Fields);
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
    const TablesInForce before = Form.Design;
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

void LiveDesign::TablesChanged(const TablesInForce& before) {
  UpdateHandleUse();
  if (Form.Design.Source == TablesSource::Points) Handles->SetPoints(Form.Design.Points);
  ShowMessage({});
  Record(before, NoGesture);
}

void LiveDesign::ChartDrawn() { Handles->Draw(Form.ChartArea.Canvas()); }

void LiveDesign::Record(const TablesInForce& before, int gesture) {
  // The first tables have nothing before them to go back to.
  if (before.Tables == CodeTables{}) return;
  const TablesInForce& after = Form.Design;
  if (before == after) return;
  History.push(new HistoryStep<TablesInForce>(
      before, after, [this](const TablesInForce& tables) { ApplyHistory(tables); }, FirstRedo::AlreadyApplied,
      gesture));
}

void LiveDesign::ApplyHistory(const TablesInForce& tables) {
  // Undo and redo come from Qt's actions: errors go to the one handler.
  // The step puts back exactly what was in force: points and their tables,
  // or fitted tables.
  Application->Dispatch([&] {
    SetFields(tables.Points);
    Handles->SetPoints(tables.Points);
    static_cast<TablesInForce&>(Form.Design) = tables;
    UpdateHandleUse();
    ShowMessage({});
    ShowDesign();
  });
}

// The points and their tables become the design, or nothing changes when
// they make none.
void LiveDesign::AdoptPoints(const CodePoints& points) {
  const CodeTables tables = MakeTables(points);
  Form.Design.Points = points;
  Form.Design.Tables = tables;
  Form.Design.Source = TablesSource::Points;
  Form.Design.FittedPicture = 0;
  Form.Design.FittedName.clear();
  Form.Design.FileName.clear();
  UpdateHandleUse();
  ShowMessage({});
}

void LiveDesign::ShowDesign() { Form.ShowDesign(); }

void LiveDesign::DrawChart() {
  TCanvas& canvas = Form.ChartArea.Canvas();
  Form.DrawChart(canvas);
  Handles->Draw(canvas);
}

void LiveDesign::SetFields(const CodePoints& points) {
  const std::uint8_t values[] = {points.X1, points.Y1, points.X2, points.Y2, points.X3, points.Y3};
  for (std::size_t i = 0; i < Form.Fields.size(); ++i) Form.Fields[i]->SetText(IntToStr(values[i]));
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
