// Sending from the main window, offscreen: Send renders the current fax,
// the send dialog opens the port, checks the modem and starts the sender, the
// session's events arrive through the window's event marshaller, and the row
// takes the outcome. The modal windows are answered through the modal hook;
// every wait is for an event (the dialog's AttemptEnded), never a sleep.
#include <gtest/gtest.h>

#include "../support/test_application.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QTime>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "../core/temp_home.h"
#include "../support/modal_steps.h"
#include "../faxmodem_emu/emu_pages.h"
#include "compose/send_rules.h"
#include "compose/ui/fax_editor.h"
#include "compose/ui/fax_status.h"
#include "ui_base/modal.h"
#include "compose/ui/send_fax_form.h"
#include "compose/ui/show_error_form.h"
#include "ui_base/table_grid_model.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "core/ui/main_screen.h"
#include "emulator/emu_session.h"
#include "richtext/rich_edit.h"
#include "tables/xbase_value.h"
#include "ui_base/window_helpers.h"

namespace orv {
namespace {

// A session ends in well under this; the bound only keeps a broken build
// from hanging.
constexpr int kSessionBoundMs = 240000;

using testing::As;
using testing::ModalSteps;
// Records the message boxes (their texts in `texts`).
using Messages = testing::MessageBoxes;

// An error window as it was shown, answered with one of its buttons.
struct ErrorWindowSeen {
  QString title, message;
  bool continueShown = false;
  bool timerRunning = false;
};
ModalSteps::Step AnswerErrorWindow(ErrorWindowSeen& seen, bool pressContinue) {
  return [&seen, pressContinue](QDialog& d) {
    auto& e = As<TShowErrorForm>(d);
    seen.title = e.windowTitle();
    seen.message = e.Memo1->toPlainText();
    seen.continueShown = e.ContinueButton->isVisible();
    seen.timerRunning = e.Timer1->isActive();
    QTest::mouseClick(pressContinue ? e.ContinueButton : e.BitBtn1, Qt::LeftButton);
  };
}

// Presses "&Send Fax Now" and waits for the attempt to end, then closes the
// dialog. `during` runs on each status notification of the session.
ModalSteps::Step SendAndClose(std::function<void(TSendFaxForm&)> before = {}) {
  return [before](QDialog& d) {
    auto& form = As<TSendFaxForm>(d);
    if (before) before(form);
    QSignalSpy ended(&form, &TSendFaxForm::AttemptEnded);
    QTest::mouseClick(form.SendFaxButton, Qt::LeftButton);
    if (ended.isEmpty()) {
      EXPECT_TRUE(ended.wait(kSessionBoundMs)) << "the attempt did not end";
    }
    EXPECT_FALSE(form.Sending());
    QTest::mouseClick(form.CloseButton, Qt::LeftButton);
  };
}

// Lines of "Lastsend.log" (CR LF ended).
QStringList LastSendLog() {
  QFile file(QString::fromStdString(ProgramFolder() + kLastSendLogName));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.endsWith("\r\n"));
  QStringList lines = text.split("\r\n");
  lines.removeLast();
  return lines;
}

// The log with its timestamps cut off after "Start:" and "Finish: ".
QStringList WithoutTimestamps(QStringList lines) {
  for (QString& line : lines) {
    if (line.startsWith("Start:")) line = "Start:";
    if (line.startsWith("Finish: ")) line = "Finish: ";
  }
  return lines;
}

// A fake modem on a pseudo-terminal: silent, or answering OK to "AT" only
// (ERROR to everything else). Records the commands it got.
class FakeModem {
 public:
  explicit FakeModem(bool answersAt) : answersAt_(answersAt) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    path_ = ptsname(master_);
    // Kept open so the master never sees the line hang up between opens.
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeModem() {
    stop_ = true;
    thread_.join();
    close(slave_);
    close(master_);
  }
  const std::string& Path() const { return path_; }
  std::vector<std::string> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  void Run() {
    std::string line;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
      char buffer[256];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\r') {
          if (buffer[i] != '\n') line += buffer[i];
          continue;
        }
        {
          std::lock_guard lock(mutex_);
          commands_.push_back(line);
        }
        if (answersAt_) {
          const std::string reply = line == "AT" ? "\r\nOK\r\n" : "\r\nERROR\r\n";
          EXPECT_EQ(write(master_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
        }
        line.clear();
      }
    }
  }

  bool answersAt_;
  int master_ = -1, slave_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

class SendTest : public ::testing::Test {
 protected:
  // A fax whose document runs over two pages; the row is current.
  void ComposeTwoPageFax(TMainScreen& w) {
    ModalSteps steps;
    steps.Then([](QDialog& d) {
      auto& e = As<TFaxEditor>(d);
      e.Recipient->setText("Ann Example");
      e.FaxNumber->setText("555 0100");
      e.Subject->setText("Two pages");
      QStringList lines;
      for (int i = 1; i <= 90; ++i) lines << QString("Line %1 of the fax that runs over two pages").arg(i);
      e.WPDoc->setPlainText(lines.join('\n'));
      QTest::mouseClick(e.OKButton, Qt::LeftButton);
    });
    w.NewbuttonClick();
  }
  // Settings as the tests want them, after the main window read ORV.INI.
  void UseDevice(const std::string& device) {
    Settings.ComPort = 0;
    Settings.PortDevices[0] = device;
    Settings.MaximumBps = 14400;
  }
  std::string Field(TMainScreen& w, const std::string& name) {
    return TrimSpaces(w.Tables().FaxEngine.Data()->GetString(name));
  }

  testing::TempHome home_;
  Messages messages_;
};

TEST_F(SendTest, TwoPagesOverTheVirtualLineReachTheRemoteAsRendered) {
  TMainScreen w;
  ComposeTwoPageFax(w);
  UseDevice("virtual:");
  // The rendering as the send will make it, kept for the comparison.
  const QString rendered = w.CreateFaxFile();
  ASSERT_FALSE(rendered.isEmpty());
  ASSERT_EQ(w.LastRenderedPageCount(), 2);
  const std::vector<TRasterBitmap> want = emu::test::ReadOfaPages(rendered.toStdString());
  std::filesystem::remove(rendered.toStdString());
  ASSERT_EQ(want.size(), 2u);

  std::vector<int> pagesSent, pagesAccepted;
  QStringList statusSeen;
  ModalSteps steps;
  steps.Then(SendAndClose([&](TSendFaxForm& form) {
    EXPECT_EQ(form.ToLabel->text(), "Ann Example");
    EXPECT_EQ(form.Subjectlabel->text(), "Two pages");
    EXPECT_EQ(form.sfPhoneNumber->text(), "555 0100");
    EXPECT_TRUE(form.SetupDisplayMemo->toPlainText().startsWith("Communications Port: COM1\nFax Class: Class 1"));
    form.FxSendFax1.OnFaxStatus = [&](TFxCustomAbstractFax& fax, bool, bool last) {
      TStandardFaxDisplay* display = form.FxFaxStatus1.Display();
      if (last) {
        EXPECT_FALSE(display->isVisible());
        return;
      }
      EXPECT_TRUE(display->isVisible());
      statusSeen << display->fsStatusMsg->text();
      const int page = fax.PageNumber();
      const auto note = [page](std::vector<int>& seen) {
        if (seen.empty() || seen.back() != page) seen.push_back(page);
      };
      if (fax.ProgressCode() == 4) note(pagesSent);
      if (fax.ProgressCode() == 7) note(pagesAccepted);
      if (fax.ProgressCode() == 4 || fax.ProgressCode() == 7) {
        EXPECT_EQ(display->fsCurrentPage->text(), QString::number(page));
      }
    };
  }));
  w.SendButtonClick();

  EXPECT_EQ(messages_.texts, QStringList{"Fax sent successfully"});
  EXPECT_EQ(pagesSent, (std::vector<int>{1, 2}));
  EXPECT_EQ(pagesAccepted, (std::vector<int>{1, 2}));
  EXPECT_TRUE(statusSeen.contains("Dialing"));
  EXPECT_TRUE(statusSeen.contains("Page accepted by remote"));
  EXPECT_TRUE(statusSeen.contains("Sending EOP: MPS")) << "after page 1 the line carries MPS";
  EXPECT_TRUE(statusSeen.contains("Sending EOP: EOP"));

  // The row.
  tables::Table& row = *w.Tables().FaxEngine.Data();
  EXPECT_TRUE(row.GetValue("SENT").logical);
  EXPECT_EQ(row.GetValue("DATESENT").julian, tables::TodayJulian());
  EXPECT_TRUE(QTime::fromString(QString::fromStdString(Field(w, "TIMESENT")), "hh:mm").isValid())
      << Field(w, "TIMESENT");
  EXPECT_EQ(Field(w, "PAGES"), "2");
  EXPECT_EQ(Field(w, "LASTRESULT"), "Sent");
  EXPECT_EQ(Field(w, "PHONE"), "555 0100");

  EXPECT_EQ(WithoutTimestamps(LastSendLog()),
            (QStringList{"Start:", "Opening com port: COM1", "Opened com port OK", "Checking for modem",
                         "Desired BPS: 14400", "Negotiate between pages: OFF", "Fax#: 555 0100", "Dial Prefix: ",
                         "Dial Suffix: ", "Fax Class: Class 1", "StationID: ", "User INIT String: ", "Result: OK",
                         "Finish: "}));
  // The fax file is gone; the remote machine stored both pages as rendered,
  // below the blank lines and the header line the sender puts on top.
  for (const auto& entry : std::filesystem::directory_iterator(home_.Path()))
    EXPECT_NE(entry.path().extension(), ".OFA") << entry.path();
  const std::vector<TRasterBitmap> got =
      emu::test::ReadOfaPages(ProgramFolder() + "virtual-line/fax0001.ofa");
  ASSERT_EQ(got.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(got[i].width, want[i].width);
    ASSERT_GT(got[i].height, want[i].height);
    const int top = got[i].height - want[i].height;
    const std::vector<uint8_t> tail(got[i].bits.begin() + static_cast<long>(got[i].Stride() * top),
                                    got[i].bits.end());
    EXPECT_TRUE(tail == want[i].bits) << "page " << i + 1 << " differs below its " << top << " header rows";
  }
}

// The early stops: the port does not open, the modem does not answer (OK
// stops), the reset string is refused. Each keeps the dialog up, logs its
// entries, and the row takes PAGES and PHONE but keeps LASTRESULT and SENT.
TEST_F(SendTest, EarlyStopsShowTheirWindowAndLogAndKeepTheResult) {
  struct Case {
    const char* name;
    int modem;  // 0 none (a missing device), 1 silent, 2 OK to AT only
    std::string resetString;
    QString title;
    QString messageStart;
    QStringList logTail;
  };
  const std::vector<Case> cases = {
      {"no port", 0, "", "Error Opening Communications Port",
       "Unable to open the specified communications port ( Com1 )\n\nIs the Communications Port (COM1) correct?",
       {"Error opening com port: COM1", "Message:Unable to open the specified communications port ( Com1 )",
        "Finish: "}},
      {"no modem", 1, "", "No Response From Modem", "We did not receive a modem response from COM1.",
       {"Opened com port OK", "Checking for modem", "Error checking for modem", "Exit", "Finish: "}},
      {"reset refused", 2, "Z", "Unable to Continue",
       "We are unable to continue the fax session. \n\nThe modem did not respond to the reset string:   (ATZ)",
       {"Checking for modem", "Sending reset string: Z", "Failure sending reset string: ATZ", "Exiting...",
        "Finish: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    Messages messages;
    TMainScreen w;
    ComposeTwoPageFax(w);
    tables::Table& row = *w.Tables().FaxEngine.Data();
    row.Edit();
    row.SetString("LASTRESULT", "Earlier result");
    row.Post();
    std::unique_ptr<FakeModem> modem;
    if (c.modem) modem = std::make_unique<FakeModem>(c.modem == 2);
    UseDevice(modem ? modem->Path() : home.File("no-such-device"));
    Settings.ResetString = c.resetString;
    ErrorWindowSeen seen;
    ModalSteps steps;
    steps.Then(SendAndClose([](TSendFaxForm& form) { form.sfPhoneNumber->setText(" 555 0111"); }))
        .Then(AnswerErrorWindow(seen, false));
    w.SendButtonClick();
    EXPECT_EQ(seen.title, c.title);
    EXPECT_TRUE(seen.message.startsWith(c.messageStart)) << seen.message.toStdString();
    EXPECT_EQ(seen.continueShown, c.modem == 1);
    EXPECT_FALSE(seen.timerRunning) << "sending keeps its error windows open";
    const QStringList log = WithoutTimestamps(LastSendLog());
    ASSERT_GE(log.size(), c.logTail.size());
    EXPECT_EQ(log.mid(log.size() - c.logTail.size()), c.logTail);
    EXPECT_EQ(log.mid(0, 2), (QStringList{"Start:", "Opening com port: COM1"}));
    EXPECT_EQ(Field(w, "LASTRESULT"), "Earlier result");
    EXPECT_FALSE(row.GetValue("SENT").logical);
    EXPECT_EQ(Field(w, "PAGES"), "2");
    EXPECT_EQ(Field(w, "PHONE"), "555 0111");
    if (c.modem == 2) {
      EXPECT_EQ(modem->Commands(), (std::vector<std::string>{"AT", "ATZ"}));
      // The setting keeps the form it was sent in.
      LoadSettings();
      EXPECT_EQ(Settings.ResetString, "ATZ");
    }
  }
}

// Failures of the session itself: a busy line, and a silent modem that the
// user chose to go on with. Each ends in the "Fax Failure" window with the
// library's text, which the row keeps.
TEST_F(SendTest, SessionFailuresEndInTheFaxFailureWindow) {
  struct Case {
    const char* name;
    bool busyLine;  // else: a silent modem and Continue
    QString result;
  };
  for (const Case& c : {Case{"busy", true, "Called fax number was busy"}, Case{"continue", false, ""}}) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    Messages messages;
    TMainScreen w;
    ComposeTwoPageFax(w);
    std::unique_ptr<emu::TEmuSessionThread> line;
    std::unique_ptr<FakeModem> silent;
    if (c.busyLine) {
      emu::TSessionOptions options;
      options.faults.dial = emu::TDialFault::Busy;
      line = std::make_unique<emu::TEmuSessionThread>(options);
      emu::TRemoteConfig remote;
      remote.storeDir = home.File("remote");
      ASSERT_EQ(line->Session().StartRemote("", remote), "");
      line->Start();
      UseDevice(line->Session().SlavePath(0));
    } else {
      silent = std::make_unique<FakeModem>(false);
      UseDevice(silent->Path());
    }
    Settings.DialAttempts = 1;
    Settings.RetryWait = 1;
    ErrorWindowSeen noModem, failure;
    ModalSteps steps;
    steps.Then(SendAndClose());
    if (!c.busyLine) steps.Then(AnswerErrorWindow(noModem, true));
    steps.Then(AnswerErrorWindow(failure, false));
    w.SendButtonClick();
    EXPECT_EQ(failure.title, "Fax Failure");
    EXPECT_TRUE(failure.message.startsWith(
        "We have received an error message while trying to send the fax\n\nError message: "));
    const QString result = QString::fromStdString(Field(w, "LASTRESULT"));
    if (!c.result.isEmpty()) {
      EXPECT_EQ(result, c.result);
    }
    EXPECT_FALSE(result.isEmpty());
    EXPECT_TRUE(failure.message.contains(result)) << failure.message.toStdString();
    EXPECT_FALSE(w.Tables().FaxEngine.Data()->GetValue("SENT").logical);
    const QStringList log = WithoutTimestamps(LastSendLog());
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{"Result: " + result, "Finish: "}));
    if (!c.busyLine) {
      EXPECT_EQ(noModem.title, "No Response From Modem");
      EXPECT_TRUE(log.contains("Error checking for modem"));
      EXPECT_FALSE(log.contains("Exit"));
    }
  }
}

TEST_F(SendTest, SendRefusalsAndABlankNumber) {
  TMainScreen w;
  int beeps = 0;
  SetBeepHook([&] { ++beeps; });
  w.SendButtonClick();  // an empty log
  EXPECT_EQ(beeps, 1);
  ComposeTwoPageFax(w);
  w.TabSet1Click(1);
  w.SendButtonClick();
  w.TabSet1Click(0);
  w.SetReceiveMode(true);
  w.SendButtonClick();
  w.SetReceiveMode(false);
  EXPECT_EQ(messages_.texts, (QStringList{"Please switch to the Outgoing Faxes tab\rand highlight a fax to send",
                                          kSendInReceiveModeNotice}));
  messages_.Clear();
  // A number of blanks is refused before anything else happens; closing
  // without a session keeps SENT and LASTRESULT and stores the number.
  ModalSteps steps;
  steps.Then([](QDialog& d) {
    auto& form = As<TSendFaxForm>(d);
    form.sfPhoneNumber->setText("   ");
    form.sfDialPrefix->setText("9,");
    form.DisablePrefix->setChecked(true);
    QTest::mouseClick(form.SendFaxButton, Qt::LeftButton);
    EXPECT_FALSE(form.Sending());
    EXPECT_TRUE(form.SendLog().Lines().empty());
    QTest::mouseClick(form.CloseButton, Qt::LeftButton);
  });
  w.SendButtonClick();
  SetBeepHook(nullptr);
  EXPECT_EQ(messages_.texts, QStringList{"Phone number is blank"});
  EXPECT_EQ(Field(w, "PHONE"), "");
  EXPECT_EQ(Field(w, "PAGES"), "2");
  EXPECT_EQ(Field(w, "LASTRESULT"), "");
  EXPECT_FALSE(w.Tables().FaxEngine.Data()->GetValue("SENT").logical);
  LoadSettings();
  EXPECT_EQ(Settings.DialPrefix, "9,");
  EXPECT_TRUE(Settings.PrefixDisable);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The error window: one at a time, the self-close of the receive side, the
// height that follows the message, and Continue as its own result.
TEST(ErrorWindow, OneAtATimeSelfCloseHeightAndContinue) {
  int shown = 0, nestedAnswer = -1;
  QStringList titles;
  SetModalHook([&](QDialog& d) {
    auto& e = As<TShowErrorForm>(d);
    ++shown;
    titles << e.windowTitle();
    if (e.windowTitle() == "outer") {
      // A second window asked for while this one is up is not shown.
      nestedAnswer = AskContinueWindow("inner", "x", true) ? 1 : 0;
      EXPECT_TRUE(ErrorWindowShowing());
      QTest::mouseClick(e.ContinueButton, Qt::LeftButton);
    } else if (e.windowTitle() == "timed") {
      EXPECT_TRUE(e.Timer1->isActive());
      EXPECT_EQ(e.Timer1->interval(), kErrorWindowTimeoutMs);
      EXPECT_FALSE(e.ContinueButton->isVisible());
      // The timer's end closes the window with result 1; a short interval
      // stands in for the 30 seconds.
      QSignalSpy finished(&e, &QDialog::finished);
      e.Timer1->setInterval(1);
      e.Timer1->start();
      EXPECT_TRUE(finished.wait(kSessionBoundMs));
      EXPECT_EQ(e.result(), kModalOk);
      EXPECT_FALSE(e.Timer1->isActive());
    } else {
      EXPECT_EQ(e.MemoLineCount(), 5);
      const int lineHeight = QFontMetrics(e.font()).boundingRect("Wj").height();
      EXPECT_EQ(e.Memo1->height(), (5 + 3) * lineHeight);
      QTest::mouseClick(e.BitBtn1, Qt::LeftButton);
    }
    return e.result();
  });
  EXPECT_TRUE(AskContinueWindow("outer", "message", true));
  EXPECT_EQ(nestedAnswer, 0);
  EXPECT_FALSE(ErrorWindowShowing());
  ShowErrorWindow("timed", "gone in 30 seconds", false);
  EXPECT_FALSE(AskContinueWindow("lines", "one\r\ntwo\r\n\r\nfour\rfive", true));
  SetModalHook(nullptr);
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(titles, (QStringList{"outer", "timed", "lines"}));
}

}  // namespace
}  // namespace orv
