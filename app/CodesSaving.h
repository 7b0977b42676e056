// "Save codes as…" on the right area's menu: the codes of the whole picture
// shown, packed for a panel, as the command line's round --codes writes
// them. It asks for the layout, then the file, whose ending chooses the
// container (.bin, .h, .png), and for a C header the names' prefix.
#pragma once

#include <QStringList>

#include <string>

#include "Controls.h"
#include "Dithering.h"
#include "PanelCodes.h"
#include "WindowState.h"

class QWidget;

// The layouts as the dialog offers them, each with its orders.
QStringList CodesLayoutChoices();
CodesLayout CodesLayoutOfChoice(int choice);

class CodesSaving {
public:
  CodesSaving(QWidget* window, TSaveDialog& dialog, const WindowState& state)
      : Window(window), Dialog(dialog), State(state) {}

  // Whether there is anything to save: a picture and tables.
  bool CanSave() const;
  // The dialogs, then the codes by the tables in force and the dither given,
  // with a progress dialog for a large file. Nothing is written when any
  // dialog is cancelled.
  void Save(const DitherChoice& dither);

private:
  std::string ProposedName() const;

  QWidget* Window;
  TSaveDialog& Dialog;
  const WindowState& State;
  // What the last save chose, offered again.
  std::string FileName, Prefix = "picture";
  int LayoutChoice = -1;
};
