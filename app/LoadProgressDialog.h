// The progress of a long picture load: a modal dialog with Cancel that
// appears only once a load has run for about half a second.
#pragma once

#include <QElapsedTimer>
#include <QProgressDialog>

#include <memory>

#include "LoadedPicture.h"

class QWidget;

class LoadProgressDialog {
public:
  explicit LoadProgressDialog(QWidget* parent);
  ~LoadProgressDialog();
  // The callback for the decoder: false once the user pressed Cancel.
  LoadProgress Callback();

private:
  bool Report(long long done, long long total);

  QWidget* Parent;
  QElapsedTimer Clock;
  std::unique_ptr<QProgressDialog> Dialog;
};
