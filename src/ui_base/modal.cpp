#include "ui_base/modal.h"

#include <QCoreApplication>
#include <QDialog>

namespace orv {

namespace {
TModalHook& Hook() {
  static TModalHook hook;
  return hook;
}
}  // namespace

TModalHook SetModalHook(TModalHook hook) {
  TModalHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

int ShowModal(QDialog& dialog) {
  const int result = ShowModalResult(dialog);
  return result == kModalOk ? kModalOk : kModalCancel;
}

int ShowModalResult(QDialog& dialog) {
  int result = 0;
  if (Hook()) {
    // The hook may install another hook for the dialogs this one opens; it
    // runs on a copy so that replacing the installed one is safe.
    TModalHook hook = Hook();
    dialog.setResult(0);
    dialog.show();
    QCoreApplication::processEvents();
    result = hook(dialog);
    // A window the hook closed itself (a button it clicked) has its own result.
    if (dialog.isVisible())
      dialog.done(result);
    else
      result = dialog.result();
  } else {
    result = dialog.exec();
  }
  return result;
}

}  // namespace orv
