/*
 * Checks that window geometry is saved to and restored from the ini file, and that help context
 * numbers lead to help pages that exist. Each placement test makes its own TempHome, so saved
 * sections never carry over from one test to the next.
 */
#include "ui_base/window_helpers.h"

#include <gtest/gtest.h>

#include "../support/test_application.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QScreen>

#include "core/ini_file.h"
#include "core/program_folder.h"
#include "ui_base/help.h"
#include "core/ui/main_screen.h"
#include "temp_home.h"

namespace orv {
namespace {


TEST(WindowPlacement, SavedThenRestoredFittedToTheScreen) {
  testing::TempHome home;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  {
    TMainScreen w;
    w.setGeometry(40, 50, 300, 200);
    // The block ends w's life before the ini is opened. Right is stored as Left plus width: 40 +
    // 300 = 340.
    SaveWindowPlacement(&w);
  }
  TIniFile ini(IniFileName());
  EXPECT_EQ(ini.ReadInteger("TMainScreen_Placement", "Right", 0), 340);
  EXPECT_FALSE(ini.ReadBool("TMainScreen_Placement", "Maximized", true));

  // A rectangle reaching 100 pixels past the right edge comes back inside.
  ini.WriteInteger("TMainScreen_Placement", "Left", screen.width() - 200);
  // Left lies 200 inside the right edge and Right lies 100 beyond it, so the width is 300. Fitting
  // shifts the rectangle 100 left, so Left becomes width - 300 while the width and Top (50) are
  // kept.
  ini.WriteInteger("TMainScreen_Placement", "Right", screen.width() + 100);
  TMainScreen w;
  RestoreWindowPlacement(&w);
  EXPECT_EQ(w.geometry().left(), screen.width() - 300);
  EXPECT_EQ(w.geometry().width(), 300);
  EXPECT_EQ(w.geometry().top(), 50);
}

TEST(WindowPlacement, NothingStoredCentresTheWindow) {
  testing::TempHome home;
  TMainScreen w;
  w.resize(400, 300);
  // With no placement section, the window keeps its 400 x 300 size and is centred; its frame
  // centre must land within 2 pixels of the screen centre.
  RestoreWindowPlacement(&w);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_NEAR(w.frameGeometry().center().x(), screen.center().x(), 2);
}

TEST(Help, EveryContextUsedHasAPage) {
  for (int context : {911, 1009, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1025, 3501,
                      10000, 21071}) {
    QString page = HelpPageForContext(context);
    ASSERT_FALSE(page.isEmpty()) << context;
    // Only the part before '#' must exist as a file; the anchor after it is not checked.
    EXPECT_TRUE(QFile::exists(page.section('#', 0, 0))) << page.toStdString();
  }
  // A context that has no page yields an empty string.
  EXPECT_TRUE(HelpPageForContext(4242).isEmpty());
}

}  // namespace
}  // namespace orv
