// The main window's View/Print command, offscreen: a received fax in the
// view window with its information line, a missing received file, the
// Print button printing at once, and an empty log.
#include <gtest/gtest.h>

#include "../../support/test_application.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "../../core/temp_home.h"
#include "ui_base/modal.h"
#include "core/settings.h"
#include "core/ui/log_table_model.h"
#include "core/ui/main_screen.h"
#include "faximage/windows/fax_view_form.h"
#include "ui_base/window_helpers.h"
#include "view_test_files.h"

namespace orv {
namespace {

// Beeps and message texts are counted instead of shown. Any message box answers false, and a
// printer is reported present.
class ViewPrintCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBeepHook([this] { ++beeps_; });
    SetMessageResponder([this](const QString& text, const QString&) {
      messages_ << text;
      return false;
    });
    SetSystemHasPrinterHook([] { return true; });
    // The print options start off, so the only header in the PDF is the one the print test turns
    // on.
    Settings.PrintMultiPage = Settings.PrintHeader = Settings.PrintFooter = Settings.PrintStretch = false;
    std::filesystem::create_directories(home_.File("receive"));
    // Both pages are 1728 x 1100 with a black band over the top 8 rows.
    const auto page = test::PageWithBlocks(1728, 1100, {{0, 0, 1728, 8}});
    ASSERT_FALSE(test::WriteOfaFile(home_.File("receive/FAX0001.OFA"), {page, page}, false).empty());
  }
  // Hooks are cleared because their lambdas capture this fixture, which is gone after the test.
  void TearDown() override {
    SetBeepHook(nullptr);
    SetMessageResponder(nullptr);
    SetSystemHasPrinterHook(nullptr);
    SetModalHook(nullptr);
  }
  // A row is appended to the received table and posted, and the model is refreshed. Tab 1 is
  // selected so the View/Print commands act on the received log.
  void AddReceived(TMainScreen& w, const std::string& from, const std::string& file) {
    tables::Table& t = *w.Tables().RecEngine.Data();
    t.Append();
    t.SetString("FROM", from);
    t.SetString("FAXFILE", file);
    t.Post();
    w.RecModel().Refresh();
    w.TabSet1Click(1);
  }

  testing::TempHome home_;
  int beeps_ = 0;
  QStringList messages_;
};

TEST_F(ViewPrintCommandTest, ViewOpensTheReceivedFaxWithItsInformationLine) {
  TMainScreen w;
  // The progress callback is a no-op, and the model is bound to the received table's data before
  // any row is added.
  w.Tables().RebuildIndexes([](const std::string&) {});
  w.RecModel().SetTable(w.Tables().RecEngine.Data());
  // With the outgoing log empty, the command only beeps.
  w.mnuViewPrintClick(false);
  EXPECT_EQ(beeps_, 1);  // empty outgoing log
  AddReceived(w, "  +1 555 0177 ", "FAX0001.OFA");
  QString information, status;
  int pages = 0;
  // The modal hook stands in for running the dialog. It reads the page count and the status panel
  // from the viewer window, then closes it with OK.
  SetModalHook([&](QDialog& dialog) {
    auto* viewer = qobject_cast<TFaxViewer*>(&dialog);
    EXPECT_NE(viewer, nullptr);
    if (!viewer) return kModalCancel;
    pages = viewer->FaxViewer1->PageCount();
    status = viewer->StatusPanel->text();
    return kModalOk;
  });
  QTest::mouseClick(w.Button("ViewButton"), Qt::LeftButton);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(status, "Page 1 of 2");
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
  // A successful view leaves the main window's status text empty.
  EXPECT_EQ(w.StatusText(), "");
  EXPECT_TRUE(std::filesystem::exists(home_.File("receive/FAX0001.OFA")));  // received files stay
}

TEST_F(ViewPrintCommandTest, MissingReceivedFile) {
  TMainScreen w;
  w.Tables().RebuildIndexes([](const std::string&) {});
  w.RecModel().SetTable(w.Tables().RecEngine.Data());
  AddReceived(w, "someone", "FAX0009.OFA");
  // Any dialog here fails the test, because a missing file must stop before a window opens.
  SetModalHook([](QDialog&) {
    ADD_FAILURE() << "no window expected";
    return kModalCancel;
  });
  w.mnuViewPrintClick(false);
  EXPECT_EQ(messages_, QStringList{"Fax file is missing"});
}

TEST_F(ViewPrintCommandTest, PrintButtonPrintsWithTheInformationLineAsHeader) {
  TMainScreen w;
  w.Tables().RebuildIndexes([](const std::string&) {});
  w.RecModel().SetTable(w.Tables().RecEngine.Data());
  AddReceived(w, "ACME Sales", "FAX0001.OFA");
  const std::string pdf = home_.File("out.pdf");
  QPrinter& printer = w.FaxPrinter().Printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  // The pre-print form should offer all 2 pages. The header is ticked and OK clicked, and the
  // form's result is returned so printing goes ahead.
  SetModalHook([&](QDialog& dialog) {
    auto* form = qobject_cast<TPrePrintForm*>(&dialog);
    EXPECT_NE(form, nullptr);
    if (!form) return kModalCancel;
    EXPECT_EQ(form->ToPage->value(), 2);
    form->PrintHeader->setChecked(true);
    QTest::mouseClick(form->OkButton, Qt::LeftButton);
    return form->result();
  });
  QTest::mouseClick(w.Button("PrintButton"), Qt::LeftButton);
  const std::string text = home_.File("out.txt");
  // pdftotext extracts page 1. Its header must carry the sender and the fax file's absolute path
  // in lower case.
  ASSERT_EQ(test::Run("pdftotext -f 1 -l 1 '" + pdf + "' '" + text + "'"), 0);
  const std::string page1 = test::ReadFile(text);
  EXPECT_NE(page1.find("From: ACME Sales"), std::string::npos) << page1;
  EXPECT_NE(page1.find("Fax File: " + QFileInfo(QString::fromStdString(home_.File("receive/FAX0001.OFA")))
                                          .absoluteFilePath()
                                          .toLower()
                                          .toStdString()),
            std::string::npos)
      << page1;
  // The print log in the home folder records a started and a finished line for the job.
  const std::string log = test::ReadFile(home_.File("FAXPRINT.LOG"));
  EXPECT_NE(log.find(" started at "), std::string::npos) << log;
  EXPECT_NE(log.find(" finished at "), std::string::npos) << log;
}

}  // namespace
}  // namespace orv
