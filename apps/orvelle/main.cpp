// Orvelle, the desktop fax program.
//
//   orvelle                     start (a second start raises the running window)
//   orvelle --quit-after-show   start, paint the main window once and exit
//   orvelle --screenshots DIR   render every window to DIR/<ClassName>.png
#include <QApplication>
#include <QTimer>

#include "core/modem_helpers.h"
#include "core/settings.h"
#include "core/ui/main_screen.h"
#include "core/ui/screenshots.h"
#include "core/ui/single_instance.h"
#include "ui_base/window_helpers.h"
#include "faxmodem/port/ui/select_port_form.h"
#include "setup/ui/setup_ui.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvelle");
  QApplication::setApplicationVersion(orv::kVersionText);
  const QStringList args = QApplication::arguments();

  const int shots = args.indexOf("--screenshots");
  if (shots >= 0) {
    if (shots + 1 >= args.size()) {
      fprintf(stderr, "orvelle: --screenshots needs a folder\n");
      return 2;
    }
    return orv::WriteScreenshots(args[shots + 1]);
  }

  // The serial layer resolves COM n through [Ports], asks with the "Select
  // Port" dialog, and keeps the windows alive while it waits.
  orv::InstallComPortResolver();
  orv::InstallPortUi();
  // The send dialog's Preferences button opens the preferences wizard.
  orv::InstallSetupUi();

  orv::TSingleInstance instance;
  if (instance.AnotherInstanceRuns()) return 0;

  const bool quitAfterShow = args.contains("--quit-after-show");
  if (quitAfterShow) orv::SetMessageResponder([](const QString&, const QString&) { return false; });
  orv::TMainScreen mainScreen;
  // Quick setup at the first start (and until it is confirmed once); a
  // start that only paints the window once asks nothing.
  if (!quitAfterShow) mainScreen.OnQuickSetup = [&mainScreen] { orv::RunQuickSetup(&mainScreen); };
  instance.Listen([&mainScreen] { orv::RaiseWindow(&mainScreen); });
  mainScreen.show();
  if (quitAfterShow) {
    // Quit once the first paint has happened: the queued call runs after the
    // show and its paint events.
    QTimer::singleShot(0, &app, [&app] {
      QCoreApplication::processEvents();
      app.quit();
    });
  }
  return QApplication::exec();
}
