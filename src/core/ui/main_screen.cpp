#include "core/ui/main_screen.h"

#include <QStatusBar>

#include "core/settings.h"

namespace orv {

TMainScreen::TMainScreen(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("Orvelle ");
  resize(800, 560);
  LoadSettings();
  statusBar()->showMessage("Ready");
}

}  // namespace orv
