// The view and print window, offscreen: the starting zoom, zoom steps with
// beeps, the navigation buttons, rotation, export through the unpacker and
// the fax export engine, a file that cannot be opened, and the printer
// buttons without a printer.
#include "faximage/windows/fax_view_form.h"

#include <gtest/gtest.h>

#include "../../support/test_application.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "../../core/temp_home.h"
#include "base/error_text.h"
#include "faximage/export/fax_export.h"
#include "ui_base/modal.h"
#include "faximage/unpack/fax_unpacker.h"
#include "ui_base/window_helpers.h"
#include "view_test_files.h"

namespace orv {
namespace {

using test::PageWithBlocks;

// Page n carries a 64x40 block at (100n, 50n), so the pages differ, and the last pixel column, on
// a 1728x2200 page.
TRasterBitmap Page(int n) {
  return PageWithBlocks(1728, 2200, {{100 * n, 50 * n, 100 * n + 64, 50 * n + 40}, {1727, 0, 1728, 2200}});
}

class ViewWindowTest : public ::testing::Test {
 protected:
  // The hooks count beeps, collect message texts and report a printer, so nothing waits on a
  // dialog or needs a real printer; TearDown clears them again.
  void SetUp() override {
    SetBeepHook([this] { ++beeps_; });
    SetMessageResponder([this](const QString& text, const QString&) {
      messages_ << text;
      return true;
    });
    SetSystemHasPrinterHook([] { return true; });
    one_ = test::WriteOfaFile(home_.File("one.ofa"), {Page(1)}, true);
    three_ = test::WriteOfaFile(home_.File("three.ofa"), {Page(1), Page(2), Page(3)}, true);
    // Standard resolution: shown at half width.
    standard_ = test::WriteOfaFile(home_.File("std.ofa"), {PageWithBlocks(1728, 1100, {{0, 0, 1728, 4}})}, false);
  }
  void TearDown() override {
    SetBeepHook(nullptr);
    SetMessageResponder(nullptr);
    SetSystemHasPrinterHook(nullptr);
  }
  // A width of 0 leaves the control to the layout; a fixed width is what the starting zoom is
  // taken from, and processEvents lets the first activation load the file before the caller checks
  // anything.
  std::unique_ptr<TFaxViewer> Open(const std::string& file, int controlWidth = 0) {
    auto w = std::make_unique<TFaxViewer>(QString::fromStdString(file), "From: test");
    if (controlWidth) w->FaxViewer1->setFixedWidth(controlWidth);
    w->show();
    QCoreApplication::processEvents();  // the first activation loads the file
    return w;
  }

  testing::TempHome home_;
  std::string one_, three_, standard_;
  int beeps_ = 0;
  QStringList messages_;
};

TEST_F(ViewWindowTest, StartingZoomFollowsTheControlWidth) {
  struct Case {
    int width;
    std::string* file;
    int zoom;
    int displayWidth;
  };
  // Each trailing comment gives trunc(control width / page width * 150) and the zoom chosen is a
  // menu step at or below it, e.g. 600 / 1728 * 150 = 52.08 gives 50 and a display width of 1728 *
  // 50 / 100 = 864; the standard page counts as 864 wide, so 600 / 864 * 150 = 104 gives 100.
  const Case cases[] = {
      {600, &three_, 50, 864},      // trunc(600 / 1728 * 150) = 52
      {1000, &three_, 75, 1296},    // 86
      {600, &standard_, 100, 864},  // half width: 864 wide, trunc(104) = 100
  };
  for (const Case& c : cases) {
    auto w = Open(*c.file, c.width);
    ASSERT_EQ(w->FaxViewer1->width(), c.width);
    EXPECT_EQ(w->Zoom(), c.zoom) << c.width;
    EXPECT_EQ(w->FaxViewer1->Viewer()->DisplayWidth(), c.displayWidth) << c.width;
    // The zoom menu item is checked here only for the cases that did not start at 100.
    if (c.zoom != 100) {
      EXPECT_TRUE(w->Action(QString("Zoom%1").arg(c.zoom))->isChecked());
    }
  }
}

TEST_F(ViewWindowTest, ZoomStepsBeepAtTheEnds) {
  // A 2000-pixel control starts at 100, not at 150 as the formula would allow.
  auto w = Open(three_, 2000);
  ASSERT_EQ(w->Zoom(), 100);
  const int steps[] = {150, 200};
  for (int z : steps) {
    QTest::mouseClick(w->Button("ZoomInButton"), Qt::LeftButton);
    EXPECT_EQ(w->Zoom(), z);
  }
  EXPECT_EQ(beeps_, 0);
  // A third zoom in at 200 beeps and keeps 200, so the display stays 1728 * 2 = 3456 wide.
  QTest::mouseClick(w->Button("ZoomInButton"), Qt::LeftButton);
  EXPECT_EQ(beeps_, 1);
  EXPECT_EQ(w->Zoom(), 200);
  EXPECT_EQ(w->FaxViewer1->Viewer()->DisplayWidth(), 3456);
  // Jumping to 25 from the menu shows 1728 / 4 = 432 pixels, and zooming out from there beeps just
  // as zooming in at the top did.
  w->Action("Zoom25")->trigger();
  EXPECT_EQ(w->FaxViewer1->Viewer()->DisplayWidth(), 432);
  EXPECT_TRUE(w->Action("Zoom25")->isChecked());
  QTest::mouseClick(w->Button("ZoomOutButton"), Qt::LeftButton);
  EXPECT_EQ(beeps_, 2);
  EXPECT_EQ(w->Zoom(), 25);
  w->Action("Zoom100")->trigger();
  // At 100 the viewer stops scaling and shows the page's own 1728 pixels.
  EXPECT_FALSE(w->FaxViewer1->Scaling());
  EXPECT_EQ(w->FaxViewer1->Viewer()->DisplayWidth(), 1728);
}

TEST_F(ViewWindowTest, NavigationButtonsOnlyForSeveralPages) {
  auto single = Open(one_);
  for (const char* name : {"FirstPageButton", "PrevPageButton", "NextPageButton", "LastPageButton"})
    EXPECT_FALSE(single->Button(name)->isVisible()) << name;
  EXPECT_EQ(single->StatusPanel->text(), "Page 1 of 1");

  auto several = Open(three_);
  for (const char* name : {"FirstPageButton", "PrevPageButton", "NextPageButton", "LastPageButton"})
    EXPECT_TRUE(several->Button(name)->isVisible()) << name;
  // Next on the last page stays on page 3: no wrap round and, as checked below, no beep.
  const std::pair<const char*, const char*> clicks[] = {{"NextPageButton", "Page 2 of 3"},
                                                        {"LastPageButton", "Page 3 of 3"},
                                                        {"NextPageButton", "Page 3 of 3"},
                                                        {"PrevPageButton", "Page 2 of 3"},
                                                        {"FirstPageButton", "Page 1 of 3"}};
  for (const auto& [button, status] : clicks) {
    QTest::mouseClick(several->Button(button), Qt::LeftButton);
    EXPECT_EQ(several->StatusPanel->text(), status) << button;
  }
  // The rotation menu turns the page and checks its item.
  several->Action("Rotate90")->trigger();
  // Rotation 1 is a quarter turn, so the page's 2200-pixel height becomes its width.
  EXPECT_EQ(several->FaxViewer1->Rotation(), 1);
  EXPECT_TRUE(several->Action("Rotate90")->isChecked());
  EXPECT_EQ(several->FaxViewer1->PageWidth(), 2200);
  several->Action("Rotate0")->trigger();
  EXPECT_EQ(several->FaxViewer1->PageWidth(), 1728);
  EXPECT_EQ(beeps_, 0);
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(ViewWindowTest, ExportWritesWhatTheUnpackerWrites) {
  auto w = Open(three_);
  // Page 2 is shown, so each export must equal the unpacker's page 2.
  QTest::mouseClick(w->Button("NextPageButton"), Qt::LeftButton);
  for (const char* kind : {"BMP", "PCX", "DCX"}) {
    const std::string target = home_.File(std::string("page.") + kind);
    // The hook stands in for the save dialog: it checks that the filter names this kind, types a
    // bare name into the file-name box and accepts.
    SetModalHook([&](QDialog& dialog) {
      auto* files = qobject_cast<QFileDialog*>(&dialog);
      EXPECT_NE(files, nullptr);
      if (!files) return kModalCancel;
      EXPECT_EQ(files->nameFilters().join(""), QString("%1 File (*.%1)").arg(kind));
      // Typed into the file name box, as a user does.
      files->setDirectory(QString::fromStdString(home_.Path()));
      auto* edit = files->findChild<QLineEdit*>("fileNameEdit");
      EXPECT_NE(edit, nullptr);
      if (edit) edit->setText(QString("page.") + kind);
      return kModalOk;
    });
    w->Action(QString("Export") + kind)->trigger();
    SetModalHook(nullptr);
    // The unpacker's own output for page 2, without aspect correction.
    TFxFaxUnpacker unpacker;
    // asNone because the export writes the page without aspect correction; a corrected page would
    // differ.
    unpacker.AutoScaleMode = TAutoScaleMode::asNone;
    unpacker.SetInFileName(three_);
    unpacker.SetOutFileName(home_.File(std::string("want.") + kind));
    if (std::string(kind) == "BMP") unpacker.PageToBmp(2);
    if (std::string(kind) == "PCX") unpacker.PageToPcx(2);
    if (std::string(kind) == "DCX") unpacker.PageToDcx(2);
    const std::string got = test::ReadFile(target);
    const std::string want = test::ReadFile(home_.File(std::string("want.") + kind));
    // The size floor keeps two empty or failed files from passing as equal.
    EXPECT_GT(got.size(), 100u) << kind;
    EXPECT_EQ(got.size(), want.size()) << kind;
    EXPECT_TRUE(got == want) << kind;  // byte for byte (not printed: binary)
  }
  EXPECT_TRUE(messages_.isEmpty());
}

// The whole fax as TIFF-F and PDF: the files are the export engine's own for
// the same fax, whichever page is shown; the name typed decides the format,
// and a name without extension takes the chosen filter's.
TEST_F(ViewWindowTest, ExportFaxWritesWhatTheExportEngineWrites) {
  auto w = Open(three_);
  // Page 2 is shown here so that the whole-fax export is seen not to depend on the current page.
  QTest::mouseClick(w->Button("NextPageButton"), Qt::LeftButton);
  struct TCase {
    const char* action;
    const char* typed;
    const char* filter;  // chosen in the dialog, "" leaves the one offered
    const char* written;
    TExportFormat format;
  };
  // The typed extension overrides the action, as with other.PDF from ExportTIFF; a bare name takes
  // the chosen filter's extension, so bare with the PDF filter becomes bare.pdf.
  const TCase cases[] = {
      {"ExportTIFF", "fax.tif", "", "fax.tif", TExportFormat::Tiff},
      {"ExportPDF", "fax.pdf", "", "fax.pdf", TExportFormat::Pdf},
      {"ExportTIFF", "other.PDF", "", "other.PDF", TExportFormat::Pdf},  // the extension wins
      {"ExportTIFF", "bare", kExportPdfFilter, "bare.pdf", TExportFormat::Pdf},
      {"ExportPDF", "bare2", kExportTiffFilter, "bare2.tif", TExportFormat::Tiff},
  };
  for (const TCase& c : cases) {
    SetModalHook([&](QDialog& dialog) {
      auto* files = qobject_cast<QFileDialog*>(&dialog);
      EXPECT_NE(files, nullptr);
      if (!files) return kModalCancel;
      // Both filters are offered every time; the one preselected follows the action used.
      EXPECT_EQ(files->nameFilters(), QStringList({kExportTiffFilter, kExportPdfFilter}));
      EXPECT_EQ(files->selectedNameFilter(),
                QString(std::string(c.action) == "ExportPDF" ? kExportPdfFilter : kExportTiffFilter));
      if (*c.filter) files->selectNameFilter(c.filter);
      files->setDirectory(QString::fromStdString(home_.Path()));
      auto* edit = files->findChild<QLineEdit*>("fileNameEdit");
      EXPECT_NE(edit, nullptr);
      if (edit) edit->setText(c.typed);
      return kModalOk;
    });
    w->Action(c.action)->trigger();
    SetModalHook(nullptr);
    const std::string want = home_.File(std::string("want-") + c.written);
    // The reference is written straight by the export engine for the same fax and format, and must
    // itself succeed.
    ASSERT_EQ(ExportOfaFile(three_, c.format, want), 0);
    const std::string got = test::ReadFile(home_.File(c.written));
    EXPECT_GT(got.size(), 100u) << c.written;
    EXPECT_TRUE(got == test::ReadFile(want)) << c.written;  // byte for byte
  }
  EXPECT_TRUE(messages_.isEmpty());

  // Read back by libtiff and poppler: three pages each.
  EXPECT_EQ(test::Run("tiffinfo " + home_.File("fax.tif") + " 2>/dev/null | grep -c 'Image Width: 1728' | grep -qx 3"),
            0);
  EXPECT_EQ(test::Run("pdfinfo " + home_.File("fax.pdf") + " | grep -q '^Pages: *3$'"), 0);
}

TEST_F(ViewWindowTest, ExportFaxFailureShowsTheErrorAndWritesNothing) {
  auto w = Open(one_);
  struct TCase {
    const char* typed;
    const char* message;  // the start of the message shown
  };
  // An unknown extension is refused with a format hint, and a missing folder makes the export
  // fail; each must show exactly one message and leave no file.
  const TCase cases[] = {
      {"fax.png", "Export as TIFF (.tif, .tiff) or PDF (.pdf)"},
      {"missing-folder/fax.tif", "Error exporting the fax to "},
  };
  for (const TCase& c : cases) {
    // Cleared on each pass, so after the loop messages_ holds only the missing-folder message.
    messages_.clear();
    SetModalHook([&](QDialog& dialog) {
      auto* files = qobject_cast<QFileDialog*>(&dialog);
      if (!files) return kModalCancel;
      files->setDirectory(QString::fromStdString(home_.Path()));
      auto* edit = files->findChild<QLineEdit*>("fileNameEdit");
      EXPECT_NE(edit, nullptr);
      if (edit) edit->setText(c.typed);
      return kModalOk;
    });
    w->Action("ExportTIFF")->trigger();
    SetModalHook(nullptr);
    ASSERT_EQ(messages_.size(), 1) << c.typed;
    EXPECT_TRUE(messages_[0].startsWith(c.message)) << messages_[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(home_.File(c.typed))) << c.typed;
  }
  // The engine's text for the failure follows the target's name.
  EXPECT_TRUE(messages_[0].endsWith(QString::fromStdString(ErrorText(-ENOENT)))) << messages_[0].toStdString();
}

TEST_F(ViewWindowTest, FileThatCannotBeOpened) {
  // Contents that are no fax must give one error message, leave no page loaded and keep the window
  // open.
  home_.Write("bad.ofa", "this is no fax");
  auto w = Open(home_.File("bad.ofa"));
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], "Error opening fax file");
  EXPECT_EQ(w->StatusPanel->text(), "No file loaded");
  EXPECT_EQ(w->FaxViewer1->PageNumber(), 0);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(ViewWindowTest, PrintButtonsNeedAPrinter) {
  for (bool present : {false, true}) {
    // The hook is set before each window opens, so the three printer buttons are checked under
    // both answers.
    SetSystemHasPrinterHook([present] { return present; });
    auto w = Open(one_);
    for (const char* name : {"PrintButton", "PrintCurrentPageButton", "PrinterSetupButton"})
      EXPECT_EQ(w->Button(name)->isEnabled(), present) << name;
  }
  auto w = Open(one_);
  // The title ends in a space, and the "From: test" text passed in does not appear in it.
  EXPECT_EQ(w->windowTitle(), "Fax Viewer ");
}

}  // namespace
}  // namespace orv
