// The main window, offscreen: first start, the REINDEX question, Rebuild
// Indexes, command states, Delete on both pages, placement, and the
// single-instance guard between two processes.
#include "core/ui/main_screen.h"

#include <gtest/gtest.h>

#include "../support/test_application.h"
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QFile>
#include <QLocalSocket>
#include <QScreen>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "core/button_rules.h"
#include "core/ini_file.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/ui/log_table_model.h"
#include "core/ui/single_instance.h"
#include "ui_base/window_helpers.h"
#include "temp_home.h"

namespace orv {
namespace {


namespace fs = std::filesystem;

// Records the questions asked and answers them.
struct Answers {
  // Each question is recorded as "caption: text" and answered with the current value of answer.
  QStringList asked;
  bool answer = false;
  Answers() {
    SetMessageResponder([this](const QString& text, const QString& caption) {
      asked << caption + ": " + text;
      return answer;
    });
  }
  // The responder captures this, so it must be removed before the object goes away.
  ~Answers() { SetMessageResponder(nullptr); }
};

// Runs queued events ten times; the REINDEX question is recorded only after show() and this loop.
void Settle() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// Appends and posts a row with only SUBJECT set; the model must be refreshed before the row shows.
void AddOutgoing(TMainScreen& w, const std::string& subject) {
  tables::Table& t = *w.Tables().FaxEngine.Data();
  t.Append();
  t.SetString("SUBJECT", subject);
  t.Post();
}

// FAXFILE names a file under receive/, which the Delete test expects to be removed with the row.
void AddReceived(TMainScreen& w, const std::string& from, const std::string& file) {
  tables::Table& t = *w.Tables().RecEngine.Data();
  t.Append();
  t.SetString("FROM", from);
  t.SetString("FAXFILE", file);
  t.Post();
}

// The first start creates both logs without the DATEND tags, so the REINDEX question is asked
// once. Answering Yes builds DATEND in both logs and creates the receive folder. A second start in
// the same home then asks nothing.
TEST(MainScreen, FirstStartCreatesTheLogsAndAsksToReindexUntilRebuilt) {
  testing::TempHome home;
  Answers answers;
  {
    TMainScreen w;
    EXPECT_TRUE(fs::exists(home.File("ORV.DBF")));
    EXPECT_TRUE(fs::exists(home.File("ORV.CDX")));
    EXPECT_TRUE(fs::exists(home.File("ORVREC.DBF")));
    EXPECT_TRUE(fs::exists(home.File("ORVREC.CDX")));
    EXPECT_NE(w.Tables().FaxEngine.TagArea("DATESENT"), 0);
    EXPECT_EQ(w.Tables().FaxEngine.TagArea("DATEND"), 0);
    EXPECT_NE(w.Tables().RecEngine.TagArea("DATETIME"), 0);
    EXPECT_TRUE(Settings.SetupRequired) << "no ORV.INI: quick setup is due";
    answers.answer = true;  // Yes: rebuild now
    w.show();
    Settle();
    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(answers.asked[0], "REINDEX: The log files need to be reindexed.\rDo this now?");
    EXPECT_NE(w.Tables().FaxEngine.TagArea("DATEND"), 0);
    EXPECT_NE(w.Tables().RecEngine.TagArea("DATEND"), 0);
    EXPECT_TRUE(fs::is_directory(home.File("receive")));
    w.close();
  }
  answers.asked.clear();
  {
    TMainScreen w;
    w.show();
    Settle();
    EXPECT_TRUE(answers.asked.isEmpty()) << answers.asked.join("\n").toStdString();
    w.close();
  }
}

// As the cases show, newFax and cloneFax exist only on the Outgoing page, and clone needs outgoing
// rows. send follows the outgoing rows on either page, and receiveFaxes is off in receive mode.
// currentPageCommands needs rows in the current page's log.
TEST(MainScreen, CommandStatesFollowThePageAndTheLogs) {
  struct Case {
    TLogPage page;
    bool outRows, recRows, receiveMode;
    TCommandStates expected;
  };
  using P = TLogPage;
  // faxGrid, recFaxGrid, newFax, cloneFax, send, receiveFaxes, currentPageCommands
  const Case cases[] = {
      {P::Outgoing, false, false, false, {false, false, true, false, false, true, false}},
      {P::Outgoing, true, false, false, {true, false, true, true, true, true, true}},
      {P::Incoming, true, false, false, {true, false, false, false, true, true, false}},
      {P::Incoming, true, true, false, {true, true, false, false, true, true, true}},
      {P::Incoming, false, true, true, {false, true, false, false, false, false, true}},
      {P::Outgoing, true, true, true, {true, true, true, true, true, false, true}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ComputeCommandStates({c.page, c.outRows, c.recRows, c.receiveMode}), c.expected)
        << int(c.page) << c.outRows << c.recRows << c.receiveMode;

  testing::TempHome home;
  Answers answers;
  TMainScreen w;
  AddOutgoing(w, "Invoice");
  w.FaxModel().Refresh();
  // Tab 1 is the Incoming page and tab 0 the Outgoing page.
  w.TabSet1Click(1);
  EXPECT_FALSE(w.Action("mnuClone")->isEnabled()) << "clone only on the Outgoing page";
  EXPECT_FALSE(w.Action("mnuDelete")->isEnabled()) << "the received log is empty";
  w.TabSet1Click(0);
  EXPECT_TRUE(w.Action("mnuDelete")->isEnabled());
  EXPECT_TRUE(w.Button("DeleteButton")->isEnabled());
  EXPECT_TRUE(w.Button("SendFaxButton")->isEnabled());
  EXPECT_EQ(w.Button("SendFaxButton")->toolTip(), QString("Send the currently selected fax"));
  EXPECT_EQ(w.Button("PrintButton")->property("tag").toInt(), 99);
  w.close();
}

TEST(MainScreen, DeleteOnBothPages) {
  testing::TempHome home;
  Answers answers;
  int beeps = 0;
  SetBeepHook([&beeps] { ++beeps; });
  TMainScreen w;
  // The indexes are rebuilt with a progress callback that does nothing, then each model is bound
  // to its table.
  w.Tables().RebuildIndexes([](const std::string&) {});
  w.FaxModel().SetTable(w.Tables().FaxEngine.Data());
  w.RecModel().SetTable(w.Tables().RecEngine.Data());

  // Delete on an empty log only beeps, with no question.
  w.DeleteButtonClick();  // empty outgoing log
  EXPECT_EQ(beeps, 1);
  w.TabSet1Click(1);
  w.DeleteButtonClick();  // empty received log
  EXPECT_EQ(beeps, 2);

  fs::create_directories(home.File("receive"));
  home.Write("receive/FAX0001.OFA", "data");
  AddReceived(w, "+1 555 0177", "FAX0001.OFA");
  w.RecModel().Refresh();
  // Recomputes the command states now that the row is visible.
  w.SetButtons();
  answers.answer = false;  // declining keeps the row and the file
  w.DeleteButtonClick();
  EXPECT_EQ(answers.asked.last(), "Delete: Delete the current fax?\r\n(from: \"+1 555 0177\")");
  EXPECT_EQ(w.RecModel().rowCount(), 1);
  EXPECT_TRUE(fs::exists(home.File("receive/FAX0001.OFA")));
  answers.answer = true;
  w.DeleteButtonClick();
  EXPECT_EQ(w.RecModel().rowCount(), 0) << "the row is hidden";
  EXPECT_FALSE(fs::exists(home.File("receive/FAX0001.OFA"))) << "the received file is removed";
  // Delete only hides the row, so the record count stays 1.
  EXPECT_EQ(w.Tables().RecEngine.RecCount(), 1u) << "still in the file until a rebuild packs it";

  w.TabSet1Click(0);
  AddOutgoing(w, "Invoice");
  w.FaxModel().Refresh();
  w.SetButtons();
  // The folder's entries are counted so the outgoing delete can be shown to remove no file.
  const auto filesBefore = std::distance(fs::directory_iterator(home.Path()), fs::directory_iterator());
  w.DeleteButtonClick();
  EXPECT_EQ(answers.asked.last(), "Delete: Delete the current fax?\r\n(subject: \"Invoice\")");
  EXPECT_EQ(w.FaxModel().rowCount(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(home.Path()), fs::directory_iterator()), filesBefore)
      << "deleting an outgoing fax removes no file";
  SetBeepHook(nullptr);
  w.close();
}

// While in receive mode, Rebuild Indexes is refused and kReceiveModeNotice is shown as
// Information.
TEST(MainScreen, ReceiveModeRefusesWithTheNotice) {
  testing::TempHome home;
  Answers answers;
  TMainScreen w;
  w.SetReceiveMode(true);
  w.mnuRebuildIndexesClick();
  ASSERT_FALSE(answers.asked.isEmpty());
  EXPECT_EQ(answers.asked.last(), QString("Information: ") + kReceiveModeNotice);
  w.SetReceiveMode(false);
  w.close();
}

// On close, Left is saved under TMainScreen_Placement. The restored window here reaches past the
// screen's right edge. It must be moved so its last column is the screen's last, and
// QRect::right() is one less than left plus width.
TEST(MainScreen, PlacementIsSavedOnCloseAndRestoredFitted) {
  testing::TempHome home;
  Answers answers;
  {
    TMainScreen w;
    w.show();
    Settle();
    w.setGeometry(30, 40, 500, 300);
    w.close();
  }
  TIniFile ini(IniFileName());
  EXPECT_EQ(ini.ReadInteger("TMainScreen_Placement", "Left", -1), 30);
  const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
  ini.WriteInteger("TMainScreen_Placement", "Left", screenWidth - 620);  // wider than the window's minimum
  ini.WriteInteger("TMainScreen_Placement", "Right", screenWidth + 100);
  TMainScreen w;
  w.show();
  Settle();
  EXPECT_EQ(w.geometry().right() + 1, screenWidth) << "moved back onto the screen";
  w.close();
}

TEST(MainScreen, SecondInstanceRaisesTheFirstAndExits) {
  testing::TempHome home;
  // The program is found relative to the test executable, so it must be built in that layout or
  // the test is skipped.
  const QString program = QString::fromStdString(fs::read_symlink("/proc/self/exe").parent_path().string()) +
                          "/../../apps/orvelle/orvelle";
  if (!QFile::exists(program)) GTEST_SKIP() << "orvelle not built beside the tests";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // ORVELLE_HOME points both processes at the temporary home, and the offscreen platform needs no
  // display.
  env.insert("ORVELLE_HOME", QString::fromStdString(home.Path()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // An ORV.INI with the DATEND tags' question answered keeps the first
  // instance free of dialogs: rebuild the indexes up front.
  {
    Answers answers;
    TMainScreen w;
    w.Tables().RebuildIndexes([](const std::string&) {});
    w.close();
  }
  QProcess first;
  first.setProcessEnvironment(env);
  first.start(program, {});
  ASSERT_TRUE(first.waitForStarted());
  // Wait until the first instance listens (connecting without a request
  // raises nothing).
  bool listening = false;
  // Tries up to 200 times, each a 50 ms connect plus a 50 ms pause, and stops early if the first
  // process exits.
  for (int i = 0; i < 200 && !listening && first.state() == QProcess::Running; ++i) {
    QLocalSocket probe;
    probe.connectToServer(TSingleInstance::ServerName());
    listening = probe.waitForConnected(50);
    if (!listening) QThread::msleep(50);
  }
  ASSERT_TRUE(listening) << "the first instance never listened";
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(program, {});
  // The second start must end within 10 seconds with code 0 while the first keeps running.
  ASSERT_TRUE(second.waitForFinished(10000)) << "the second start must exit at once";
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running) << "the first instance keeps running";
  first.terminate();
  first.waitForFinished(5000);
}

}  // namespace
}  // namespace orv
