// The Configuration Information window, offscreen: the report in the memo,
// Copy to Clipboard and Save As with CR LF lines and their information boxes,
// OK, and the main window's Help menu command opening it.
#include "diagnostics/ui/configuration_info.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "../core/temp_home.h"
#include "../support/modal_steps.h"
#include "../support/test_application.h"
#include "ui_base/modal.h"
#include "diagnostics/system_facts.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/ui/main_screen.h"
#include "ui_base/window_helpers.h"

namespace orv {
namespace {

// Records the information boxes shown ("caption: text").
using Boxes = testing::MessageBoxes;

// Installs a modal hook for the scope of one test.
struct Hook {
  // Holds the hook that was in place before construction. The destructor puts it back, so a test's
  // hook never outlives that test.
  TModalHook previous;
  explicit Hook(TModalHook hook) { previous = SetModalHook(std::move(hook)); }
  ~Hook() { SetModalHook(previous); }
};

diagnostics::TReportInputs Inputs(const std::string& programFolder) {
  diagnostics::TReportInputs in;
  // A fixture machine tree is used as the report's root. Together with the fixed date, uname and
  // screen, it makes the report text predictable.
  in.Root = std::string(ORV_DIAGNOSTICS_FIXTURES) + "/usb_machine";
  in.Today = "Monday, 3 June 2024";
  in.Uname = {"Linux", "6.1.0", "#1", "x86_64"};
  // A depth of 16 bits, which the Video line reports as 65,535 colors.
  in.Screen = {1024, 768, 16, 96};
  in.ProgramFolder = programFolder;
  in.IniFileName = programFolder + "ORV.INI";
  in.Uid = 1000;
  // OwnPid is the process treated as this program and left out of the running applications.
  in.OwnPid = 102;
  return in;
}

TEST(ConfigurationInfo, ShowsTheReportAndCopiesItWithCrLfLines) {
  testing::TempHome home;
  // A send log with CR LF line ends. The memo shows it with plain newlines, and it shows no
  // receive section because no Lastrec.log exists.
  home.Write("Lastsend.log", "Dialing 555 0100\r\nFax sent successfully\r\n");
  Boxes boxes;
  TConfigurationInfo form(Inputs(home.Path() + "/"));
  EXPECT_EQ(form.windowTitle(), "Configuration Information");
  const QString shown = form.Memo1->toPlainText();
  EXPECT_TRUE(shown.startsWith("Monday, 3 June 2024\n\n[Product]\nProgram:     \tOrvelle\n"));
  EXPECT_TRUE(shown.contains("Video:       \t1024 x 768 x 65,535 colors"));
  EXPECT_TRUE(shown.endsWith("[Last Send Session]\n\nDialing 555 0100\nFax sent successfully\n"));
  EXPECT_FALSE(shown.contains("[Last Receive Session]"));
  EXPECT_TRUE(form.Memo1->isReadOnly());

  QApplication::clipboard()->clear();
  QTest::mouseClick(form.CopyButton, Qt::LeftButton);
  const QString copied = QApplication::clipboard()->text();
  // The clipboard holds ReportText of the form's lines, which ends every line with CR LF. The
  // trailing blank line therefore makes the text end in "\r\n\r\n".
  EXPECT_EQ(copied.toStdString(), diagnostics::ReportText(form.Lines()));
  EXPECT_TRUE(copied.startsWith("Monday, 3 June 2024\r\n\r\n[Product]\r\n"));
  EXPECT_TRUE(copied.endsWith("Fax sent successfully\r\n\r\n"));
  // Boxes records the single confirmation box as "caption: text".
  EXPECT_EQ(boxes.captioned, QStringList{"Configuration Information: Information copied to Windows clipboard"});
}

TEST(ConfigurationInfo, SaveAsWritesTheReportToTheChosenFile) {
  testing::TempHome home;
  Boxes boxes;
  QTemporaryDir target;
  const QString fileName = target.filePath("report.txt");
  QString startFolder;
  QStringList filters;
  Hook hook([&](QDialog& dialog) {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    if (!files) return kModalCancel;
    // Records the folder and filters the dialog opened with, before the hook steers it elsewhere.
    startFolder = files->directory().absolutePath();
    filters = files->nameFilters();
    // Typed into the name field, as a user does (the shown dialog's focused
    // field ignores selectFile).
    files->setDirectory(target.path());
    auto* name = files->findChild<QLineEdit*>("fileNameEdit");
    if (!name) return kModalCancel;
    name->setText("report.txt");
    dialog.accept();  // QFileDialog::accept, reached through the public base
    return kModalOk;
  });
  TConfigurationInfo form(Inputs(home.Path() + "/"));
  QTest::mouseClick(form.SaveButton, Qt::LeftButton);
  // The Save As dialog starts in the program folder, which is the TempHome path.
  EXPECT_EQ(startFolder, QDir(QString::fromStdString(home.Path())).absolutePath());
  EXPECT_EQ(filters, QStringList{"Text files (*.TXT *.txt)"});
  QFile saved(fileName);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll().toStdString(), diagnostics::ReportText(form.Lines()));
  // The confirmation box names the full path of the file that was written.
  EXPECT_EQ(boxes.captioned, QStringList{"Information: Information was saved as: " + fileName});
}

TEST(ConfigurationInfo, SaveAsCancelledWritesNothing) {
  testing::TempHome home;
  Boxes boxes;
  // Every dialog is cancelled, so nothing is written and no information box appears.
  Hook hook([](QDialog&) { return kModalCancel; });
  TConfigurationInfo form(Inputs(home.Path() + "/"));
  QTest::mouseClick(form.SaveButton, Qt::LeftButton);
  EXPECT_TRUE(boxes.captioned.isEmpty());
}

TEST(ConfigurationInfo, HelpMenuOpensTheReportOfThisProgramWithoutItsOwnProcess) {
  testing::TempHome home;
  Boxes boxes;
  TMainScreen main;
  std::vector<std::string> lines;
  QString caption;
  int okResult = 0;
  Hook hook([&](QDialog& dialog) {
    auto* form = qobject_cast<TConfigurationInfo*>(&dialog);
    if (!form) return kModalCancel;
    caption = form->windowTitle();
    lines = form->Lines();
    QTest::mouseClick(form->OKButton, Qt::LeftButton);
    okResult = form->result();
    return kModalOk;
  });
  // Triggering the menu action by its object name runs the form modally. The hook then clicks OK
  // and records the dialog's result.
  main.Action("ConfigurationInformation1")->trigger();
  EXPECT_EQ(caption, "Configuration Information");
  EXPECT_EQ(okResult, kModalOk);
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("Program:     \tOrvelle"));
  // The ini name and program path shown in the report come from the TempHome folder.
  EXPECT_TRUE(has("[" + IniFileName() + "]"));
  EXPECT_TRUE(has("Program Path          \t" + ProgramFolder()));
  // This test program is the running program: its own process is not listed.
  QFile cmdline("/proc/self/cmdline"), comm("/proc/self/comm");
  ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly) && comm.open(QIODevice::ReadOnly));
  // Builds the line this process would get in the running-applications section: its command line
  // with the NUL separators turned into spaces, then its name in parentheses after two spaces.
  const std::string own = diagnostics::CommandLineText(cmdline.readAll().toStdString()) + "  (" +
                          comm.readAll().trimmed().toStdString() + ")";
  const auto running = std::find(lines.begin(), lines.end(), "[Other Running Applications (Window, Window Class)]");
  ASSERT_NE(running, lines.end());
  // The search starts at the section heading, so only that section is checked for this process.
  EXPECT_EQ(std::find(running, lines.end(), own), lines.end()) << own;
}

}  // namespace
}  // namespace orv
