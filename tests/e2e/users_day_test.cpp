// A user's day with Orvelle, end to end, offscreen, over the built-in
// virtual fax line in a fresh program folder: the first start with quick
// setup choosing the virtual line, a phone book entry, a cover template, a
// new fax with that cover and two document pages sent to the entry, the sent
// fax viewed and printed to PDF, receive mode with two calls from the line's
// fax machine, notes on a received fax, a draft deleted from the log by a
// condition with the index rebuild that follows, and the configuration
// report saved to a file.
//
// Every window is driven through the modal hook and every message box is
// recorded; every step is checked on the files the program wrote: the
// tables read back by python3-dbf, ORV.INI, "Lastsend.log" and
// "Lastrec.log", the OFA pages the line's machine and receive mode stored,
// and the PDF read by poppler. Waits are for the program's own events (the
// send dialog's AttemptEnded, receive mode's FaxStored, the first
// activation's end), bounded only against a broken build.
#include <gtest/gtest.h>

#include "../support/test_application.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTime>
#include <QToolButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../core/temp_home.h"
#include "../faxmodem_emu/emu_pages.h"
#include "../support/modal_steps.h"
#include "../support/session_log_lines.h"
#include "compose/ui/cover_browse.h"
#include "compose/ui/fax_editor.h"
#include "compose/ui/phone_book.h"
#include "compose/ui/send_fax_form.h"
#include "core/fax_tables.h"
#include "core/ini_file.h"
#include "core/modem_helpers.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/virtual_line.h"
#include "core/ui/log_table_model.h"
#include "core/ui/main_screen.h"
#include "core/ui/receive_mode.h"
#include "diagnostics/ui/configuration_info.h"
#include "faximage/ui/fax_printer.h"
#include "faximage/windows/fax_view_form.h"
#include "maintenance/ui/delete_for_conditions.h"
#include "maintenance/ui/dm_form.h"
#include "setup/ui/port_device_box.h"
#include "setup/ui/quick_setup_form.h"
#include "setup/ui/radio_group.h"
#include "setup/ui/setup_ui.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::As;
using testing::MessageBoxes;
using testing::ModalSteps;

// A call or a send ends in well under this; the bound only keeps a broken
// build from hanging.
constexpr int kBoundMs = 300000;
// Line seconds per wall-clock second: the pace of the headless tour.
constexpr double kLineTimeScale = 2.0;

const char* kPython = "/usr/bin/python3";

// Runs a shell command; its exit status and standard output.
struct TRun {
  int status = -1;
  std::string out;
};
TRun Shell(const std::string& command) {
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  for (int c; (c = fgetc(pipe)) != EOF;) run.out += static_cast<char>(c);
  run.status = pclose(pipe);
  return run;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += "'";
  return quoted;
}

// The records of a table of the program folder as python3-dbf reads them:
// "<deleted mark>|field|field...".
std::vector<std::string> TableRows(const std::string& table, const std::vector<std::string>& fields) {
  std::string command = std::string(kPython) + " " + Quoted(std::string(ORV_E2E_DIR) + "/read_table.py") + " " +
                        Quoted(ProgramFolder() + table);
  for (const std::string& f : fields) {
    command += " ";
    command += f;
  }
  command += " 2>&1";
  const TRun run = Shell(command);
  EXPECT_EQ(run.status, 0) << run.out;
  std::vector<std::string> rows;
  std::string line;
  for (char c : run.out) {
    if (c == '\n') {
      rows.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) rows.push_back(line);
  return rows;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QStringList LogLines(const std::string& path) { return testing::SessionLogLines(path); }

std::string Today() { return QDate::currentDate().toString("yyyyMMdd").toStdString(); }

void Type(QWidget* widget, const QString& text) { QTest::keyClicks(widget, text); }

void Click(QAbstractButton* button) {
  ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
  ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// The rows of a grid of the main window, found by its model.
QTableView* GridOf(TMainScreen& w, QAbstractItemModel& model) {
  for (QTableView* grid : w.findChildren<QTableView*>())
    if (grid->model() == &model) return grid;
  return nullptr;
}

class UsersDay : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemHasPrinterHook([] { return true; });
    SetVirtualLineTimeScale(kLineTimeScale);
    ASSERT_EQ(Shell(std::string(kPython) + " -c 'import dbf' 2>&1").status, 0) << "python3-dbf is needed";
    ASSERT_EQ(Shell("command -v pdfinfo && command -v pdftotext && command -v pdfimages").status, 0)
        << "poppler-utils is needed";
  }
  void TearDown() override {
    if (w_) w_->close();
    SetSystemHasPrinterHook(nullptr);
  }

  void FirstStartWithQuickSetup();
  void PhoneBookEntry();
  void CoverTemplate();
  void NewFaxWithCoverAndTwoPages();
  void SendIt();
  void ViewAndPrintToPdf();
  void ReceiveTwoFaxes();
  void NotesOnAReceivedFax();
  void CleanTheLogByAConditionAndRebuild();
  void SaveTheConfigurationReport();

  TMainScreen& W() { return *w_; }
  std::string Pdf() const { return home_.File("sent.pdf"); }

  testing::TempHome home_;
  MessageBoxes messages_;
  std::unique_ptr<TMainScreen> w_;
  // The pages of the fax as the program renders it, before it is sent.
  std::vector<TRasterBitmap> rendered_;
};

// ---------------------------------------------------------------- first start

void UsersDay::FirstStartWithQuickSetup() {
  w_ = std::make_unique<TMainScreen>();
  w_->OnQuickSetup = [this] { RunQuickSetup(w_.get()); };  // as the program's main does
  QStringList offered;
  ModalSteps steps;
  steps.Then([&offered](QDialog& d) {
    auto& form = As<TQuickSetupForm>(d);
    for (int i = 0; i < form.PortDevice->DeviceCombo->count(); ++i) offered << form.PortDevice->DeviceCombo->itemText(i);
    form.ComPort->SetItemIndex(0);
    form.PortDevice->DeviceCombo->setEditText("virtual:");
    Type(form.NameEdit, "Pat Sender");
    Type(form.FaxNumberEdit, "+1 555 0199");
    Click(form.OkButton);
  });
  messages_.answer = true;  // Yes to building the new logs' indexes
  w_->show();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !w_->FirstActivationPending(); }, kBoundMs));
  messages_.answer = false;
  EXPECT_EQ(steps.Shown(), 1);
  EXPECT_TRUE(offered.contains("virtual:")) << offered.join(", ").toStdString();
  EXPECT_EQ(messages_.texts, QStringList{"The log files need to be reindexed.\rDo this now?"});
  messages_.Clear();

  // ORV.INI holds the choice; the logs exist with their indexes.
  TIniFile ini(IniFileName());
  EXPECT_EQ(ini.ReadInteger("Modem", "ComPort", 99), 0);
  EXPECT_EQ(ini.ReadString("Ports", "COM1", "?"), "virtual:");
  EXPECT_EQ(ini.ReadString("User", "Name", "?"), "Pat Sender");
  EXPECT_EQ(ini.ReadString("User", "Fax", "?"), "+1 555 0199");
  for (const char* table : {kFaxTableName, kRecTableName}) {
    EXPECT_TRUE(fs::is_regular_file(ProgramFolder() + table)) << table;
    EXPECT_TRUE(fs::is_regular_file(IndexFileName(table))) << table;
  }
  EXPECT_TRUE(TableRows(kFaxTableName, {"SUBJECT"}).empty());
  EXPECT_TRUE(TableRows(kRecTableName, {"FROM"}).empty());
  EXPECT_NE(W().Tables().FaxEngine.TagArea("DATEND"), 0);
  EXPECT_NE(W().Tables().RecEngine.TagArea("DATEND"), 0);
  EXPECT_TRUE(fs::is_directory(ResolveCaseInsensitive(ProgramFolder(), "receive")));
}

// ---------------------------------------------------------------- phone book and cover template

void UsersDay::PhoneBookEntry() {
  ModalSteps steps;
  steps.Then([](QDialog& d) {
    auto& book = As<TPhoneBook>(d);
    EXPECT_EQ(book.Model->rowCount(), 0);
    ModalSteps entry;
    entry.Then([](QDialog& e) {
      auto& editor = As<TPhoneBookEditor>(e);
      Type(editor.Name, "Ann Example");
      Type(editor.Number, "555 0100");
      Click(editor.OKButton);
    });
    book.AddbuttonClick();
    EXPECT_EQ(book.Model->rowCount(), 1);
    Click(book.Closebutton);
  });
  W().Action("mnuPhoneBook")->trigger();
  EXPECT_EQ(steps.Shown(), 1);
  EXPECT_EQ(TableRows(kPhoneTableName, {"NAME", "PHONE"}), std::vector<std::string>{" |Ann Example|555 0100"});
  EXPECT_TRUE(messages_.texts.isEmpty()) << messages_.texts.join(" | ").toStdString();
}

void UsersDay::CoverTemplate() {
  ModalSteps steps;
  steps.Then([](QDialog& d) {
    auto& browser = As<TCoverBrowse>(d);
    EXPECT_EQ(browser.Model->rowCount(), 0);
    ModalSteps editor;
    editor.Then([](QDialog& e) {
      auto& cover = As<TCoverEditor>(e);
      cover.CoverDescription->setText("Standard cover");
      Type(cover.WPCover, "FAX for ");
      cover.InsertMenuItemClick("Recipient");
      Type(cover.WPCover, " at ");
      cover.InsertMenuItemClick("Fax Number");
      Type(cover.WPCover, " about ");
      cover.InsertMenuItemClick("Subject");
      Click(cover.OKbutton);
    });
    browser.NewButtonClick();
    EXPECT_EQ(browser.Model->rowCount(), 1);
    Click(browser.CloseButton);
  });
  W().Action("mnuCover")->trigger();
  EXPECT_EQ(steps.Shown(), 1);
  const std::vector<std::string> rows = TableRows(kCoverTableName, {"DESCRIPT", "COVER"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].rfind(" |Standard cover|", 0), 0u) << rows[0];
  // The memo is RTF with the three fields as merge fields.
  for (const char* part : {"{\\rtf", "FAX for", "MERGEFIELD ORVFIELD1", "[RECIPIENT]", "MERGEFIELD ORVFIELD2",
                           "[FAX#]", "MERGEFIELD ORVFIELD3", "[SUBJECT]"})
    EXPECT_NE(rows[0].find(part), std::string::npos) << part << " in " << rows[0];
  EXPECT_TRUE(messages_.texts.isEmpty()) << messages_.texts.join(" | ").toStdString();
}

// ---------------------------------------------------------------- composing and sending

void UsersDay::NewFaxWithCoverAndTwoPages() {
  QString coverShown;
  ModalSteps steps;
  MessageBoxes& messages = messages_;
  steps.Then([&coverShown, &messages](QDialog& d) {
    auto& e = As<TFaxEditor>(d);
    ModalSteps picks;
    picks
        .Then([](QDialog& p) {
          auto& book = As<TPhoneBook>(p);
          ASSERT_EQ(book.Model->rowCount(), 1);
          Click(book.OKButton);
        })
        .Then([](QDialog& p) {
          auto& browser = As<TCoverBrowse>(p);
          ASSERT_EQ(browser.Model->rowCount(), 1);
          Click(browser.Acceptbutton);
        });
    Click(e.AddressButton);
    EXPECT_EQ(e.Recipient->text(), "Ann Example");
    EXPECT_EQ(e.FaxNumber->text(), "555 0100");
    Type(e.Subject, "Quarterly order");
    e.LoadCoverButtonClick();  // the template's fields take the values above
    coverShown = e.WPCover->PlainText();
    e.DocumentButtonClick();
    Type(e.WPDoc, "The order, page one.");
    // A new paragraph that starts a new page.
    QTest::keyClick(e.WPDoc, Qt::Key_Return);
    messages.answer = true;  // Yes to the page break
    Click(e.DocButtons.PageBreak);
    messages.answer = false;
    Type(e.WPDoc, "The order, page two.");
    Click(e.OKButton);
  });
  QTest::mouseClick(W().Button("NewButton"), Qt::LeftButton);
  EXPECT_EQ(steps.Shown(), 1);
  EXPECT_EQ(coverShown, "FAX for Ann Example at 555 0100 about Quarterly order");
  EXPECT_EQ(messages_.captioned, QStringList{"Page Break: Add a page break here?"});
  messages_.Clear();

  const std::vector<std::string> rows =
      TableRows(kFaxTableName, {"RECIPIENT", "PHONE", "SUBJECT", "SENT", "RTFCOVER", "RTFDOC"});
  ASSERT_EQ(rows.size(), 1u);
  // A fax not sent yet has no SENT value.
  EXPECT_EQ(rows[0].rfind(" |Ann Example|555 0100|Quarterly order||{\\rtf", 0), 0u) << rows[0];
  for (const char* part : {"FAX for ", "Ann Example}", " at ", "555 0100}", " about ", "Quarterly order}",
                           "The order, page one.", "\\pagebb", "The order, page two."})
    EXPECT_NE(rows[0].find(part), std::string::npos) << part << " in " << rows[0];
  EXPECT_EQ(W().FaxModel().rowCount(), 1);

  // The fax renders as its cover and two document pages.
  const QString file = W().CreateFaxFile();
  ASSERT_FALSE(file.isEmpty());
  EXPECT_EQ(W().LastRenderedPageCount(), 3);
  rendered_ = emu::test::ReadOfaPages(file.toStdString());
  fs::remove(file.toStdString());
  ASSERT_EQ(rendered_.size(), 3u);
  EXPECT_TRUE(messages_.texts.isEmpty()) << messages_.texts.join(" | ").toStdString();
}

void UsersDay::SendIt() {
  const std::string dayBefore = Today();
  QString result;
  ModalSteps steps;
  steps.Then([&result](QDialog& d) {
    auto& form = As<TSendFaxForm>(d);
    EXPECT_EQ(form.ToLabel->text(), "Ann Example");
    EXPECT_EQ(form.Subjectlabel->text(), "Quarterly order");
    EXPECT_EQ(form.sfPhoneNumber->text(), "555 0100");
    QSignalSpy ended(&form, &TSendFaxForm::AttemptEnded);
    Click(form.SendFaxButton);
    if (ended.isEmpty()) {
      EXPECT_TRUE(ended.wait(kBoundMs)) << "the attempt did not end";
    }
    EXPECT_FALSE(form.Sending());
    result = form.Result();
    Click(form.CloseButton);
  });
  QTest::mouseClick(W().Button("SendFaxButton"), Qt::LeftButton);
  EXPECT_EQ(steps.Shown(), 1);
  EXPECT_EQ(result, "Sent");
  EXPECT_EQ(messages_.texts, QStringList{"Fax sent successfully"});
  messages_.Clear();
  const std::string dayAfter = Today();

  // The outgoing row as a peer reads it.
  const std::vector<std::string> rows =
      TableRows(kFaxTableName, {"RECIPIENT", "PHONE", "SUBJECT", "SENT", "DATESENT", "TIMESENT", "PAGES", "LASTRESULT"});
  ASSERT_EQ(rows.size(), 1u);
  const std::regex row(R"( \|Ann Example\|555 0100\|Quarterly order\|T\|(\d{8})\|(\d\d:\d\d)\|3\|Sent)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(rows[0], m, row)) << rows[0];
  EXPECT_TRUE(m[1] == dayBefore || m[1] == dayAfter) << m[1];
  EXPECT_TRUE(QTime::fromString(QString::fromStdString(m[2]), "hh:mm").isValid()) << m[2];

  // "Lastsend.log": the session from the port to the result.
  EXPECT_EQ(LogLines(ProgramFolder() + kLastSendLogName),
            (QStringList{"Start:", "Opening com port: COM1", "Opened com port OK", "Checking for modem",
                         "Desired BPS: 9600", "Negotiate between pages: OFF",
                         "Fax#: 555 0100", "Dial Prefix: ", "Dial Suffix: ", "Fax Class: Class 1",
                         "StationID: +1 555 0199", "User INIT String: ", "Result: OK", "Finish: "}));

  // The line's fax machine stored the three pages as rendered, below the
  // blank lines and the header line the sender puts on top of each.
  const std::string stored = VirtualLineFolder() + "fax0001.ofa";
  ASSERT_TRUE(fs::is_regular_file(stored));
  EXPECT_EQ(LastVirtualLineFax(), stored);
  const std::vector<TRasterBitmap> got = emu::test::ReadOfaPages(stored);
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(got[i].width, rendered_[i].width) << "page " << i + 1;
    ASSERT_GT(got[i].height, rendered_[i].height) << "page " << i + 1;
    const int top = got[i].height - rendered_[i].height;
    const std::vector<uint8_t> tail(got[i].bits.begin() + static_cast<long>(got[i].Stride() * top),
                                    got[i].bits.end());
    EXPECT_TRUE(tail == rendered_[i].bits) << "page " << i + 1 << " differs below its " << top << " header rows";
  }
  // The cover differs from the document pages, and they from each other.
  EXPECT_FALSE(rendered_[0].bits == rendered_[1].bits);
  EXPECT_FALSE(rendered_[1].bits == rendered_[2].bits);
  // The rendered file for the send is gone.
  for (const auto& entry : fs::directory_iterator(ProgramFolder()))
    EXPECT_NE(entry.path().extension(), ".OFA") << entry.path();
}

// ---------------------------------------------------------------- viewing and printing

void UsersDay::ViewAndPrintToPdf() {
  int pages = 0;
  QString status;
  ModalSteps steps;
  steps.Then([&](QDialog& d) {
    auto& viewer = As<TFaxViewer>(d);
    pages = viewer.FaxViewer1->PageCount();
    status = viewer.StatusPanel->text();
    QPrinter& printer = viewer.FxFaxPrinter1->Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(Pdf()));
    ModalSteps options;
    options.Then([](QDialog& o) {
      auto& form = As<TPrePrintForm>(o);
      EXPECT_EQ(form.FromPage->value(), 1);
      EXPECT_EQ(form.ToPage->value(), 3);
      form.PrintHeader->setChecked(true);
      form.PrintFooter->setChecked(true);
      form.MultiPage->setChecked(false);
      Click(form.OkButton);
    });
    Click(viewer.Button("PrintButton"));
    EXPECT_EQ(options.Shown(), 1);
    Click(viewer.Button("CloseButton"));
  });
  W().TabSet1Click(0);
  QTest::mouseClick(W().Button("ViewButton"), Qt::LeftButton);
  EXPECT_EQ(steps.Shown(), 1);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(status, "Page 1 of 3");
  EXPECT_TRUE(messages_.texts.isEmpty()) << messages_.texts.join(" | ").toStdString();

  // The PDF: three sheets, each the fax page as one picture, with the
  // information line as header and the page footer.
  const TRun info = Shell("pdfinfo " + Quoted(Pdf()) + " 2>&1");
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex(R"((^|\n)Pages:\s+3\n)"))) << info.out;
  const TRun images = Shell("pdfimages -list " + Quoted(Pdf()) + " 2>&1");
  ASSERT_EQ(images.status, 0) << images.out;
  // "page num type width height ...": the page of each picture.
  std::vector<int> imagePages;
  const std::regex imageLine(R"(\s*(\d+)\s+\d+\s+image\s+(\d+)\s+(\d+)\s.*)");
  std::istringstream listing(images.out);
  for (std::string line; std::getline(listing, line);) {
    std::smatch m;
    if (std::regex_match(line, m, imageLine)) imagePages.push_back(std::stoi(m[1]));
  }
  EXPECT_EQ(imagePages, (std::vector<int>{1, 2, 3})) << images.out;
  for (int page = 1; page <= 3; ++page) {
    const std::string n = std::to_string(page);
    const TRun text = Shell("pdftotext -layout -f " + n + " -l " + n + " " + Quoted(Pdf()) + " - 2>&1");
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_NE(text.out.find("To: Ann Example"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Subject: Quarterly order"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Sent: "), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("not sent"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Page: " + n + " of 3"), std::string::npos) << text.out;
  }
  // The options are remembered in ORV.INI.
  TIniFile ini(IniFileName());
  EXPECT_TRUE(ini.ReadBool("Printing", "Header", false));
  EXPECT_TRUE(ini.ReadBool("Printing", "Footer", false));
  // The outgoing fax rendered for the view window is gone again.
  for (const auto& entry : fs::directory_iterator(ProgramFolder()))
    EXPECT_NE(entry.path().extension(), ".OFA") << entry.path();
}

// ---------------------------------------------------------------- receiving

void UsersDay::ReceiveTwoFaxes() {
  const std::string dayBefore = Today();
  TReceiveMode& receive = W().Receiver();
  QSignalSpy stored(&receive, &TReceiveMode::FaxStored);
  QTest::mouseClick(W().Button("ReceiveButton"), Qt::LeftButton);
  ASSERT_TRUE(W().ReceiveMode()) << messages_.texts.join(" | ").toStdString();
  EXPECT_EQ(W().CurrentPage(), TLogPage::Incoming);

  const std::string folder = ResolveCaseInsensitive(ProgramFolder(), "receive") + "/";
  const std::string sample = ProgramFolder() + "virtual-line-call.ofa";
  for (const char* name : {"FAX0001.OFA", "FAX0002.OFA"}) {
    SCOPED_TRACE(name);
    W().Action("mnuVirtualCallIn")->trigger();
    EXPECT_EQ(W().StatusText(), "The virtual fax line is calling...");
    if (stored.isEmpty()) {
      ASSERT_TRUE(stored.wait(kBoundMs)) << "no fax was stored";
    }
    EXPECT_EQ(stored.takeFirst().at(0).toString().toStdString(), folder + name);
    // The pages arrived as the line's machine sent them.
    const std::vector<TRasterBitmap> sent = emu::test::ReadOfaPages(sample);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(emu::test::ComparePages(emu::test::ReadOfaPages(folder + name), sent), "");
  }
  QTest::mouseClick(W().Button("ReceiveButton"), Qt::LeftButton);
  ASSERT_FALSE(W().ReceiveMode());
  EXPECT_TRUE(messages_.texts.isEmpty()) << messages_.texts.join(" | ").toStdString();
  const std::string dayAfter = Today();

  const int samplePages = static_cast<int>(emu::test::ReadOfaPages(sample).size());
  const std::vector<std::string> rows = TableRows(kRecTableName, {"FROM", "PAGES", "FAXFILE", "DATEREC", "TIMEREC"});
  ASSERT_EQ(rows.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const std::regex row(" \\|Virtual fax line\\|" + std::to_string(samplePages) + "\\|FAX000" +
                         std::to_string(i + 1) + "\\.OFA\\|(\\d{8})\\|(\\d\\d:\\d\\d)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(rows[i], m, row)) << rows[i];
    EXPECT_TRUE(m[1] == dayBefore || m[1] == dayAfter) << m[1];
  }
  EXPECT_EQ(W().RecModel().rowCount(), 2);
  // "Lastrec.log": one period of receive mode on COM1, from start to stop.
  const QStringList log = LogLines(ProgramFolder() + kLastRecLogName);
  ASSERT_GE(log.size(), 4);
  EXPECT_EQ(log.mid(0, 3), (QStringList{"Start:", "Opening com port: COM1", "Opened com port OK"}));
  EXPECT_TRUE(log.contains("Fax Class: Class 1")) << log.join(" | ").toStdString();
  EXPECT_TRUE(log.contains("StartReceive")) << log.join(" | ").toStdString();
  EXPECT_EQ(log.mid(log.size() - 2), (QStringList{"Stopped receive mode:", "Finish: "}));
}

void UsersDay::NotesOnAReceivedFax() {
  W().TabSet1Click(1);
  QTableView* grid = GridOf(W(), W().RecModel());
  ASSERT_NE(grid, nullptr);
  tables::Table& table = *W().Tables().RecEngine.Data();
  int second = -1;
  for (int r = 0; r < W().RecModel().rowCount(); ++r) {
    table.Go(W().RecModel().RecordAt(r));
    if (table.GetString("FAXFILE").rfind("FAX0002.OFA", 0) == 0) second = r;
  }
  ASSERT_GE(second, 0);
  grid->setCurrentIndex(W().RecModel().index(second, 0));
  QString from;
  ModalSteps steps;
  steps.Then([&from](QDialog& d) {
    auto& notes = As<TEditReceiveNotes>(d);
    from = notes.FromLabel->text();
    EXPECT_EQ(notes.Notes->text(), "");
    Type(notes.Notes, "Order confirmed, call Ann");
    Click(notes.AcceptButton);
  });
  QTest::mouseClick(W().Button("EditButton"), Qt::LeftButton);
  EXPECT_EQ(steps.Shown(), 1);
  EXPECT_EQ(from, "From: Virtual fax line");
  EXPECT_EQ(TableRows(kRecTableName, {"FAXFILE", "NOTES"}),
            (std::vector<std::string>{" |FAX0001.OFA|", " |FAX0002.OFA|Order confirmed, call Ann"}));
  EXPECT_TRUE(messages_.texts.isEmpty()) << messages_.texts.join(" | ").toStdString();
}

// ---------------------------------------------------------------- log clean-up

void UsersDay::CleanTheLogByAConditionAndRebuild() {
  // A draft to an old supplier, never sent.
  W().TabSet1Click(0);
  {
    ModalSteps steps;
    steps.Then([](QDialog& d) {
      auto& e = As<TFaxEditor>(d);
      Type(e.Recipient, "Old Supplier");
      Type(e.FaxNumber, "555 0999");
      Type(e.Subject, "Draft");
      e.DocumentButtonClick();
      Type(e.WPDoc, "Never sent.");
      Click(e.OKButton);
    });
    QTest::mouseClick(W().Button("NewButton"), Qt::LeftButton);
    EXPECT_EQ(steps.Shown(), 1);
  }
  EXPECT_EQ(TableRows(kFaxTableName, {"RECIPIENT", "SENT"}),
            (std::vector<std::string>{" |Ann Example|T", " |Old Supplier|"}));

  // The clean-up window deletes the outgoing faxes to that recipient; the
  // index rebuild that follows packs the deleted row out.
  messages_.answer = true;  // Yes to the confirmation
  bool deleted = false;
  ModalSteps steps;
  steps.Then([&deleted](QDialog& d) {
    auto& form = As<TDMForm>(d);
    form.SelectTab(TLogKind::Outgoing);
    ModalSteps condition;
    condition.Then([](QDialog& c) {
      auto& dialog = As<TDeleteForConditions>(c);
      EXPECT_FALSE(dialog.FromRadio->isEnabled());
      dialog.RecipientRadio->setChecked(true);
      dialog.RecipientEdit->setText("Old Supplier");
      dialog.ExactCheck->setChecked(true);
      Click(dialog.OkButton);
    });
    form.mnuDeleteConditionsClick();
    EXPECT_EQ(condition.Shown(), 1);
    deleted = form.DeletedAnything();
    form.close();
  });
  W().Action("FaxlogCleanup1")->trigger();
  messages_.answer = false;
  EXPECT_EQ(steps.Shown(), 1);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(messages_.captioned,
            (QStringList{"VERIFY DELETE: Are you sure you wish to delete all faxes matching this criteria?",
                         "Information: 1 deleted."}));
  messages_.Clear();

  EXPECT_EQ(TableRows(kFaxTableName, {"RECIPIENT", "SENT", "PAGES"}), std::vector<std::string>{" |Ann Example|T|3"});
  EXPECT_EQ(TableRows(kRecTableName, {"FAXFILE", "NOTES"}),
            (std::vector<std::string>{" |FAX0001.OFA|", " |FAX0002.OFA|Order confirmed, call Ann"}));
  const std::string folder = ResolveCaseInsensitive(ProgramFolder(), "receive") + "/";
  EXPECT_TRUE(fs::is_regular_file(folder + "FAX0001.OFA"));
  EXPECT_TRUE(fs::is_regular_file(folder + "FAX0002.OFA"));
  EXPECT_NE(W().Tables().FaxEngine.TagArea("DATEND"), 0);
  EXPECT_EQ(W().FaxModel().rowCount(), 1);
  EXPECT_EQ(W().RecModel().rowCount(), 2);

  // Rebuild Indexes from the menu as well: nothing changes but the indexes.
  W().Action("mnuRebuildIndexes")->trigger();
  EXPECT_TRUE(messages_.texts.isEmpty()) << messages_.texts.join(" | ").toStdString();
  EXPECT_EQ(TableRows(kFaxTableName, {"RECIPIENT", "SENT", "PAGES"}), std::vector<std::string>{" |Ann Example|T|3"});
  EXPECT_EQ(TableRows(kRecTableName, {"FAXFILE"}), (std::vector<std::string>{" |FAX0001.OFA", " |FAX0002.OFA"}));
  for (const char* table : {kFaxTableName, kRecTableName})
    EXPECT_TRUE(fs::is_regular_file(IndexFileName(table))) << table;
  EXPECT_EQ(W().FaxModel().rowCount(), 1);
  EXPECT_EQ(W().RecModel().rowCount(), 2);
}

// ---------------------------------------------------------------- configuration report

void UsersDay::SaveTheConfigurationReport() {
  const std::string report = home_.File("report.txt");
  ModalSteps steps;
  steps.Then([this](QDialog& d) {
    auto& form = As<TConfigurationInfo>(d);
    ModalSteps save;
    save.Then([this](QDialog& f) {
      auto& files = As<QFileDialog>(f);
      files.setDirectory(QString::fromStdString(home_.Path()));
      // Typed into the name field, as a user does.
      auto* name = files.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText("report.txt");
      f.accept();  // QFileDialog::accept, reached through the public base
    });
    Click(form.SaveButton);
    EXPECT_EQ(save.Shown(), 1);
    Click(form.OKButton);
  });
  W().Action("ConfigurationInformation1")->trigger();
  EXPECT_EQ(steps.Shown(), 1);
  EXPECT_EQ(messages_.captioned, QStringList{"Information: Information was saved as: " + QString::fromStdString(report)});

  const std::string text = ReadFile(report);
  ASSERT_FALSE(text.empty());
  // CR LF lines throughout.
  size_t lineEnds = 0, crLfs = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++lineEnds;
    if (i > 0 && text[i - 1] == '\r') ++crLfs;
  }
  EXPECT_GT(lineEnds, 20u);
  EXPECT_EQ(crLfs, lineEnds);
  for (const std::string& line :
       {std::string("Program:     \tOrvelle"), "[" + IniFileName() + "]", std::string("[Last Send Session]"),
        std::string("Fax#: 555 0100"), std::string("StationID: +1 555 0199"), std::string("Result: OK"),
        std::string("[Last Receive Session]"), std::string("StartReceive"), std::string("COM1=virtual:")})
    EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line << " in\n" << text;
}

// ---------------------------------------------------------------- the day

TEST_F(UsersDay, FromFirstStartToTheConfigurationReport) {
  ASSERT_NO_FATAL_FAILURE(FirstStartWithQuickSetup());
  ASSERT_NO_FATAL_FAILURE(PhoneBookEntry());
  ASSERT_NO_FATAL_FAILURE(CoverTemplate());
  ASSERT_NO_FATAL_FAILURE(NewFaxWithCoverAndTwoPages());
  ASSERT_NO_FATAL_FAILURE(SendIt());
  ASSERT_NO_FATAL_FAILURE(ViewAndPrintToPdf());
  ASSERT_NO_FATAL_FAILURE(ReceiveTwoFaxes());
  ASSERT_NO_FATAL_FAILURE(NotesOnAReceivedFax());
  ASSERT_NO_FATAL_FAILURE(CleanTheLogByAConditionAndRebuild());
  ASSERT_NO_FATAL_FAILURE(SaveTheConfigurationReport());
}

}  // namespace
}  // namespace orv
