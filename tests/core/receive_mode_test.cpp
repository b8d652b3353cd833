// Receive mode from the main window, offscreen, over an emulated fax modem
// whose line has a remote fax machine that calls in: faxes stored in the
// receive folder with their rows, "Lastrec.log", the notice window, the
// status line, failed calls, the start-up failures, stopping, the notes
// dialog and printing on receipt. Every wait is for an event of receive
// mode (a stored or failed fax, a status update), never a sleep.
#include <gtest/gtest.h>

#include <regex>

#include "../support/modal_steps.h"
#include "../support/session_log_lines.h"
#include "../support/test_application.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QTableView>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "../faxmodem_emu/emu_pages.h"
#include "ui_base/modal.h"
#include "compose/ui/show_error_form.h"
#include "core/modem_helpers.h"
#include "core/program_folder.h"
#include "core/receive_rules.h"
#include "core/settings.h"
#include "core/ui/log_table_model.h"
#include "core/ui/main_screen.h"
#include "core/ui/receive_mode.h"
#include "core/value_helpers.h"
#include "emulator/emu_session.h"
#include "faximage/ui/fax_printer.h"
#include "tables/xbase_value.h"
#include "temp_home.h"
#include "ui_base/window_helpers.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A call ends in well under this; the bound only keeps a broken build from
// hanging.
constexpr int kCallBoundMs = 240000;

using testing::ModalSteps;

struct ErrorWindowSeen {
  QString title, message;
  bool continueShown = false;
  bool selfClosing = false;
};
ModalSteps::Step AnswerErrorWindow(ErrorWindowSeen& seen) {
  return [&seen](QDialog& d) {
    auto* e = qobject_cast<TShowErrorForm*>(&d);
    ASSERT_NE(e, nullptr) << d.windowTitle().toStdString();
    seen.title = e->windowTitle();
    seen.message = e->Memo1->toPlainText();
    seen.continueShown = e->ContinueButton->isVisible();
    seen.selfClosing = e->Timer1->isActive();
    QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
  };
}

// The emulated line: a fax modem on a pseudo-terminal for the program and a
// remote fax machine that calls in with an OFA file. Calls are placed, and
// the faults of a call set, on the line's own thread.
class TestLine {
 public:
  explicit TestLine(const std::string& folder, const std::string& stationId) {
    emu::TSessionOptions options;
    options.logFile = folder + "/line.log";
    logFile_ = options.logFile;
    session_ = std::make_unique<emu::TEmuSession>(options);
    emu::TRemoteConfig remote;
    remote.storeDir = folder + "/remote";
    remote.stationId = stationId;
    EXPECT_EQ(session_->StartRemote("", remote), "");
    thread_ = std::thread([this] {
      while (!stop_) {
        {
          std::lock_guard lock(mutex_);
          const bool free = !session_->Remote()->Busy() && session_->Line().Idle();
          if (!pending_.empty() && free) {
            session_->Line().Faults() = pendingFaults_;
            EXPECT_EQ(session_->Remote()->CallWith(pending_), "");
            pending_.clear();
          }
        }
        session_->RunOnce(5);
      }
    });
  }
  ~TestLine() {
    stop_ = true;
    thread_.join();
  }
  const std::string& Device() const { return session_->SlavePath(0); }
  // The remote machine calls as soon as the line is free.
  void CallIn(const std::string& ofaFile, const std::string& faults = "") {
    emu::TFaults f;
    std::string error;
    ASSERT_TRUE(emu::ParseFaults(faults, f, error)) << error;
    std::lock_guard lock(mutex_);
    pending_ = ofaFile;
    pendingFaults_ = f;
  }
  // The commands the program sent to the modem, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    std::ifstream in(logFile_);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find("dte: AT");
      if (at != std::string::npos) commands.push_back(line.substr(at + 5));
    }
    return commands;
  }

 private:
  std::unique_ptr<emu::TEmuSession> session_;
  std::string logFile_;
  std::mutex mutex_;
  std::string pending_;
  emu::TFaults pendingFaults_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// "Lastrec.log" with the date and time cut off its time-stamped entries.
QStringList LastRecLog() { return testing::SessionLogLines(ProgramFolder() + kLastRecLogName); }

class ReceiveModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageResponder([this](const QString& text, const QString&) {
      messages_ << text;
      return false;
    });
    // Two short pages to send in.
    fax_ = home_.File("in.ofa");
    ASSERT_TRUE(emu::test::WriteOfa(fax_, {emu::test::MakePage(1, 120), emu::test::MakePage(2, 120)}, true));
  }
  void TearDown() override { SetMessageResponder(nullptr); }

  // Settings as the tests want them, after the main window read ORV.INI.
  void UseDevice(const std::string& device) {
    Settings.ComPort = 0;
    Settings.PortDevices[0] = device;
    Settings.FaxClassReceive = 1;
    Settings.MaximumBpsReceive = 14400;
    Settings.AnswerOnRing = 1;
  }
  // Waits for the call to end in a stored fax; its file.
  QString WaitStored(QSignalSpy& stored) {
    if (stored.isEmpty()) {
      EXPECT_TRUE(stored.wait(kCallBoundMs)) << "no fax was stored";
    }
    if (stored.isEmpty()) return {};
    return stored.takeFirst().at(0).toString();
  }
  std::string Field(TMainScreen& w, const std::string& name) {
    return TrimSpaces(w.Tables().RecEngine.Data()->GetString(name));
  }
  // The received rows in record order: FROM, PAGES, FAXFILE.
  std::vector<std::string> Rows(TMainScreen& w) {
    std::vector<std::string> rows;
    tables::Table& t = *w.Tables().RecEngine.Data();
    for (uint32_t r = 1; r <= t.RecCount(); ++r) {
      t.Go(r);
      if (t.Deleted()) continue;
      rows.push_back(TrimSpaces(t.GetString("FROM")) + "|" + TrimSpaces(t.GetString("PAGES")) + "|" +
                     TrimSpaces(t.GetString("FAXFILE")));
    }
    return rows;
  }

  testing::TempHome home_;
  QStringList messages_;
  std::string fax_;
};

// Faxes in a row, a deleted one's number reused, a call dropped mid-page,
// and the reset string rule, over one line.
TEST_F(ReceiveModeTest, FaxesStoredLoggedAndAFailedCallLeavesNothing) {
  TestLine line(home_.Path(), "+1 555 0100");
  TMainScreen w;
  w.show();
  UseDevice(line.Device());
  Settings.ResetString = "&F";
  Settings.WavFile = home_.File("ring.wav");
  home_.Write("ring.wav", "RIFF");
  TReceiveMode& receive = w.Receiver();
  QSignalSpy stored(&receive, &TReceiveMode::FaxStored);
  QSignalSpy failed(&receive, &TReceiveMode::ReceiveFailed);
  QStringList statusSeen;
  QObject::connect(&receive, &TReceiveMode::StatusUpdated, &w, [&](const QString& text) { statusSeen << text; });

  w.ReceiveButtonClick();
  ASSERT_TRUE(w.ReceiveMode());
  EXPECT_EQ(w.Button("ReceiveButton")->text(), "STOP");
  EXPECT_EQ(w.Button("ReceiveButton")->toolTip(), "Stop receiving faxes");
  EXPECT_FALSE(w.Action("mnuReceive")->isEnabled());
  EXPECT_EQ(w.CurrentPage(), TLogPage::Incoming);
  TStartingFaxForm& notice = receive.Notice();
  EXPECT_TRUE(notice.isVisible());
  EXPECT_TRUE(notice.ReadyPanel->isVisible());
  EXPECT_FALSE(notice.StartingPanel->isVisible());
  EXPECT_TRUE(notice.OkButton->isVisible());
  EXPECT_TRUE(notice.Timer1->isActive());
  // The reset string went out with "AT" and the setting keeps that form.
  EXPECT_EQ(Settings.ResetString, "AT&F");
  SaveSettings();
  Settings.ResetString.clear();
  LoadSettings();
  EXPECT_EQ(Settings.ResetString, "AT&F");
  UseDevice(line.Device());

  const std::string folder = ResolveCaseInsensitive(ProgramFolder(), "receive") + "/";
  line.CallIn(fax_);
  EXPECT_EQ(WaitStored(stored), QString::fromStdString(folder + "FAX0001.OFA"));
  EXPECT_FALSE(notice.isVisible()) << "answering hides the notice";
  EXPECT_TRUE(statusSeen.contains("Answering incoming call"));
  EXPECT_TRUE(std::any_of(statusSeen.begin(), statusSeen.end(), [](const QString& s) {
    return s.startsWith("Receiving fax from: +1 555 0100, page 1 (") && s.endsWith(" bytes)");
  })) << statusSeen.join(" | ").toStdString();
  // The row.
  tables::Table& row = *w.Tables().RecEngine.Data();
  row.Go(row.RecCount());
  EXPECT_EQ(row.GetValue("DATEREC").julian, tables::TodayJulian());
  EXPECT_TRUE(QTime::fromString(QString::fromStdString(Field(w, "TIMEREC")), "hh:mm").isValid());
  EXPECT_EQ(Field(w, "FROM"), "+1 555 0100");
  EXPECT_EQ(Field(w, "PAGES"), "2");
  EXPECT_EQ(Field(w, "FAXFILE"), "FAX0001.OFA");
  EXPECT_EQ(w.RecModel().rowCount(), 1);
  EXPECT_EQ(emu::test::ComparePages(emu::test::ReadOfaPages(folder + "FAX0001.OFA"), emu::test::ReadOfaPages(fax_)),
            "");
  QCoreApplication::processEvents();  // the sound is a queued call, asked for before FaxStored
  EXPECT_EQ(receive.SoundsPlayed(), 1);

  line.CallIn(fax_);
  EXPECT_EQ(WaitStored(stored), QString::fromStdString(folder + "FAX0002.OFA"));
  EXPECT_EQ(Rows(w), (std::vector<std::string>{"+1 555 0100|2|FAX0001.OFA", "+1 555 0100|2|FAX0002.OFA"}));

  // Deleting is refused in receive mode; after stopping, the first goes and
  // its number is free for the next fax.
  w.ReceiveButtonClick();
  ASSERT_FALSE(w.ReceiveMode());
  EXPECT_EQ(w.Button("ReceiveButton")->text(), "&Receive");
  EXPECT_EQ(w.StatusText(), "");
  w.TabSet1Click(1);
  SetMessageResponder([](const QString&, const QString&) { return true; });  // Yes to the question
  w.RecModel().Refresh();
  // The grid's current row is the first fax.
  for (QTableView* grid : w.findChildren<QTableView*>()) {
    if (grid->model() != &w.RecModel()) continue;
    for (int r = 0; r < w.RecModel().rowCount(); ++r) {
      row.Go(w.RecModel().RecordAt(r));
      if (Field(w, "FAXFILE") == "FAX0001.OFA") grid->setCurrentIndex(w.RecModel().index(r, 0));
    }
  }
  w.DeleteButtonClick();
  SetMessageResponder([this](const QString& text, const QString&) {
    messages_ << text;
    return false;
  });
  ASSERT_FALSE(fs::exists(folder + "FAX0001.OFA"));
  w.ReceiveButtonClick();
  ASSERT_TRUE(w.ReceiveMode());
  line.CallIn(fax_);
  EXPECT_EQ(WaitStored(stored), QString::fromStdString(folder + "FAX0001.OFA"));

  // A call that drops in the middle of its second page: the failure window,
  // no row, no file, and receive mode goes on to take the next call.
  ErrorWindowSeen seen;
  {
    ModalSteps steps;
    steps.Then(AnswerErrorWindow(seen));
    const auto rowsBefore = Rows(w);
    line.CallIn(fax_, "drop=3000@2");
    ASSERT_TRUE(failed.wait(kCallBoundMs)) << "the call did not fail";
    EXPECT_EQ(Rows(w), rowsBefore);
  }
  EXPECT_EQ(seen.title, "Failed To Receive Incoming Fax");
  EXPECT_TRUE(seen.message.startsWith("Orvelle failed to receive an incoming fax.\n\nThe error message was:   "))
      << seen.message.toStdString();
  EXPECT_FALSE(seen.message.endsWith("Unknown error")) << seen.message.toStdString();
  EXPECT_TRUE(seen.selfClosing);
  EXPECT_FALSE(fs::exists(folder + "FAX0003.OFA")) << "the partial file is removed";
  EXPECT_TRUE(w.ReceiveMode());
  EXPECT_FALSE(w.FaxInProgress());
  line.CallIn(fax_);
  EXPECT_EQ(WaitStored(stored), QString::fromStdString(folder + "FAX0003.OFA"));
  EXPECT_EQ(stored.size(), 0);
  EXPECT_EQ(Rows(w).size(), 3u);

  w.ReceiveButtonClick();
  // Two periods of receive mode: the second repeats none of the first's
  // entries but its own stop.
  EXPECT_EQ(LastRecLog(), (QStringList{"Start:", "Opening com port: COM1", "Opened com port OK", "Checking for modem",
                                       "Sending reset string: AT&F", "Desired BPS: 14400", "Fax Class: Class 1",
                                       "User INIT String: ", "StartReceive", "Stopped receive mode:", "Finish: ",
                                       "Stopped receive mode:", "Finish: "}));
  const std::vector<std::string> commands = line.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "AT&F"), commands.end());
  // A fresh program folder asks once to build the logs' indexes (answered No).
  messages_.removeAll(QString("The log files need to be reindexed.\rDo this now?"));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
}

// A sender without station identifier, a receive folder spelled otherwise,
// no notice window, printing on receipt to a PDF file through a printer
// name that does not exist, and a stop that sends nothing after cancelling.
TEST_F(ReceiveModeTest, AnonymousSenderNoNoticePrintOnReceiptAndQuietStop) {
  fs::create_directories(home_.File("Receive"));  // one folder, however spelled
  TestLine line(home_.Path(), "");
  SetSystemHasPrinterHook([] { return true; });
  TMainScreen w;
  w.show();
  UseDevice(line.Device());
  Settings.DisableReceivingFaxesNotification = true;
  Settings.PrintOnReceipt = true;
  Settings.PrintOnReceiptPrinter = "No Such Printer Anywhere";
  Settings.ResetAfterString = "";
  Settings.WavFile = home_.File("missing.wav");
  TReceiveMode& receive = w.Receiver();
  const std::string pdf = home_.File("printed.pdf");
  receive.FaxPrinter().Printer().setOutputFormat(QPrinter::PdfFormat);
  receive.FaxPrinter().Printer().setOutputFileName(QString::fromStdString(pdf));
  QSignalSpy stored(&receive, &TReceiveMode::FaxStored);
  QSignalSpy printed(&receive, &TReceiveMode::FaxPrinted);
  QStringList receivingTexts;
  bool noticeSeen = false;
  QObject::connect(&receive, &TReceiveMode::StatusUpdated, &w, [&](const QString& text) {
    if (text.contains("Receiving fax")) receivingTexts << text;
    noticeSeen |= receive.Notice().isVisible();
  });

  w.ReceiveButtonClick();
  ASSERT_TRUE(w.ReceiveMode());
  EXPECT_FALSE(receive.Notice().isVisible());
  line.CallIn(fax_);
  EXPECT_EQ(WaitStored(stored), QString::fromStdString(home_.File("Receive/FAX0001.OFA")));
  EXPECT_FALSE(noticeSeen);
  ASSERT_FALSE(receivingTexts.isEmpty());
  receivingTexts.removeDuplicates();
  EXPECT_EQ(receivingTexts, QStringList{"Receiving fax"});
  EXPECT_EQ(Rows(w), std::vector<std::string>{"|2|FAX0001.OFA"});
  QCoreApplication::processEvents();  // the sound is a queued call
  EXPECT_EQ(receive.SoundsPlayed(), 0) << "a missing sound file plays nothing";
  if (printed.isEmpty()) {
    ASSERT_TRUE(printed.wait(kCallBoundMs));
  }
  const std::string info = home_.File("pdfinfo.txt");
  ASSERT_EQ(std::system(("pdfinfo '" + pdf + "' > '" + info + "' 2>/dev/null").c_str()), 0);
  EXPECT_TRUE(std::regex_search(home_.Read("pdfinfo.txt"), std::regex(R"(\nPages:\s+2\n)"))) << home_.Read("pdfinfo.txt");

  const size_t before = line.Commands().size();
  w.ReceiveButtonClick();
  ASSERT_FALSE(w.ReceiveMode());
  const std::vector<std::string> commands = line.Commands();
  for (size_t i = before; i < commands.size(); ++i) EXPECT_EQ(commands[i].rfind("AT", 0), 0u);
  EXPECT_EQ(std::count_if(commands.begin() + static_cast<long>(before), commands.end(),
                          [](const std::string& c) { return c == "AT&F" || c == "ATZ"; }),
            0);
  EXPECT_FALSE(receive.Notice().isVisible());
  SetSystemHasPrinterHook(nullptr);
}

// A port held by another program, a silent modem (OK stops) and a refused
// reset string: receive mode stays off, with the window and the log lines.
TEST_F(ReceiveModeTest, StartFailuresLeaveReceiveModeOffAndLogThem) {
  TestLine line(home_.Path(), "+1 555 0100");
  struct Case {
    const char* name;
    int device;  // 0 the line held by another port, 1 a silent device, 2 the line
    std::string reset;
    QString title;
    QStringList logTail;
  };
  const std::vector<Case> cases = {
      {"held", 0, "", "Error Opening Communications Port",
       {"Error opening com port: COM1",
        // The message's own line breaks split it over three lines of the file.
        "Message:The communications port is in use ( Com 1 )", "",
        "Please make sure that all communication programs (internet, AOL, etc) are closed, and then try again.",
        "Finish: ", "Error...", "Finish: "}},
      {"silent", 1, "", "No Response From Modem",
       {"Checking for modem", "Error checking for modem", "Exit", "Finish: ", "Error...", "Finish: "}},
      {"reset refused", 2, "+FCLASS=9", "Unable to Continue",
       {"Sending reset string: +FCLASS=9", "Failure sending reset string: AT+FCLASS=9", "Exiting...", "Finish: ",
        "Error...", "Finish: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMainScreen w;
    int master = -1;
    std::string device = line.Device();
    TFxComPort holder;
    if (c.device == 0) {
      holder.SetComNumber(2);
      Settings.PortDevices[1] = line.Device();
      std::string error;
      ASSERT_TRUE(OpenComPort(holder, error)) << error;
    } else if (c.device == 1) {
      master = posix_openpt(O_RDWR | O_NOCTTY);
      grantpt(master);
      unlockpt(master);
      device = ptsname(master);
    }
    UseDevice(device);
    Settings.ResetString = c.reset;
    ErrorWindowSeen seen;
    {
      ModalSteps steps;
      steps.Then(AnswerErrorWindow(seen));
      w.ReceiveButtonClick();
    }
    EXPECT_FALSE(w.ReceiveMode());
    EXPECT_EQ(w.Button("ReceiveButton")->text(), "&Receive");
    EXPECT_EQ(w.Button("ReceiveButton")->toolTip(), "Start receiving faxes");
    EXPECT_FALSE(w.Receiver().Notice().isVisible());
    EXPECT_EQ(w.StatusText(), "");
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.continueShown, c.device == 1);
    EXPECT_TRUE(seen.selfClosing);
    const QStringList log = LastRecLog();
    ASSERT_GE(log.size(), c.logTail.size());
    EXPECT_EQ(log.mid(log.size() - c.logTail.size()), c.logTail);
    EXPECT_FALSE(w.Receiver().FxComPort1.Open());
    if (holder.Open()) holder.SetOpen(false);
    if (master >= 0) ::close(master);
  }
}

// The notes dialog from Edit on the Incoming page, and the notice window's
// own behaviour.
TEST_F(ReceiveModeTest, NotesDialogAndNoticeWindow) {
  TMainScreen w;
  tables::Table& t = *w.Tables().RecEngine.Data();
  t.Append();
  t.SetString("FROM", "+1 555 0177");
  t.SetString("FAXFILE", "FAX0001.OFA");
  t.SetString("NOTES", "first");
  t.Post();
  w.RecModel().Refresh();
  w.TabSet1Click(1);
  for (const bool accept : {false, true}) {
    ModalSteps steps;
    steps.Then([accept](QDialog& d) {
      auto* notes = qobject_cast<TEditReceiveNotes*>(&d);
      ASSERT_NE(notes, nullptr);
      EXPECT_EQ(notes->windowTitle(), "Received Fax Notes");
      EXPECT_EQ(notes->FromLabel->text(), "From: +1 555 0177");
      EXPECT_EQ(notes->Notes->text(), "first");
      EXPECT_EQ(notes->Notes->maxLength(), 60);
      EXPECT_TRUE(notes->AcceptButton->isDefault());
      notes->Notes->setText("Invoice for March");
      QTest::mouseClick(accept ? notes->AcceptButton : notes->CancelButton, Qt::LeftButton);
    });
    w.EditButtonClick();
    EXPECT_EQ(Field(w, "NOTES"), accept ? "Invoice for March" : "first");
  }

  TStartingFaxForm& notice = w.Receiver().Notice();
  EXPECT_EQ(notice.windowTitle(), "Starting Receive mode...");
  EXPECT_TRUE(notice.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(notice.Timer1->interval(), 15000);
  notice.ShowStarting();
  notice.show();
  EXPECT_TRUE(notice.Timer1->isActive());
  EXPECT_FALSE(notice.OkButton->isVisible());
  EXPECT_TRUE(notice.StartingPanel->isVisible());
  // The time is up (made short here): the window hides itself.
  notice.hide();
  notice.Timer1->setInterval(1);
  QSignalSpy fired(notice.Timer1, &QTimer::timeout);
  notice.show();
  ASSERT_TRUE(fired.wait(kCallBoundMs));
  notice.Timer1->setInterval(15000);
  EXPECT_FALSE(notice.isVisible());
  EXPECT_FALSE(notice.Timer1->isActive());
  notice.ShowReady();
  notice.show();
  QTest::mouseClick(notice.ReadyPanel->findChild<QLabel*>(), Qt::LeftButton);
  EXPECT_FALSE(notice.isVisible()) << "a click on the texts hides it";
  EXPECT_FALSE(notice.Timer1->isActive());
  Settings.DisableReceivingFaxesNotification = false;
  notice.show();
  notice.CheckBox1->setChecked(true);
  EXPECT_TRUE(Settings.DisableReceivingFaxesNotification);
  QTest::mouseClick(notice.OkButton, Qt::LeftButton);
  EXPECT_FALSE(notice.isVisible());
}

}  // namespace
}  // namespace orv
