// The fax printer printing to PDF, checked with poppler: four pages to a
// sheet (pdftoppm, sampling the quarters), footer and header macros
// (pdftotext), the print log, abort, the status window, and the print
// options dialog from the view window (range check, current page,
// remembered options).
#include <gtest/gtest.h>

#include "../../support/test_application.h"

#include <QCheckBox>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

#include "../../core/temp_home.h"
#include "ui_base/modal.h"
#include "core/settings.h"
#include "faximage/ui/fax_printer.h"
#include "faximage/windows/fax_view_form.h"
#include "ui_base/window_helpers.h"
#include "view_test_files.h"

namespace orv {
namespace {

using test::PageWithBlocks;

// Page k (1..5) is black in the k-th fifth of its width, plus the right
// pixel column so the decoded bitmap keeps its full 1728 pixels.
TRasterBitmap StripePage(int k) {
  return PageWithBlocks(1728, 2200, {{(k - 1) * 345, 0, (k - 1) * 345 + 345, 2200}, {1727, 0, 1728, 2200}});
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBeepHook([this] { ++beeps_; });
    SetMessageResponder([](const QString&, const QString&) { return true; });
    SetSystemHasPrinterHook([] { return true; });
    // The remembered print options start as a new installation has them.
    Settings.PrintMultiPage = Settings.PrintHeader = Settings.PrintFooter = Settings.PrintStretch = false;
    std::vector<TRasterBitmap> pages;
    for (int k = 1; k <= 5; ++k) pages.push_back(StripePage(k));
    five_ = test::WriteOfaFile(home_.File("five.ofa"), pages, true);
    three_ = test::WriteOfaFile(home_.File("three.ofa"), {StripePage(1), StripePage(2), StripePage(3)}, true);
    pdf_ = home_.File("out.pdf");
  }
  void TearDown() override {
    SetBeepHook(nullptr);
    SetMessageResponder(nullptr);
    SetSystemHasPrinterHook(nullptr);
    SetModalHook(nullptr);
  }
  // Portrait A4 to a PDF file, no margins, so the sheet is the picture.
  void ToPdf(TFxFaxPrinter& printer) {
    QPrinter& p = printer.Printer();
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(pdf_));
    p.setPageSize(QPageSize(QPageSize::A4));
    p.setPageOrientation(QPageLayout::Portrait);
    p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  }
  int PdfPages() {
    const std::string info = home_.File("info.txt");
    if (test::Run("pdfinfo '" + pdf_ + "' > '" + info + "' 2>/dev/null") != 0) return -1;
    const std::string text = test::ReadFile(info);
    const size_t at = text.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 6);
  }
  std::string PdfText(int page) {
    const std::string out = home_.File("text.txt");
    const std::string n = std::to_string(page);
    if (test::Run("pdftotext -f " + n + " -l " + n + " '" + pdf_ + "' '" + out + "'") != 0) return "<failed>";
    return test::ReadFile(out);
  }
  test::TGreyPicture PdfPicture(int page) {
    const std::string n = std::to_string(page);
    const std::string base = home_.File("sheet");
    test::TGreyPicture picture;
    EXPECT_EQ(test::Run("pdftoppm -gray -r 30 -f " + n + " -l " + n + " -singlefile '" + pdf_ + "' '" + base + "'"), 0);
    EXPECT_TRUE(test::ReadPgm(base + ".pgm", picture));
    return picture;
  }

  testing::TempHome home_;
  std::string five_, three_, pdf_;
  int beeps_ = 0;
};

// The centre of page k's stripe on a sheet, in fractions of the sheet, when
// the page sits in the quarter (qx, qy) and spans 93 % of its width.
double StripeX(int k, int qx) { return qx * 0.5 + 0.5 * 0.93 * ((k - 1) * 345 + 172.5) / 1728.0; }

TEST_F(PrinterTest, FivePagesFourToASheetFillTheQuartersAndTheNextSheet) {
  TFxFaxPrinter printer;
  ToPdf(printer);
  printer.SetFileName(QString::fromStdString(five_));
  printer.MultiPage = true;
  printer.PrintScale = psFitToPage;
  printer.FaxHeader.Enabled = false;
  printer.FaxFooter.Enabled = false;
  printer.PrintFax();
  ASSERT_EQ(PdfPages(), 2);
  struct Where {
    int sheet, page, qx, qy;
  };
  const Where places[] = {{1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 0, 1}, {1, 4, 1, 1}, {2, 5, 0, 0}};
  test::TGreyPicture sheets[2] = {PdfPicture(1), PdfPicture(2)};
  for (const Where& w : places) {
    const test::TGreyPicture& s = sheets[w.sheet - 1];
    const double y = w.qy * 0.5 + 0.25;
    // Its own stripe is black; the stripe two places on is white.
    const double own = StripeX(w.page, w.qx);
    const double other = StripeX((w.page + 1) % 5 + 1, w.qx);
    EXPECT_LT(s.Mean(own - 0.01, y - 0.05, own + 0.01, y + 0.05), 60) << "page " << w.page;
    EXPECT_GT(s.Mean(other - 0.01, y - 0.05, other + 0.01, y + 0.05), 200) << "page " << w.page;
  }
  // The rest of the second sheet is empty.
  EXPECT_GT(sheets[1].Mean(0.52, 0.02, 0.98, 0.48), 250);
  EXPECT_GT(sheets[1].Mean(0.02, 0.52, 0.98, 0.98), 250);
}

TEST_F(PrinterTest, FooterAndHeaderMacros) {
  TFxFaxPrinter printer;
  ToPdf(printer);
  printer.SetFileName(QString::fromStdString(three_));
  printer.FaxHeader.Caption = "Head $X tail";
  printer.FaxFooter.Caption = "Page: $P of $N";
  printer.PrintFax();
  ASSERT_EQ(PdfPages(), 3);
  const std::string page2 = PdfText(2);
  EXPECT_NE(page2.find("Page: 2 of 3"), std::string::npos) << page2;
  EXPECT_EQ(page2.find("Page: 1 of 3"), std::string::npos) << page2;
  EXPECT_NE(page2.find("Head"), std::string::npos) << page2;
  EXPECT_NE(page2.find("tail"), std::string::npos) << page2;
  EXPECT_EQ(page2.find("$"), std::string::npos) << page2;
  EXPECT_NE(PdfText(3).find("Page: 3 of 3"), std::string::npos);
}

TEST_F(PrinterTest, StatusLogAndAbort) {
  TFxFaxPrinter printer;
  ToPdf(printer);
  TFxFaxPrinterLog log;
  log.LogFileName = home_.File("FAXPRINT.LOG");
  printer.FaxPrinterLog = &log;
  TFxFaxPrinterStatus status;
  printer.StatusDisplay = &status;
  printer.SetFileName(QString::fromStdString(three_));
  std::vector<int> statuses;
  std::vector<TFaxPLCode> codes;
  QStringList lines;
  printer.OnFaxPrintStatus = [&](TFxFaxPrinter&, int s) { statuses.push_back(s); };
  printer.OnFaxPrintLog = [&](TFxFaxPrinter&, TFaxPLCode c) { codes.push_back(c); };
  printer.OnNextPage = [&](TFxFaxPrinter& p, int cp, int tp) {
    EXPECT_EQ(tp, 3);
    EXPECT_TRUE(status.isVisible());
    EXPECT_EQ(status.FieldText("Filename"), "THREE.OFA");
    EXPECT_EQ(status.FieldText("Total Pages"), "3");
    EXPECT_EQ(status.FieldText("Resolution"), "high");
    EXPECT_EQ(status.FieldText("Width"), "1728");
    lines << status.StatusLine();
    if (cp == 2 && p.MultiPage) QTest::mouseClick(status.AbortButton(), Qt::LeftButton);
  };
  printer.FirstPageToPrint = 2;
  printer.PrintFax();
  EXPECT_EQ(PdfPages(), 2);
  EXPECT_EQ(statuses, (std::vector<int>{0, 4, 1, 2, 3, 4, 1, 2, 3, 0}));
  EXPECT_EQ(codes, (std::vector<TFaxPLCode>{lcStart, lcFinish}));
  EXPECT_EQ(lines, (QStringList{"Idle 0 of 3", "Submitting 2 of 3"}));
  EXPECT_FALSE(status.isVisible());
  EXPECT_EQ(printer.CurrentPage(), 0);

  // Aborted on page 2: no finished line.
  printer.MultiPage = true;
  printer.FirstPageToPrint = 1;
  codes.clear();
  printer.PrintFax();
  EXPECT_EQ(codes, (std::vector<TFaxPLCode>{lcStart, lcAborted}));
  EXPECT_FALSE(status.isVisible());
  const std::string text = test::ReadFile(log.LogFileName);
  const std::string name = three_;
  const std::string expectStart = "Printing " + name + " started at ";
  size_t starts = 0;
  for (size_t at = 0; (at = text.find(expectStart, at)) != std::string::npos; ++at) ++starts;
  EXPECT_EQ(starts, 2u) << text;
  EXPECT_NE(text.find("Printing " + name + " finished at "), std::string::npos) << text;
  EXPECT_NE(text.find("Printing " + name + " aborted at "), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

// Drives the print options dialog of the view window.
class PrintDialogTest : public PrinterTest {
 protected:
  std::unique_ptr<TFaxViewer> OpenViewer(const std::string& file) {
    auto w = std::make_unique<TFaxViewer>(QString::fromStdString(file), "To: Ann   Subject: quarterly");
    w->show();
    QCoreApplication::processEvents();  // the first activation loads the file
    ToPdf(*w->FxFaxPrinter1);
    return w;
  }
};

TEST_F(PrintDialogTest, ToPageBelowFromPageBeepsAndStaysOpen) {
  auto w = OpenViewer(five_);
  bool stayedOpen = false;
  SetModalHook([&](QDialog& dialog) {
    auto* form = qobject_cast<TPrePrintForm*>(&dialog);
    EXPECT_NE(form, nullptr);
    if (!form) return kModalCancel;
    EXPECT_EQ(form->windowTitle(), "Print");
    EXPECT_EQ(form->FromPage->value(), 1);
    EXPECT_EQ(form->ToPage->value(), 5);
    EXPECT_EQ(form->ToPage->maximum(), 5);
    form->FromPage->setValue(3);
    form->ToPage->setValue(2);
    QTest::mouseClick(form->OkButton, Qt::LeftButton);
    stayedOpen = form->isVisible();
    form->ToPage->setValue(4);
    form->PrintFooter->setChecked(true);
    QTest::mouseClick(form->OkButton, Qt::LeftButton);
    return form->result();
  });
  w->PrintButtonClick();
  SetModalHook(nullptr);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(beeps_, 1);
  ASSERT_EQ(PdfPages(), 2);  // pages 3 and 4
  EXPECT_NE(PdfText(1).find("Page: 3 of 5"), std::string::npos);
  // The options are remembered in [Printing].
  QSettings ini(QString::fromStdString(home_.File("ORV.INI")), QSettings::IniFormat);
  EXPECT_TRUE(ini.value("Printing/Footer").toBool());
  EXPECT_FALSE(ini.value("Printing/Header").toBool());
}

TEST_F(PrintDialogTest, CurrentPageNeverPrintsFourToASheet) {
  Settings.PrintMultiPage = true;
  SavePrintSettings();
  auto w = OpenViewer(five_);
  w->FaxViewer1->SetPageNumber(4);
  SetModalHook([&](QDialog& dialog) {
    auto* form = qobject_cast<TPrePrintForm*>(&dialog);
    if (!form) return kModalCancel;
    EXPECT_EQ(form->FromPage->value(), 4);
    EXPECT_EQ(form->ToPage->value(), 4);
    EXPECT_FALSE(form->FromPage->isEnabled());
    EXPECT_FALSE(form->ToPage->isEnabled());
    EXPECT_FALSE(form->MultiPage->isEnabled());
    form->PrintHeader->setChecked(true);
    QTest::mouseClick(form->OkButton, Qt::LeftButton);
    return form->result();
  });
  w->PrintCurrentPageClick();
  SetModalHook(nullptr);
  EXPECT_FALSE(w->FxFaxPrinter1->MultiPage);
  ASSERT_EQ(PdfPages(), 1);
  EXPECT_NE(PdfText(1).find("Subject: quarterly"), std::string::npos) << PdfText(1);
  EXPECT_EQ(PdfText(1).find("Page:"), std::string::npos) << PdfText(1);  // no footer
  // Page 4 fills the sheet: its stripe is black across the middle.
  const test::TGreyPicture sheet = PdfPicture(1);
  const double x = 0.93 * (3 * 345 + 172.5) / 1728.0;
  EXPECT_LT(sheet.Mean(x - 0.01, 0.45, x + 0.01, 0.55), 60);
  EXPECT_EQ(w->FxFaxPrinter1->FirstPageToPrint, 1);
  EXPECT_EQ(w->FxFaxPrinter1->LastPageToPrint, 5);
  // Printing the current page leaves the remembered multi-page choice alone.
  LoadPrintSettings();
  EXPECT_TRUE(Settings.PrintMultiPage);
  EXPECT_TRUE(Settings.PrintHeader);
}

}  // namespace
}  // namespace orv
