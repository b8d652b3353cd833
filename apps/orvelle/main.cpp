// Orvelle, the desktop fax program.
//
//   orvelle                     start (a second start raises the running window)
//   orvelle --quit-after-show   start, paint the main window once and exit
//   orvelle --screenshots DIR   render every window to DIR/<ClassName>.png
//   orvelle FILE.ofa            show a fax file in the view window
//   orvelle --help, --version
#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "ui_base/modal.h"
#include "faximage/ofa_file.h"
#include "faximage/windows/fax_view_form.h"

#include "core/modem_helpers.h"
#include "core/settings.h"
#include "core/ui/main_screen.h"
#include "core/ui/screenshots.h"
#include "core/ui/single_instance.h"
#include "ui_base/window_helpers.h"
#include "faxmodem/port/ui/select_port_form.h"
#include "setup/ui/setup_ui.h"

namespace {

const char* kHelp =
    "Usage: orvelle [FILE.ofa]\n"
    "       orvelle --screenshots DIR | --quit-after-show | --help | --version\n\n"
    "Orvelle, a fax program for Class 1, 2 and 2.0 fax modems (or the built-in\n"
    "virtual fax line, device \"virtual:\").\n\n"
    "  FILE.ofa            show the fax file in the view window, then exit\n"
    "  --screenshots DIR   render every window with sample data to DIR/<Class>.png\n"
    "  --quit-after-show   start, paint the main window once and exit\n"
    "  --help              this text\n"
    "  --version           the version\n\n"
    "Without arguments the main window opens (a second start raises it). The\n"
    "settings, logs and faxes live in the program folder: $ORVELLE_HOME, or\n"
    "~/.local/share/orvelle/. The command-line tool is orvfax; see orvelle(1)\n"
    "and orvfax(1).\n";

// Shows an OFA file in the view window, as a file manager's "open" asks.
int ViewFile(const QString& file) {
  if (!orv::TOfaReader::IsOfaFile(file.toStdString())) {
    std::fprintf(stderr, "orvelle: %s is not an OFA fax file\n", file.toLocal8Bit().constData());
    return 1;
  }
  const QString path = QFileInfo(file).absoluteFilePath();
  orv::TFaxViewer viewer(path, "Fax File: " + path);
  return orv::ShowModal(viewer) >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before any display is needed.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("orvelle %s\n", orv::kVersionText);
      return 0;
    }
  }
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

  if (args.size() == 2 && !args[1].startsWith("--")) return ViewFile(args[1]);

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
