// The fax viewer control, offscreen: loading and its errors, keys with and
// without Ctrl, rotation, page rebuilding without whole-fax loading,
// scaling, marking and copying, dropped files, colours and scrolling.
#include "faximage/ui/fax_viewer.h"

#include <gtest/gtest.h>

#include "../../support/test_application.h"

#include <QApplication>
#include <QClipboard>
#include <QPaintEvent>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "base/error_codes.h"
#include "base/fx_exception.h"
#include "faximage/view/page_rotation.h"
#include "view_test_files.h"

namespace orv {
namespace {

using test::PageWithBlocks;
using test::TBlock;

// Three distinguishable fine pages, 1728 x 2200: a block whose place says
// the page number, and a pixel column at the right edge so the decoded
// bitmap keeps the full width.
TRasterBitmap NumberedPage(int n) {
  return PageWithBlocks(1728, 2200, {{100 * n, 50 * n, 100 * n + 64, 50 * n + 40}, {1727, 0, 1728, 2200}});
}

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    one_ = test::WriteOfaFile(dir_.File("one.ofa"), {NumberedPage(1)}, true);
    three_ = test::WriteOfaFile(dir_.File("three.ofa"), {NumberedPage(1), NumberedPage(2), NumberedPage(3)}, true);
    ASSERT_FALSE(one_.empty());
    ASSERT_FALSE(three_.empty());
    control_.resize(300, 200);
    control_.show();
    control_.OnPageChange = [this](TFxFaxViewer&) { ++pageChanges_; };
    control_.OnViewerError = [this](TFxFaxViewer&, int code) { errors_.push_back(code); };
  }
  TViewer& V() { return *control_.Viewer(); }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&V(), Qt::Key(key), mods); }
  // The bitmap the viewer holds for a page, as 1 = black rows.
  TRasterBitmap Held(int page) {
    QImage image = V().apwViewGetBitmap(page);
    TRasterBitmap b;
    if (image.isNull()) return b;
    b.Resize(image.width(), image.height());
    const bool oneIsBlack = qGray(image.color(1)) < 128;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixelIndex(x, y) == 1) == oneIsBlack)
          b.Row(y)[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    return b;
  }

  test::TTempFolder dir_;
  std::string one_, three_;
  TFxFaxViewer control_;
  int pageChanges_ = 0;
  std::vector<int> errors_;
};

TEST_F(ViewerTest, LoadingResultsAndComponentDefaults) {
  EXPECT_EQ(control_.LibVersion(), "v1.00");
  EXPECT_EQ(control_.PageNumber(), 0);
  EXPECT_EQ(control_.BorderStyle(), TBorderStyle::bsSingle);
  EXPECT_EQ(control_.HorizScroll(), 8);
  EXPECT_EQ(control_.AutoScaleMode(), TAutoScaleMode::asDoubleHeight);
  test::TTempFolder other;
  std::ofstream(other.File("text.ofa")) << "not a fax file at all";
  struct Case {
    std::string file;
    int result;
  };
  const Case cases[] = {{other.File("missing.ofa"), ecFileNotFound},
                        {other.File("text.ofa"), ecFaxBadFormat},
                        {three_, 0},
                        {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(V().apwViewSetFile(QString::fromStdString(c.file)), c.result) << c.file;
  EXPECT_FALSE(V().Loaded());

  // The component raises the error and keeps nothing loaded.
  try {
    control_.SetFileName(QString::fromStdString(other.File("text.ofa")));
    ADD_FAILURE() << "no exception";
  } catch (const EFxException& e) {
    EXPECT_EQ(e.ErrorCode(), ecFaxBadFormat);
  }
  pageChanges_ = 0;
  control_.SetFileName(QString::fromStdString(three_));
  EXPECT_EQ(control_.PageCount(), 3);
  EXPECT_EQ(control_.PageNumber(), 1);
  EXPECT_EQ(control_.PageWidth(), 1728);
  EXPECT_EQ(V().apwViewGetPageDim(), QRect(0, 0, 1728, 2200));
  EXPECT_EQ(V().apwViewGetPageFlags(), 1);  // fine
  EXPECT_EQ(Held(1), NumberedPage(1));
  EXPECT_FALSE(V().PageDecoded(2));  // only the current page without whole-fax loading
  EXPECT_EQ(pageChanges_, 1);
  // Page numbers out of range.
  EXPECT_EQ(V().apwViewGotoPage(4), ecBadArgument);
  EXPECT_EQ(V().apwViewGotoPage(0), ecBadArgument);
  EXPECT_THROW(control_.SetPageNumber(4), EFxException);
  control_.SetPageNumber(1);  // the current page: nothing happens
  EXPECT_EQ(pageChanges_, 1);
  // Whole-fax loading decodes the rest; switched off, frees all but the current.
  control_.SetLoadWholeFax(true);
  EXPECT_TRUE(V().PageDecoded(2) && V().PageDecoded(3));
  EXPECT_EQ(Held(3), NumberedPage(3));
  control_.SetLoadWholeFax(false);
  EXPECT_TRUE(V().PageDecoded(1));
  EXPECT_FALSE(V().PageDecoded(2) || V().PageDecoded(3));
}

TEST_F(ViewerTest, OnePageFaxCtrlEndScrollsToTopLeftAndPageDownDoesNothing) {
  control_.SetFileName(QString::fromStdString(one_));
  Key(Qt::Key_End);
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  ASSERT_EQ(V().HorizPos(), V().HorizMax());
  ASSERT_EQ(V().VertPos(), V().VertMax());
  ASSERT_GT(V().VertPos(), 0);
  const int changes = pageChanges_;
  Key(Qt::Key_PageDown);
  EXPECT_EQ(V().HorizPos(), V().HorizMax());
  EXPECT_EQ(V().VertPos(), V().VertMax());
  EXPECT_EQ(pageChanges_, changes);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(V().HorizPos(), 0);
  EXPECT_EQ(V().VertPos(), 0);
  EXPECT_EQ(control_.PageNumber(), 1);
  EXPECT_EQ(pageChanges_, changes);
}

TEST_F(ViewerTest, KeyTableWithAndWithoutCtrl) {
  control_.SetFileName(QString::fromStdString(three_));
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    int page, horiz, vert;  // expected after the key; -1: the maximum
  };
  // Starting from page 1 at the top left; the steps are 8 pixels.
  const Case cases[] = {
      {Qt::Key_Right, Qt::NoModifier, 1, 8, 0},
      {Qt::Key_Down, Qt::NoModifier, 1, 8, 8},
      {Qt::Key_Down, Qt::ControlModifier, 1, 8, 88},
      {Qt::Key_Right, Qt::ControlModifier, 1, 88, 88},
      {Qt::Key_Left, Qt::NoModifier, 1, 80, 88},
      {Qt::Key_Up, Qt::ControlModifier, 1, 80, 8},
      {Qt::Key_Up, Qt::ControlModifier, 1, 80, 0},  // clamped at 0
      {Qt::Key_End, Qt::NoModifier, 1, -1, 0},      // right edge
      {Qt::Key_Home, Qt::NoModifier, 1, 0, 0},      // left edge
      {Qt::Key_PageDown, Qt::ControlModifier, 1, 0, -1},  // bottom of the page
      {Qt::Key_PageUp, Qt::ControlModifier, 1, 0, 0},     // top of the page
      {Qt::Key_PageUp, Qt::NoModifier, 1, 0, 0},     // nothing before page 1
      {Qt::Key_PageDown, Qt::NoModifier, 2, 0, 0},
      {Qt::Key_End, Qt::ControlModifier, 3, 0, 0},   // last page
      {Qt::Key_PageDown, Qt::NoModifier, 3, 0, 0},   // nothing after the last
      {Qt::Key_PageUp, Qt::NoModifier, 2, 0, 0},
      {Qt::Key_Home, Qt::ControlModifier, 1, 0, 0},  // first page
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Key(c.key, c.mods);
    EXPECT_EQ(control_.PageNumber(), c.page) << "step " << i;
    EXPECT_EQ(V().HorizPos(), c.horiz < 0 ? V().HorizMax() : c.horiz) << "step " << i;
    EXPECT_EQ(V().VertPos(), c.vert < 0 ? V().VertMax() : c.vert) << "step " << i;
  }
  // Ctrl+Home on page 1 scrolls to the top left.
  Key(Qt::Key_End);
  Key(Qt::Key_Down);
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(V().HorizPos(), 0);
  EXPECT_EQ(V().VertPos(), 0);
  // Keys are ignored while the mouse is captured.
  QTest::mousePress(V().viewport(), Qt::LeftButton, {}, QPoint(10, 10));
  Key(Qt::Key_PageDown);
  EXPECT_EQ(control_.PageNumber(), 1);
  QTest::mouseRelease(V().viewport(), Qt::LeftButton, {}, QPoint(10, 10));
  // The component's navigation goes through PageNumber.
  control_.LastPage();
  EXPECT_EQ(control_.PageNumber(), 3);
  control_.NextPage();
  EXPECT_EQ(control_.PageNumber(), 3);
  control_.PrevPage();
  EXPECT_EQ(control_.PageNumber(), 2);
  control_.FirstPage();
  control_.PrevPage();
  EXPECT_EQ(control_.PageNumber(), 1);
}

TEST_F(ViewerTest, RotationAppliesTheDifferenceInQuarterTurns) {
  control_.SetFileName(QString::fromStdString(three_));
  const TRasterBitmap page = NumberedPage(1);
  auto turned = [&](int quarters) {
    TRasterBitmap out;
    EXPECT_EQ(RotatePage(page, quarters, TWhiteBit::Zero, out), 0);
    return out;
  };
  control_.SetRotation(1);
  EXPECT_EQ(Held(1), turned(1));
  EXPECT_EQ(control_.PageWidth(), 2200);
  int changes = pageChanges_;
  control_.SetRotation(3);  // two more quarter turns
  EXPECT_EQ(Held(1), turned(3));
  EXPECT_EQ(control_.Rotation(), 3);
  EXPECT_EQ(pageChanges_, changes + 1);
  changes = pageChanges_;
  control_.SetRotation(3);  // unchanged: nothing happens
  EXPECT_EQ(pageChanges_, changes);
  EXPECT_THROW(control_.SetRotation(4), EFxException);
  // From 270 to 180 is three more quarter turns of a page 2200 wide: its
  // row length is 2208, so 8 white rows come first, then the page turned
  // by a half.
  control_.SetRotation(2);
  const TRasterBitmap held = Held(1), half = turned(2);
  ASSERT_EQ(held.width, 1728);
  ASSERT_EQ(held.height, 2208);
  for (int y = 0; y < 8; ++y)
    for (uint8_t b : held.Row(y)) ASSERT_EQ(b, 0) << y;
  for (int y = 0; y < 2200; ++y)
    ASSERT_TRUE(std::equal(half.Row(y).begin(), half.Row(y).end(), held.Row(y + 8).begin())) << y;
}

TEST_F(ViewerTest, PageOneIsDecodedAgainWithTheCurrentRotationAfterPageTwo) {
  control_.SetFileName(QString::fromStdString(three_));
  control_.SetRotation(1);
  control_.SetPageNumber(2);
  EXPECT_FALSE(V().PageDecoded(1));  // freed on the way to page 2
  TRasterBitmap want;
  ASSERT_EQ(RotatePage(NumberedPage(2), 1, TWhiteBit::Zero, want), 0);
  EXPECT_EQ(Held(2), want);
  control_.SetPageNumber(1);
  EXPECT_FALSE(V().PageDecoded(2));
  ASSERT_EQ(RotatePage(NumberedPage(1), 1, TWhiteBit::Zero, want), 0);
  EXPECT_EQ(Held(1), want);
}

TEST_F(ViewerTest, HalfScaleShowsHalfThePage) {
  control_.SetFileName(QString::fromStdString(three_));
  EXPECT_EQ(V().DisplayWidth(), 1728);
  EXPECT_EQ(V().DisplayHeight(), 2200);
  control_.BeginUpdate();
  control_.SetScaling(true);
  control_.SetHorizDiv(2);
  control_.SetVertDiv(2);
  EXPECT_EQ(V().DisplayWidth(), 1728);  // suspended: nothing rebuilt yet
  control_.EndUpdate();
  EXPECT_EQ(V().DisplayWidth(), 864);
  EXPECT_EQ(V().DisplayHeight(), 1100);
  EXPECT_EQ(V().HorizMax(), 864 - V().viewport()->width());
  // A pair whose mult equals its div is 1:1; 0 is ignored.
  control_.SetHorizMult(2);
  control_.SetVertMult(0);
  EXPECT_EQ(V().DisplayWidth(), 1728);
  EXPECT_EQ(V().DisplayHeight(), 1100);
  EXPECT_EQ(control_.VertMult(), 1);
}

TEST_F(ViewerTest, MarkingAndCopying) {
  EXPECT_EQ(V().apwViewCopy(), ecNoImageLoaded);
  EXPECT_EQ(V().apwViewSelectAll(), ecNoImageLoaded);
  control_.SetFileName(QString::fromStdString(three_));
  EXPECT_EQ(V().apwViewCopy(), ecNoImageBlockMarked);

  // A drag marks from the press to the pointer; the copy is the page's pixels.
  QTest::mousePress(V().viewport(), Qt::LeftButton, {}, QPoint(90, 40));
  QTest::mouseMove(V().viewport(), QPoint(180, 110));
  QTest::mouseRelease(V().viewport(), Qt::LeftButton, {}, QPoint(180, 110));
  ASSERT_TRUE(V().Marked());
  EXPECT_EQ(V().MarkRect(), QRect(QPoint(90, 40), QPoint(179, 109)));
  ASSERT_EQ(V().apwViewCopy(), 0);
  QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(copied.size(), QSize(90, 70));
  EXPECT_EQ(qGray(copied.pixel(15, 15)), 0);     // page 1's block starts at (100, 50)
  EXPECT_EQ(qGray(copied.pixel(5, 5)), 255);
  // A click without moving removes the mark.
  QTest::mouseClick(V().viewport(), Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_FALSE(V().Marked());
  EXPECT_EQ(V().apwViewCopy(), ecNoImageBlockMarked);

  // At 1:2 the mark is taken back to page pixels.
  control_.SetScaling(true);
  control_.SetHorizDiv(2);
  control_.SetVertDiv(2);
  ASSERT_EQ(V().apwViewSelectAll(), 0);
  EXPECT_EQ(V().MarkRect(), QRect(0, 0, 864, 1100));
  ASSERT_EQ(V().apwViewCopy(), 0);
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(1728, 2200));
  // A selection is clipped to the page.
  ASSERT_EQ(V().apwViewSelect(QRect(800, 1000, 500, 500)), 0);
  EXPECT_EQ(V().MarkRect(), QRect(800, 1000, 64, 100));
}

TEST_F(ViewerTest, AutoScrollWhileMarkingOutsideTheWindow) {
  control_.SetFileName(QString::fromStdString(one_));
  const int bottom = V().viewport()->height();
  QTest::mousePress(V().viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(V().viewport(), QPoint(40, bottom + 5));  // just outside
  EXPECT_TRUE(V().AutoScrollRunning());
  V().AutoScrollTick();
  EXPECT_EQ(V().VertPos(), 8);
  QTest::mouseMove(V().viewport(), QPoint(40, bottom + 30));  // far outside: two steps
  V().AutoScrollTick();
  EXPECT_EQ(V().VertPos(), 24);
  EXPECT_EQ(V().MarkRect().bottom(), bottom + 30 + 24 - 1);
  QTest::mouseMove(V().viewport(), QPoint(40, bottom - 10));
  EXPECT_FALSE(V().AutoScrollRunning());
  QTest::mouseRelease(V().viewport(), Qt::LeftButton, {}, QPoint(40, bottom - 10));
  EXPECT_FALSE(V().MouseCaptured());
  EXPECT_TRUE(V().Marked());
}

TEST_F(ViewerTest, DroppedFiles) {
  control_.SetFileName(QString::fromStdString(three_));
  control_.SetPageNumber(2);
  QStringList reported;
  control_.OnDropFile = [&](TFxFaxViewer&, const QString& name) { reported << name; };
  std::ofstream(dir_.File("notes.txt")) << "hello";
  V().DropFile(QString::fromStdString(dir_.File("notes.txt")));
  ASSERT_EQ(reported.size(), 1);
  EXPECT_EQ(reported[0].toStdString(), three_);  // the current fax stays
  EXPECT_EQ(control_.PageNumber(), 2);
  V().DropFile(QString::fromStdString(one_));
  ASSERT_EQ(reported.size(), 2);
  EXPECT_EQ(reported[1].toStdString(), one_);
  EXPECT_EQ(control_.FileName().toStdString(), one_);
  EXPECT_EQ(control_.PageCount(), 1);
}

TEST_F(ViewerTest, DamagedPageReportsTheErrorAndEmptiesTheViewer) {
  // Cut the file inside page 2's data; page 1 still decodes.
  const auto size = std::filesystem::file_size(three_);
  std::filesystem::resize_file(three_, size - size / 4);
  control_.SetFileName(QString::fromStdString(three_));
  control_.SetPageNumber(3);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], ecFaxBadFormat);
  EXPECT_EQ(control_.PageNumber(), 0);
  EXPECT_FALSE(V().Loaded());
}

TEST_F(ViewerTest, ColoursAndTheAreaOutsideThePage) {
  // A page of 64 x 32 black pixels on a white page 128 wide: the viewer is
  // larger than the page.
  const std::string small = test::WriteOfaFile(dir_.File("small.ofa"),
                                               {PageWithBlocks(128, 40, {{0, 0, 64, 32}, {127, 0, 128, 1}})}, true);
  control_.SetFGColor(QColor(200, 0, 0));
  control_.SetBGColor(QColor(0, 0, 200));
  control_.SetFileName(QString::fromStdString(small));
  const QImage shot = V().viewport()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(10, 10)), QColor(200, 0, 0));    // black fax pixel
  EXPECT_EQ(QColor(shot.pixel(100, 10)), QColor(0, 0, 200));   // white fax pixel
  EXPECT_EQ(QColor(shot.pixel(200, 100)), QColor(0, 0, 200));  // beyond the page
  // A mark is shown inverted.
  ASSERT_EQ(V().apwViewSelect(QRect(0, 0, 20, 20)), 0);
  const QImage marked = V().viewport()->grab().toImage();
  EXPECT_EQ(QColor(marked.pixel(10, 10)), QColor(55, 255, 255));
}

// Records the rectangles the viewport is asked to paint.
struct PaintSpy : QObject {
  QRegion painted;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

TEST_F(ViewerTest, StepScrollRepaintsOnlyTheUncoveredStrip) {
  control_.SetFileName(QString::fromStdString(one_));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  PaintSpy spy;
  V().viewport()->installEventFilter(&spy);
  const int width = V().viewport()->width(), height = V().viewport()->height();
  Key(Qt::Key_Down);
  V().viewport()->repaint(QRegion());  // flush nothing; let the pending paint happen
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.painted.boundingRect(), QRect(0, height - 8, width, 8));
  spy.painted = QRegion();
  Key(Qt::Key_PageDown, Qt::ControlModifier);  // a jump taller than the window
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.painted.boundingRect(), QRect(0, 0, width, height));
  V().viewport()->removeEventFilter(&spy);
}

}  // namespace
}  // namespace orv
