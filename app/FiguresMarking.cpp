/*
 * Sets the label's palette and tooltip afresh from the window's state, leaving both untouched when
 * the figures belong nowhere.
 */
#include "FiguresMarking.h"

#include "StatusLine.h"

void MarkFigures(TLabel& label, const WindowState& state) {
  const FiguresBelong belong = state.Figures();
  if (belong == FiguresBelong::Nowhere) return;
  // Starting from the parent's palette, not the label's own, lets an earlier grey disappear once
  // the figures belong here again.
  QPalette colours = label.parentWidget()->palette();
  if (belong != FiguresBelong::Here)
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Disabled, QPalette::WindowText));
  label.setPalette(colours);
  const std::string note = FiguresBelongNote(belong);
  const MeasuredFigures& last = *state.Design.LastFigures;
  std::string figures = FiguresTooltip(last.Figures, last.Ssim);
  // Which view they are of: the label has no line to spare.
  if (!last.View.empty()) figures += "\n\nMeasured on " + last.View;
  label.setToolTip(QString::fromStdString(note.empty() ? figures : note + "\n\n" + figures));
}
