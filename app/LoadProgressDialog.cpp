#include "LoadProgressDialog.h"

#include <QWidget>

namespace {
constexpr int ShowAfterMilliseconds = 500;
constexpr int Steps = 1000;
}  // namespace

LoadProgressDialog::LoadProgressDialog(QWidget* parent) : Parent(parent) { Clock.start(); }

LoadProgressDialog::~LoadProgressDialog() = default;

LoadProgress LoadProgressDialog::Callback() {
  return [this](long long done, long long total) { return Report(done, total); };
}

bool LoadProgressDialog::Report(long long done, long long total) {
  // Short loads show nothing and take no input: events are processed only
  // once the modal dialog is up, so no other handler can run meanwhile.
  if (Clock.elapsed() < ShowAfterMilliseconds) return true;
  if (!Dialog) {
    Dialog = std::make_unique<QProgressDialog>(QObject::tr("Loading the picture…"),
                                               QObject::tr("Cancel"), 0, Steps, Parent);
    Dialog->setWindowModality(Qt::ApplicationModal);
    Dialog->setMinimumDuration(0);
    Dialog->setAutoClose(false);
    Dialog->setAutoReset(false);
  }
  const long long share = total > 0 ? done * Steps / total : 0;
  Dialog->setValue(static_cast<int>(share < 0 ? 0 : share > Steps ? Steps : share));
  return !Dialog->wasCanceled();
}
