#include "ProgressDialog.h"

#include <QWidget>

#include <utility>

namespace {
constexpr int Steps = 1000;
}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent, QString label, std::chrono::milliseconds showAfter)
    : Parent(parent), Label(std::move(label)), ShowAfter(showAfter) {
  Clock.start();
}

ProgressDialog::~ProgressDialog() = default;

ProgressCallback ProgressDialog::Callback() {
  return [this](long long done, long long total) { return Report(done, total); };
}

bool ProgressDialog::Report(long long done, long long total) {
  // Short loads show nothing and take no input: events are processed only
  // once the modal dialog is up, so no other handler can run meanwhile.
  if (Clock.elapsed() < ShowAfter.count()) return true;
  if (!Dialog) {
    Dialog = std::make_unique<QProgressDialog>(Label,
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
