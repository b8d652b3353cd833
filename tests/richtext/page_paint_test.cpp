// Painting pages onto the fax raster: glyphs land where the layout puts
// them at about 200 dpi, pages end at the layout's page height and before
// new-page paragraphs, the limits cut the page, markers are not drawn.
#include <gtest/gtest.h>

#include <QTextCursor>
#include <cmath>
#include <vector>

#include "faximage/pbm_file.h"
#include "richtext/rich_edit.h"
#include "richtext_test_support.h"

namespace orv {
namespace {

using testing::InkIn;
using testing::TInk;

// The page of a fax rendering: 1664 x 2156, the text area from (49, 49).
constexpr int kWidth = 1664;
constexpr int kHeight = 2156;
constexpr int kLeft = 49;
constexpr int kTop = 49;
constexpr int kRight = kWidth - 49;
constexpr int kBottom = kHeight - 49;
constexpr int kBlock = 0x2588;  // a full block: ink over the glyph's whole cell

class PagePaintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  // US Letter with half-inch margins at the fax zoom: about 200 dpi.
  void SetUp() override {
    editor.SetPageLayout({12240, 15840, 720, 720, 720, 720});
    editor.SetZoom(static_cast<int>(200.0 / ScreenDpi() * 100));
    dpi = editor.RenderDpi();
  }

  void Paragraph(const QString& text, const TParagraphAttributes& p = {},
                 TParagraphAlignment align = paLeft, double size = 12) {
    if (!editor.document()->isEmpty()) editor.textCursor().insertBlock();
    editor.SetParagraphAttributes(p);
    editor.SetParagraphAlignment(align);
    editor.SetCharAttributes({"DejaVu Sans", size, false, false, false, QColor()});
    editor.insertPlainText(text);
  }

  TRasterBitmap NewPage() const {
    TRasterBitmap page;
    page.Resize(kWidth, kHeight);
    return page;
  }

  // All pages from line 0: their rasters.
  std::vector<TRasterBitmap> AllPages(int right = kRight, int bottom = kBottom) {
    std::vector<TRasterBitmap> pages;
    int line = 0;
    do {
      pages.push_back(NewPage());
      const int next = editor.PaintPage(pages.back(), line, kLeft, kTop, right, bottom);
      EXPECT_TRUE(next == 0 || next > line);
      line = next;
    } while (line > 0 && pages.size() < 100);
    return pages;
  }

  int Pixels(double inches) const { return static_cast<int>(std::lround(inches * dpi)); }

  TRichEdit editor;
  int dpi = 0;
};

// Rows of ink separated by white rows: one band per line of text.
std::vector<TInk> Bands(const TRasterBitmap& page) {
  std::vector<TInk> bands;
  int start = -1;
  for (int y = 0; y <= page.height; ++y) {
    const bool ink = y < page.height && InkIn(page, 0, y, page.width, y + 1).Count > 0;
    if (ink && start < 0) start = y;
    if (!ink && start >= 0) {
      bands.push_back(InkIn(page, 0, start, page.width, y));
      start = -1;
    }
  }
  return bands;
}

TEST_F(PagePaintTest, GlyphsLandWhereTheLayoutPutsThem) {
  const QString block(QChar{kBlock});
  const TParagraphAttributes gap{false, 0, 0, 0, 0, 240, 0};
  Paragraph(block, gap);
  Paragraph(block, {false, 1440, 1440, 0, 0, 240, 0});
  Paragraph(block, gap, paRight);
  Paragraph(block, gap, paCenter);
  Paragraph(block, {false, 0, 0, 1440, 0, 240, 0}, paRight);
  Paragraph(block, {false, 2160, 720, 0, 0, 240, 0});  // first line one inch further in

  TRasterBitmap page = NewPage();
  EXPECT_EQ(editor.PaintPage(page, 0, kLeft, kTop, kRight, kBottom), 0);
  const std::vector<TInk> bands = Bands(page);
  ASSERT_EQ(bands.size(), 6u);
  const int textRight = kLeft + Pixels(7.5);
  EXPECT_NEAR(bands[0].Left, kLeft, 2);
  EXPECT_NEAR(bands[0].Top, kTop, 3);
  EXPECT_NEAR(bands[1].Left, kLeft + Pixels(1), 2);
  EXPECT_NEAR(bands[2].Right, textRight - 1, 2);
  EXPECT_NEAR((bands[3].Left + bands[3].Right) / 2.0, kLeft + Pixels(3.75), 2);
  EXPECT_NEAR(bands[4].Right, textRight - 1 - Pixels(1), 2);
  EXPECT_NEAR(bands[5].Left, kLeft + Pixels(1.5), 2);
  // 12 points at this dpi: the block is as tall as the font's line.
  const double em = 12.0 / 72 * dpi;
  for (const TInk& band : bands) EXPECT_NEAR(band.Bottom - band.Top + 1, em * 1.16, em * 0.1);
  // Spacing after of 240 twips (1/6 inch) between the lines.
  const double line = bands[1].Top - bands[0].Top;
  EXPECT_NEAR(line - (bands[0].Bottom - bands[0].Top + 1), Pixels(1.0 / 6), 3);
}

TEST_F(PagePaintTest, FontSizesScaleTheGlyphs) {
  const TParagraphAttributes gap{false, 0, 0, 0, 0, 240, 0};
  Paragraph(QString(QChar{kBlock}), gap, paLeft, 18);
  Paragraph(QString(QChar{kBlock}), gap, paLeft, 36);
  TRasterBitmap page = NewPage();
  editor.PaintPage(page, 0, kLeft, kTop, kRight, kBottom);
  const std::vector<TInk> bands = Bands(page);
  ASSERT_EQ(bands.size(), 2u);
  const double h18 = bands[0].Bottom - bands[0].Top + 1;
  const double h36 = bands[1].Bottom - bands[1].Top + 1;
  EXPECT_NEAR(h36 / h18, 2.0, 0.1);
  EXPECT_NEAR(bands[1].Right - bands[1].Left + 1, 2 * (bands[0].Right - bands[0].Left + 1), 3);
}

TEST_F(PagePaintTest, PagesBreakAtTheLayoutsPageHeight) {
  constexpr int kLines = 150;
  for (int i = 0; i < kLines; ++i) Paragraph(QString("Line %1 of the document").arg(i));
  const std::vector<TRasterBitmap> pages = AllPages();
  ASSERT_GE(pages.size(), 2u);

  TRasterBitmap first = NewPage();
  const int perPage = editor.PaintPage(first, 0, kLeft, kTop, kRight, kBottom);
  const std::vector<TInk> bands = Bands(first);
  ASSERT_EQ(static_cast<int>(bands.size()), perPage);
  const double pitch = double(bands.back().Top - bands.front().Top) / (perPage - 1);
  // As many lines as fit in ten inches, and not one more.
  EXPECT_LE((perPage - 1) * pitch + (bands[0].Bottom - kTop), Pixels(10));
  EXPECT_GT((perPage + 1) * pitch, Pixels(10));
  EXPECT_EQ(pages.size(), static_cast<size_t>((kLines + perPage - 1) / perPage));

  int painted = 0;
  for (const TRasterBitmap& page : pages) {
    const std::vector<TInk> pageBands = Bands(page);
    painted += static_cast<int>(pageBands.size());
    EXPECT_NEAR(pageBands.front().Top, bands.front().Top, 1);  // each page starts at the top
    EXPECT_LT(pageBands.back().Bottom, kTop + Pixels(10));
  }
  EXPECT_EQ(painted, kLines);

  // Starting at a line in the middle of a page puts that line at the top.
  TRasterBitmap middle = NewPage();
  EXPECT_EQ(editor.PaintPage(middle, 5, kLeft, kTop, kRight, kBottom), perPage);
  const std::vector<TInk> middleBands = Bands(middle);
  EXPECT_EQ(static_cast<int>(middleBands.size()), perPage - 5);
  EXPECT_NEAR(middleBands.front().Top, bands.front().Top, 1);
}

TEST_F(PagePaintTest, NewPageParagraphsStartAPage) {
  const TParagraphAttributes newPage{true, 0, 0, 0, 0, 0, 0};
  Paragraph("A first page", newPage);  // on the first paragraph it makes no empty page
  Paragraph("B second page", newPage);
  Paragraph("C still the second page");
  Paragraph("D third page", newPage);
  TRasterBitmap page = NewPage();
  EXPECT_EQ(editor.PaintPage(page, 0, kLeft, kTop, kRight, kBottom), 1);
  EXPECT_EQ(Bands(page).size(), 1u);
  page = NewPage();
  EXPECT_EQ(editor.PaintPage(page, 1, kLeft, kTop, kRight, kBottom), 3);
  EXPECT_EQ(Bands(page).size(), 2u);
  EXPECT_NEAR(Bands(page).front().Top, kTop, 12);
  page = NewPage();
  EXPECT_EQ(editor.PaintPage(page, 3, kLeft, kTop, kRight, kBottom), 0);
  EXPECT_EQ(Bands(page).size(), 1u);
}

TEST_F(PagePaintTest, LimitsCutThePage) {
  for (int i = 0; i < 40; ++i) Paragraph(QString("Line %1 with some words that wrap at a narrow width").arg(i));
  const int right = kLeft + 400;
  const int bottom = kTop + 500;
  const std::vector<TRasterBitmap> pages = AllPages(right, bottom);
  EXPECT_GT(pages.size(), 4u);
  for (const TRasterBitmap& page : pages) {
    EXPECT_EQ(InkIn(page, right, 0, kWidth, kHeight).Count, 0);
    EXPECT_EQ(InkIn(page, 0, bottom, kWidth, kHeight).Count, 0);
    EXPECT_GT(InkIn(page, kLeft, kTop, right, bottom).Count, 0);
  }
}

TEST_F(PagePaintTest, MarkersAreNotDrawnAndColoursPrintBlack) {
  Paragraph("To ");
  ASSERT_TRUE(editor.InsertField(1, "[RECIPIENT]"));
  TRasterBitmap withField = NewPage();
  editor.PaintPage(withField, 0, kLeft, kTop, kRight, kBottom);

  TRichEdit plain;
  plain.SetPageLayout(editor.PageLayout());
  plain.SetZoom(editor.Zoom());
  plain.SetCharAttributes({"DejaVu Sans", 12, false, false, false, QColor(255, 255, 0)});
  plain.insertPlainText("To [RECIPIENT]");
  TRasterBitmap yellow = NewPage();
  plain.PaintPage(yellow, 0, kLeft, kTop, kRight, kBottom);
  EXPECT_GT(InkIn(yellow, 0, 0, kWidth, kHeight).Count, 200);
  EXPECT_TRUE(withField == yellow);
}

TEST_F(PagePaintTest, TenPointTextStaysLegible) {
  Paragraph("Hello fax: 10 point text, HIlm", {}, paLeft, 10);
  TRasterBitmap page = NewPage();
  editor.PaintPage(page, 0, kLeft, kTop, kRight, kBottom);
  if (const char* out = std::getenv("ORV_RICHTEXT_PBM")) WritePbmFile(out, page);
  const std::vector<TInk> bands = Bands(page);
  ASSERT_EQ(bands.size(), 1u);
  // Capitals of 10 points at 200 dpi are about 20 pixels high.
  EXPECT_NEAR(bands[0].Bottom - bands[0].Top + 1, 0.73 * 10 / 72 * dpi + 6, 7);
  // Strokes are solid: the 'l' near the end is a column of ink at least two
  // pixels wide over its height, not grey dots thresholded away.
  int solidColumns = 0;
  for (int x = bands[0].Left; x <= bands[0].Right; ++x) {
    const TInk column = InkIn(page, x, bands[0].Top, x + 1, bands[0].Bottom + 1);
    if (column.Count >= 18) ++solidColumns;
  }
  EXPECT_GE(solidColumns, 8);
}

TEST_F(PagePaintTest, EmptyTextAndLinesPastTheEnd) {
  TRasterBitmap page = NewPage();
  EXPECT_EQ(editor.PaintPage(page, 0, kLeft, kTop, kRight, kBottom), 0);
  EXPECT_EQ(InkIn(page, 0, 0, kWidth, kHeight).Count, 0);
  Paragraph("one line");
  EXPECT_EQ(editor.PaintPage(page, 7, kLeft, kTop, kRight, kBottom), 0);
  EXPECT_EQ(InkIn(page, 0, 0, kWidth, kHeight).Count, 0);
  EXPECT_EQ(editor.PaintPage(page, 0, kLeft, kTop, kRight, kBottom), 0);
  const int before = InkIn(page, 0, 0, kWidth, kHeight).Count;
  EXPECT_GT(before, 0);
  // A change of the text is seen by the next painting.
  editor.insertPlainText(" and more words");
  TRasterBitmap again = NewPage();
  editor.PaintPage(again, 0, kLeft, kTop, kRight, kBottom);
  EXPECT_GT(InkIn(again, 0, 0, kWidth, kHeight).Count, before);
}

}  // namespace
}  // namespace orv
