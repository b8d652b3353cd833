/*
 * Keeps the hint switch and times in one file-wide state and applies them through an application
 * event filter and a proxy style. Both are installed once, on the first call to SetHintsEnabled or
 * SetHintTimes made while an application object exists.
 */
#include "ui_base/hints.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace orv {
namespace {

struct HintState {
  bool enabled = true;
  int delayMs = 700;
  int displayMs = 10000;
};
HintState hints;

// Eats tool-tip events while hints are off, and shows them for the chosen
// display time while they are on.
class THintFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    // Returning true consumes the event, so no tool tip appears while hints are off.
    if (!hints.enabled) return true;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* help = static_cast<QHelpEvent*>(event);
    if (!widget || widget->toolTip().isEmpty()) return false;
    // The tip is shown here so that displayMs applies; non-widgets and widgets without tip text
    // fall through to normal handling.
    QToolTip::showText(help->globalPos(), widget->toolTip(), widget, {}, hints.displayMs);
    return true;
  }
};

class THintStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return hints.delayMs;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

void Install() {
  static bool installed = false;
  // Without a QApplication nothing is installed and installed stays false, so a later call tries
  // again.
  if (installed || !qApp) return;
  installed = true;
  qApp->installEventFilter(new THintFilter);
  QApplication::setStyle(new THintStyle);
}

}  // namespace

void SetHintsEnabled(bool on) {
  Install();
  hints.enabled = on;
  if (!on) QToolTip::hideText();
}

bool HintsEnabled() { return hints.enabled; }

void SetHintTimes(int delayMs, int displayMs) {
  Install();
  hints.delayMs = delayMs;
  hints.displayMs = displayMs;
}

}  // namespace orv
