// Orvelle, the desktop fax program.
#include <QApplication>
#include <QTimer>

#include "core/settings.h"
#include "core/ui/main_screen.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvelle");
  QApplication::setApplicationVersion(orv::kVersionText);
  const QStringList args = QApplication::arguments();

  orv::TMainScreen mainScreen;
  mainScreen.show();
  if (args.contains("--quit-after-show")) QTimer::singleShot(0, &app, &QApplication::quit);
  return QApplication::exec();
}
