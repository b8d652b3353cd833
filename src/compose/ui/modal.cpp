#include "compose/ui/modal.h"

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
  int result = 0;
  if (Hook()) {
    // The hook may install another hook for the dialogs this one opens; it
    // runs on a copy so that replacing the installed one is safe.
    TModalHook hook = Hook();
    dialog.setResult(0);
    dialog.show();
    QCoreApplication::processEvents();
    result = hook(dialog);
    if (dialog.isVisible()) dialog.done(result);
  } else {
    result = dialog.exec();
  }
  return result == kModalOk ? kModalOk : kModalCancel;
}

}  // namespace orv
