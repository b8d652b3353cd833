// Rendering composed faxes into OFA files, offscreen.
#include "compose/ui/fax_rendering.h"

#include <gtest/gtest.h>

#include "../support/test_application.h"

#include <QApplication>
#include <filesystem>

#include "../core/temp_home.h"
#include "core/fax_tables.h"
#include "faximage/ofa_file.h"
#include "faximage/unpack/fax_unpacker.h"

namespace orv {
namespace {


namespace fs = std::filesystem;

// US Letter with half-inch margins, as the fax editor gives every document.
TPageLayout LetterLayout() {
  TPageLayout l;
  l.MarginLeft = l.MarginRight = l.MarginTop = l.MarginBottom = 720;
  return l;
}

// Text paragraphs; a paragraph starting with '\f' carries the new-page flag.
void Fill(TRichEdit& editor, const QStringList& paragraphs) {
  editor.Clear();
  editor.SetPageLayout(LetterLayout());
  for (int i = 0; i < paragraphs.size(); ++i) {
    QString text = paragraphs[i];
    const bool newPage = text.startsWith('\f');
    if (newPage) text.remove(0, 1);
    if (i > 0) editor.textCursor().insertBlock();
    editor.textCursor().insertText(text);
    if (newPage) {
      TParagraphAttributes a = editor.ParagraphAttributes();
      a.NewPage = true;
      editor.SetParagraphAttributes(a);
    }
  }
}

class RenderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tables_.OpenFaxDBF());
  }
  void TearDown() override { tables_.FaxEngine.Close(); }

  // Appends an outgoing row with the given cover and document.
  void AddFax(const QStringList& cover, const QStringList& doc) {
    TRichEdit c, d;
    Fill(c, cover);
    Fill(d, doc);
    tables::Table& t = *tables_.FaxEngine.Data();
    t.Append();
    t.SetString("SUBJECT", "test");
    t.Post();
    ASSERT_TRUE(SaveRichText(c, "RTFCOVER", tables_.FaxEngine));
    ASSERT_TRUE(SaveRichText(d, "RTFDOC", tables_.FaxEngine));
  }

  testing::TempHome home_;
  TFaxLogTables tables_;
  TFaxRendering rendering_;
};

QStringList Lines(int count, const QString& prefix) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << prefix + " line " + QString::number(i + 1);
  return lines;
}

int PageCountOf(const QString& file) {
  TOfaReader reader;
  return reader.Open(file.toStdString()) == 0 ? reader.Header().pageCount : -1;
}

TEST_F(RenderingTest, CoverPagesComeFirstAndPagesJoin) {
  AddFax({"Cover sheet"}, {"First page", "\fSecond page", "\fThird page"});
  const QString file = rendering_.CreateFaxFile(tables_.FaxEngine);
  EXPECT_EQ(file.toStdString(), home_.File("ORV_1.OFA"));
  EXPECT_EQ(rendering_.PageCount, 4);
  EXPECT_EQ(PageCountOf(file), 4);
  for (const auto& entry : fs::directory_iterator(home_.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name.rfind("ORVAX", 0), 0u) << name << " left after joining";
    EXPECT_NE(name, "_TMP.BMP");
  }
  TOfaReader reader;
  ASSERT_EQ(reader.Open(file.toStdString()), 0);
  for (int page = 1; page <= 4; ++page) {
    TOfaPageHeader header;
    ASSERT_EQ(reader.LocatePage(page, &header), 0);
    EXPECT_TRUE(header.Fine()) << page;
  }
}

TEST_F(RenderingTest, OnlyADocumentAndLeftOverFiles) {
  home_.Write("ORV_1.OFA", "left over from an earlier run");
  AddFax({"   ", "", "  "}, {"Only a document"});
  const QString file = rendering_.CreateFaxFile(tables_.FaxEngine);
  EXPECT_EQ(file.toStdString(), home_.File("ORV_2.OFA"));
  EXPECT_EQ(rendering_.PageCount, 1) << "a blank-only cover adds no page";
}

TEST_F(RenderingTest, NothingToSend) {
  AddFax({" "}, {""});
  QString shown;
  rendering_.ShowMessage = [&shown](const QString& m) { shown = m; };
  EXPECT_TRUE(rendering_.CreateFaxFile(tables_.FaxEngine).isEmpty());
  EXPECT_EQ(shown, "Fax has no contents or cover sheet");
}

TEST_F(RenderingTest, LongTextContinuesAtTheLayoutsPageBoundary) {
  AddFax({}, Lines(120, "Document"));
  const QString file = rendering_.CreateFaxFile(tables_.FaxEngine);
  EXPECT_GE(rendering_.PageCount, 2);
  EXPECT_EQ(PageCountOf(file), rendering_.PageCount);
}

TEST_F(RenderingTest, PagesMatchTheEditorsRenderingAndCarryTheDot) {
  const QStringList text = {"Orvelle renders this text at about 200 dots per inch.",
                            "Second paragraph with some more words in it."};
  AddFax({}, text);
  const QString file = rendering_.CreateFaxFile(tables_.FaxEngine);
  ASSERT_FALSE(file.isEmpty());
  TFxFaxUnpacker unpacker;
  unpacker.SetInFileName(file.toStdString());
  unpacker.AutoScaleMode = TAutoScaleMode::asNone;
  TRasterBitmap page;
  ASSERT_EQ(unpacker.DecodePage(1, TBitConvention::Fax, page), 0);
  ASSERT_EQ(page.height, kPageBitmapHeight);

  // The editor's own rendering of the same page.
  TRichEdit editor;
  Fill(editor, text);
  editor.SetZoom(RenderZoom(ScreenDpi()));
  TRasterBitmap expected;
  expected.Resize(kPageBitmapWidth, kPageBitmapHeight);
  editor.PaintPage(expected, 0, 49, 49, kPageBitmapWidth - 49, kPageBitmapHeight - 49);
  expected.Row(kPageBitmapHeight - 5)[(kPageBitmapWidth - 5) / 8] |= 0x80 >> ((kPageBitmapWidth - 5) % 8);
  int ink = 0;
  for (int y = 0; y < kPageBitmapHeight; ++y)
    for (int x = 0; x < kPageBitmapWidth; ++x) {
      const bool want = PixelAt(expected.Row(y), x);
      ink += want;
      // The converter puts the 1664-pixel page 50 pixels from the left.
      const int faxX = 50 + x;
      const bool got = faxX < page.width && PixelAt(page.Row(y), faxX);
      ASSERT_EQ(got, want) << "pixel " << x << "," << y;
    }
  EXPECT_GT(ink, 1000) << "the text was drawn";
  EXPECT_TRUE(PixelAt(page.Row(2151), 50 + 1659)) << "the dot near the lower right corner";
}

TEST(RichTextEmpty, TheLengthAndLineRules) {
  TRichEdit editor;
  Fill(editor, {QString(300, ' ')});
  EXPECT_FALSE(IsRichTextEmpty(editor)) << "256 characters or more are never empty";
  Fill(editor, {"  ", "   ", ""});
  EXPECT_TRUE(IsRichTextEmpty(editor));
  Fill(editor, {"  ", "x"});
  EXPECT_FALSE(IsRichTextEmpty(editor));
  editor.Clear();
  EXPECT_TRUE(IsRichTextEmpty(editor));
  EXPECT_EQ(RenderZoom(96), 208);
  EXPECT_EQ(RenderZoom(120), 166);
}

}  // namespace
}  // namespace orv
