// The modem setup windows driven offscreen: the modem search and the fax
// class check against emulated modems, the init string helper, the
// preferences wizard and quick setup at the first start.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../core/temp_home.h"
#include "../support/test_application.h"
#include "ui_base/modal.h"
#include "core/ini_file.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/ui/main_screen.h"
#include "emulator/emu_session.h"
#include "faxmodem/session/event_marshaller.h"
#include "faxmodem/session/send_fax.h"
#include "pty_helpers.h"
#include "setup/ui/check_fax_class_form.h"
#include "setup/ui/find_modem_form.h"
#include "setup/ui/modem_init_string_helper_form.h"
#include "setup/ui/port_device_box.h"
#include "setup/ui/preferences.h"
#include "setup/ui/quick_setup_form.h"
#include "setup/ui/radio_group.h"
#include "setup/ui/setup_ui.h"
#include "ui_base/window_helpers.h"

namespace orv {
namespace {

using testing::SilentPty;

// Runs events until `done` holds (the searches run in queued calls).
void RunUntil(const std::function<bool()>& done) {
  // Polls up to 200000 times, processing events and waiting 5 ms each round. A failed ASSERT here
  // returns only from this helper.
  for (int i = 0; i < 200000 && !done(); ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(5);
  }
  ASSERT_TRUE(done());
}

// Unlike the probe tests' helper, this one does not check the result of SetOfferedClasses.
std::unique_ptr<emu::TEmuSessionThread> StartModems(const std::string& classes = "0,1,2,2.0") {
  auto line = std::make_unique<emu::TEmuSessionThread>(emu::TSessionOptions{});
  EXPECT_EQ(line->Session().StartPair("", ""), "");
  line->Session().Modem(0)->SetOfferedClasses(classes);
  line->Session().Modem(1)->SetOfferedClasses(classes);
  line->Start();
  return line;
}

// The message boxes, answered and recorded as "caption|text".
struct Messages {
  QStringList seen;
  bool answer = true;
  // The responder stays installed for the object's lifetime. Each message box is recorded as
  // "caption|text" and answered with the current answer.
  Messages() {
    SetMessageResponder([this](const QString& text, const QString& caption) {
      seen << caption + "|" + text;
      return answer;
    });
  }
  ~Messages() { SetMessageResponder(nullptr); }
};

// Installs a modal hook for the test's length.
struct Modal {
  // Keeps the hook it replaced and restores it on destruction, so a Modal nested inside another
  // hook gives the outer hook back.
  explicit Modal(TModalHook hook) { previous = SetModalHook(std::move(hook)); }
  ~Modal() { SetModalHook(previous); }
  TModalHook previous;
};

class SetupWindows : public ::testing::Test {
 protected:
  // Every one of the kComPortCount slots points at a file that does not exist, so only devices a
  // test sets explicitly can answer. The settings are saved so each test starts from a written
  // file.
  void SetUp() override {
    Settings = TSettings();
    for (int i = 0; i < kComPortCount; ++i) Settings.PortDevices[i] = home.File("no-such-tty" + std::to_string(i));
    SaveSettings();
  }
  testing::TempHome home;
  Messages messages;
};

// Slot 1 is held and slots 2 and 4 are the two modem sides. RunFindModem returns the first modem's
// slot, 2. The hook waits until OK shows, meaning the search is done, before it reads the labels.
TEST_F(SetupWindows, FindModemReportsEveryPortAndRecommendsTheFirstModem) {
  auto modems = StartModems();
  SilentPty held(true);
  Settings.PortDevices[0] = held.Path();
  Settings.PortDevices[1] = modems->Session().SlavePath(0);
  Settings.PortDevices[3] = modems->Session().SlavePath(1);
  TFxComPort port;
  ConfigureSetupPort(port);
  QStringList lines;
  QString message, caption;
  Modal modal([&](QDialog& dialog) {
    auto& form = dynamic_cast<TFindModemForm&>(dialog);
    RunUntil([&] { return form.OkButton->isVisible(); });
    for (QLabel* label : form.PortLabels) lines << label->text();
    message = form.MessageLabel->text();
    caption = form.windowTitle();
    QTest::mouseClick(form.OkButton, Qt::LeftButton);
    return kModalOk;
  });
  EXPECT_EQ(RunFindModem(port), 2);
  EXPECT_EQ(lines, (QStringList{"Com 1: Port is already open (could be modem)", "Com 2: MODEM",
                                "Com 3: Port does not exist", "Com 4: MODEM", "Com 5: Port does not exist",
                                "Com 6: Port does not exist"}));
  EXPECT_EQ(message, "A modem was found on Com Port 2. We suggest setting the Port as Com 2.");
  EXPECT_EQ(caption, "Find Modem");
  EXPECT_FALSE(port.Open());
}

// RunCheckFaxClass returns the index of the recommended line. Only a lone Class 2.0 is shown in
// bold; Class 2 with Class 2.0 present is marked in its text instead. No message box may appear.
TEST_F(SetupWindows, CheckFaxClassMarksTheRecommendation) {
  struct Case {
    const char* offered;
    int line;        // the recommended line
    bool bold;       // shown in bold rather than marked
    QString text;
  };
  const Case cases[] = {{"0,2,2.0", 1, false, "Class 2   : Supported (recommended)"},
                        {"0,2.0", 2, true, "Class 2.0 : Supported"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    auto modems = StartModems(c.offered);
    Settings.PortDevices[2] = modems->Session().SlavePath(0);
    TFxComPort port;
    ConfigureSetupPort(port);
    TEventLoop loop;
    TFxSendFax sender(&loop);
    QStringList lines;
    std::vector<bool> bold;
    Modal modal([&](QDialog& dialog) {
      auto& form = dynamic_cast<TCheckFaxClassForm&>(dialog);
      RunUntil([&] { return form.OkButton->isVisible(); });
      for (QLabel* label : form.ClassLabels) {
        lines << label->text();
        bold.push_back(label->font().bold());
      }
      EXPECT_EQ(form.windowTitle(), "Check Fax Class");
      return kModalOk;
    });
    QString name;
    const int result = RunCheckFaxClass(port, sender, 3, name);
    EXPECT_EQ(result, c.line);
    EXPECT_EQ(lines[c.line], c.text);
    EXPECT_EQ(bold, (std::vector<bool>{false, false, c.bold}));
    EXPECT_TRUE(messages.seen.isEmpty());
  }
}

// The hook returns kModalCancel in every case, so the result depends on the button clicked. OK
// builds a new string, Cancel returns the input unchanged and Blank returns "". One click on
// HangsUpText unticks the box preselected from "ATS7=80", giving S7=65.
TEST_F(SetupWindows, InitStringHelperChoicesAndResults) {
  struct Case {
    QString input;
    bool sending;
    int expectItem;
    bool expectBox;
    int chooseItem;  // -1 leaves the preselection
    int toggleBox;   // clicks on the box's text
    const char* button;
    QString result;
  };
  const Case cases[] = {
      {"", true, 0, false, 1, 0, "OkButton", "AT&H3&I2&R2S7=90"},
      {"", false, 0, false, 1, 0, "OkButton", "AT&H3&I2&R2S7=65"},
      {"AT&H3&I2&R2S7=120", true, 1, true, -1, 0, "OkButton", "AT&H3&I2&R2S7=120"},
      {"ATS7=80", true, 0, true, -1, 1, "OkButton", "AT&F&C1&D2&K3S7=65"},
      {"AT&H3&I2&R2S7=90S36=8S33=34", false, 4, false, -1, 0, "OkButton", "AT&H3&I2&R2S7=65S36=8S33=34"},
      {"AT&F&C1&D2\\Q3S7=65", true, 5, false, -1, 0, "CancelButton", "AT&F&C1&D2\\Q3S7=65"},
      {"AT&F&C1&D2\\Q3S7=65", true, 5, false, -1, 0, "BlankButton", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.toStdString() + (c.sending ? " sending " : " receiving ") + c.button);
    Modal modal([&](QDialog& dialog) {
      auto& form = dynamic_cast<TModemInitStringHelperForm&>(dialog);
      EXPECT_EQ(form.windowTitle(), "Modem Initialization String Helper");
      EXPECT_EQ(form.ModemType(), c.expectItem);
      EXPECT_EQ(form.HangsUpBox->isChecked(), c.expectBox);
      // The hang-up box is shown only when building a sending string.
      EXPECT_EQ(form.HangsUpBox->isVisible(), c.sending);
      // In Qt label text, "&&" displays as a single '&'.
      EXPECT_EQ(form.ModemTypeButtons[5]->text(), "Cirrus Logic or AT&&T modem");
      if (c.chooseItem >= 0) QTest::mouseClick(form.ModemTypeButtons[c.chooseItem], Qt::LeftButton);
      for (int i = 0; i < c.toggleBox; ++i) QTest::mouseClick(form.HangsUpText, Qt::LeftButton);
      QTest::mouseClick(form.findChild<QPushButton*>(c.button), Qt::LeftButton);
      return kModalCancel;
    });
    EXPECT_EQ(RunInitStringHelper(c.input, c.sending), c.result);
  }
}

// Drives the wizard: `act` works on it, then it is finished (Yes to "Save
// changes?") unless `act` closed it.
bool RunWizard(const std::function<void(TPreferences&)>& act) {
  Modal modal([&](QDialog& dialog) {
    auto& form = dynamic_cast<TPreferences&>(dialog);
    act(form);
    if (form.isVisible()) {
      form.ShowPage(8);
      QTest::mouseClick(form.FinishButton, Qt::LeftButton);
    }
    return kModalCancel;
  });
  return ShowPreferences();
}

// In first-time mode, Finish is enabled only on the last of the nine pages; otherwise it is
// enabled on every page. Finishing clears SetupRequired either way. The heading follows the page
// list: the last page is "Advanced", and Back returns to "Receiving Faxes - Part 3".
TEST_F(SetupWindows, WizardFirstTimeModeEnablesFinishOnTheLastPageOnly) {
  for (bool firstTime : {true, false}) {
    Settings.SetupRequired = firstTime;
    std::vector<bool> finish;
    bool label = false;
    RunWizard([&](TPreferences& form) {
      label = form.FirstTimeLabel->isVisible();
      for (int page = 0; page < 9; ++page) {
        EXPECT_EQ(form.Page(), page);
        EXPECT_EQ(form.HeadingLabel->text(), form.PageList->currentText());
        finish.push_back(form.FinishButton->isEnabled());
        EXPECT_EQ(form.BackButton->isEnabled(), page > 0);
        EXPECT_EQ(form.NextButton->isEnabled(), page < 8);
        if (page < 8) QTest::mouseClick(form.NextButton, Qt::LeftButton);
      }
      EXPECT_EQ(form.HeadingLabel->text(), "Advanced");
      QTest::mouseClick(form.BackButton, Qt::LeftButton);
      EXPECT_EQ(form.HeadingLabel->text(), "Receiving Faxes - Part 3");
    });
    EXPECT_EQ(label, firstTime);
    EXPECT_FALSE(Settings.SetupRequired);
    const std::vector<bool> want = firstTime ? std::vector<bool>{false, false, false, false, false, false, false, false, true}
                                             : std::vector<bool>(9, true);
    EXPECT_EQ(finish, want);
  }
}

// The missing printer is shown as the default printer, and 19200 is shown as 9600. Choosing rate
// index 5 saves 14400. The three Same buttons copy the sending class, rate and init string to the
// receiving side. The only message box is the save question.
TEST_F(SetupWindows, WizardShowsAndSavesCorrectedValues) {
  Settings.PrintOnReceiptPrinter = "A printer that is gone";
  Settings.MaximumBps = 19200;
  Settings.AnswerOnRing = 3;
  Settings.ComPort = 1;
  Settings.FaxClass = 1;
  Settings.FaxClassReceive = 0;
  Settings.InitString = "AT&F";
  Settings.InitStringReceive = "";
  Settings.MaximumBpsReceive = 2400;
  QString printer, rate, ring;
  const bool saved = RunWizard([&](TPreferences& form) {
    printer = form.PrintFaxOnReceiptPrinter->currentText();
    rate = form.TransferRate->currentText();
    ring = form.AnswerOnRing->Item(form.AnswerOnRing->ItemIndex())->text();
    form.ShowPage(6);
    form.AnswerOnRing->Item(0)->click();
    form.ShowPage(5);
    form.FaxClass->SetItemIndex(3);
    form.TransferRate->setCurrentIndex(5);
    QTest::mouseClick(form.SameClassButton, Qt::LeftButton);
    QTest::mouseClick(form.SameRateButton, Qt::LeftButton);
    QTest::mouseClick(form.SameInitButton, Qt::LeftButton);
    form.Name->setText("Ann Smith");
  });
  EXPECT_TRUE(saved);
  EXPECT_EQ(printer, "Default Windows Printer");
  EXPECT_EQ(rate, "9600");
  EXPECT_EQ(ring, "3");
  EXPECT_EQ(messages.seen, QStringList{"Save Preferences|Save changes?"});
  LoadSettings();
  EXPECT_EQ(Settings.PrintOnReceiptPrinter, "Default Windows Printer");
  EXPECT_EQ(Settings.MaximumBps, 14400);
  EXPECT_EQ(Settings.AnswerOnRing, 1);
  EXPECT_EQ(Settings.FaxClassReceive, 3);
  EXPECT_EQ(Settings.MaximumBpsReceive, 14400);
  EXPECT_EQ(Settings.InitStringReceive, "AT&F");
  EXPECT_EQ(Settings.UserName, "Ann Smith");
  EXPECT_EQ(Settings.ComPort, 1);
  // Unchanged, 19200 is saved as 9600.
  Settings.MaximumBps = 19200;
  SaveSettings();
  EXPECT_TRUE(RunWizard([](TPreferences&) {}));
  LoadSettings();
  EXPECT_EQ(Settings.MaximumBps, 9600);
}

// Parsing stops at "3x", so the wizard reports it and saves nothing. UserName was already copied
// in memory, while DialAttempts stays 3. Reloading the settings file brings back "Before".
TEST_F(SetupWindows, WizardRefusesANonIntegerDialAttemptsAndSavesNothing) {
  Settings.UserName = "Before";
  SaveSettings();
  const bool saved = RunWizard([](TPreferences& form) {
    form.Name->setText("After");
    form.DialAttempts->setText("3x");
  });
  EXPECT_FALSE(saved);
  EXPECT_TRUE(messages.seen.contains("Information|'3x' is not a valid integer value")) << messages.seen.join("\n").toStdString();
  // The fields before it changed in memory; ORV.INI is as it was.
  EXPECT_EQ(Settings.UserName, "After");
  EXPECT_EQ(Settings.DialAttempts, 3);
  LoadSettings();
  EXPECT_EQ(Settings.UserName, "Before");
}

// The modem offers "0,2", so Class 2 is recommended. The fixture answers yes to setting it, and
// only the receiving class changes to index 2. reject() closes the wizard, so RunWizard skips
// Finish and nothing is saved.
TEST_F(SetupWindows, WizardCheckFaxClassChangesOnlyTheReceivingClass) {
  auto modems = StartModems("0,2");
  Settings.PortDevices[1] = modems->Session().SlavePath(0);
  Settings.ComPort = 1;
  Settings.FaxClass = 1;
  Settings.FaxClassReceive = 1;
  int sendClass = -1, receiveClass = -1;
  RunWizard([&](TPreferences& form) {
    // This nested hook handles the check dialog and restores the wizard's hook when act returns.
    Modal check([](QDialog& dialog) {
      auto& form = dynamic_cast<TCheckFaxClassForm&>(dialog);
      RunUntil([&] { return form.OkButton->isVisible(); });
      return kModalOk;
    });
    form.ShowPage(2);
    QTest::mouseClick(form.CheckFaxClassButton, Qt::LeftButton);
    sendClass = form.FaxClass->ItemIndex();
    receiveClass = form.FaxClassReceive->ItemIndex();
    form.reject();
  });
  EXPECT_TRUE(messages.seen.contains("Fax Class|Set fax class as Class 2 ?")) << messages.seen.join("\n").toStdString();
  EXPECT_EQ(sendClass, 1);
  EXPECT_EQ(receiveClass, 2);
}

TEST_F(SetupWindows, QuickSetupCancelledAtFirstStartRunsAgainNextTime) {
  // Removing the settings file makes each start a first start. Cancelling quick setup leaves
  // ComPort at -1 and the name empty in both memory and the file, so it is shown again on the
  // second start.
  std::remove(IniFileName().c_str());
  int shown = 0;
  Modal modal([&](QDialog& dialog) {
    if (auto* form = dynamic_cast<TQuickSetupForm*>(&dialog)) {
      ++shown;
      EXPECT_EQ(form->windowTitle(), "Quick Setup Form");
      EXPECT_EQ(form->ComPort->ItemIndex(), 0);
      EXPECT_EQ(form->NameEdit->maxLength(), 35);
      EXPECT_EQ(form->FaxNumberEdit->maxLength(), 20);
      form->NameEdit->setText("Not kept");
      QTest::mouseClick(form->CancelButton, Qt::LeftButton);
    }
    return kModalCancel;
  });
  // The fixture's responder now answers no to every message box, including the reindexing
  // question.
  messages.answer = false;  // no reindexing
  for (int start = 1; start <= 2; ++start) {
    TMainScreen w;
    w.OnQuickSetup = [&w] { RunQuickSetup(&w); };
    w.show();
    RunUntil([&] { return !w.FirstActivationPending(); });
    EXPECT_EQ(shown, start);
    EXPECT_EQ(Settings.ComPort, -1);
    w.close();
    EXPECT_EQ(TIniFile(IniFileName()).ReadInteger("Modem", "ComPort", 99), -1);
    EXPECT_EQ(TIniFile(IniFileName()).ReadString("User", "Name", "?"), "");
  }
}

// Item 2 is stored as ComPort 2, its device goes into PortDevices[2], the fax number becomes
// StationId, and SetupRequired is cleared.
TEST_F(SetupWindows, QuickSetupOkStoresThePortNameAndDevice) {
  Settings.SetupRequired = true;
  Settings.ComPort = -1;
  SaveSettings();
  Modal modal([&](QDialog& dialog) {
    auto& form = dynamic_cast<TQuickSetupForm&>(dialog);
    QTest::mouseClick(form.ComPort->Item(2), Qt::LeftButton);
    form.PortDevice->DeviceCombo->setEditText("virtual:");
    form.NameEdit->setText("Ann");
    form.FaxNumberEdit->setText("555 0100");
    QTest::mouseClick(form.OkButton, Qt::LeftButton);
    return kModalOk;
  });
  EXPECT_TRUE(RunQuickSetup());
  EXPECT_FALSE(Settings.SetupRequired);
  LoadSettings();
  EXPECT_EQ(Settings.ComPort, 2);
  EXPECT_EQ(Settings.UserName, "Ann");
  EXPECT_EQ(Settings.StationId, "555 0100");
  EXPECT_EQ(Settings.PortDevices[2], "virtual:");
}

}  // namespace
}  // namespace orv
