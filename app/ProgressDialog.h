// The progress of long work (a picture load, the best-curve search): a modal
// dialog with Cancel that appears only once the work has run for about half
// a second.
#pragma once

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QString>

#include <memory>

#include "LoadedPicture.h"

class QWidget;

class ProgressDialog {
public:
  ProgressDialog(QWidget* parent, QString label);
  ~ProgressDialog();
  // The callback for the work: false once the user pressed Cancel.
  LoadProgress Callback();

private:
  bool Report(long long done, long long total);

  QWidget* Parent;
  QString Label;
  QElapsedTimer Clock;
  std::unique_ptr<QProgressDialog> Dialog;
};
