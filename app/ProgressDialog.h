// The progress of long work (a picture load, the best-curve search): a modal
// dialog with Cancel that appears only once the work has run for a while,
// half a second unless the maker says otherwise.
#pragma once

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QString>

#include <chrono>
#include <memory>

#include "Progress.h"

class QWidget;

class ProgressDialog {
public:
  ProgressDialog(QWidget* parent, QString label,
                 std::chrono::milliseconds showAfter = std::chrono::milliseconds(500));
  ~ProgressDialog();
  // The callback for the work: false once the user pressed Cancel.
  ProgressCallback Callback();

private:
  bool Report(long long done, long long total);

  QWidget* Parent;
  QString Label;
  std::chrono::milliseconds ShowAfter;
  QElapsedTimer Clock;
  std::unique_ptr<QProgressDialog> Dialog;
};
