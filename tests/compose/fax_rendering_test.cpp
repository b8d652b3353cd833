// Rendering composed faxes into OFA files, offscreen.
#include "compose/ui/fax_rendering.h"

#include <gtest/gtest.h>

#include "../support/test_application.h"

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../core/temp_home.h"
#include "base/fx_exception.h"
#include "compose/fax_attachments.h"
#include "core/fax_tables.h"
#include "faximage/documents_ui/document_readers.h"
#include "faximage/ofa_file.h"
#include "faximage/unpack/fax_unpacker.h"

namespace orv {
namespace {


namespace fs = std::filesystem;

// US Letter with half-inch margins, as the fax editor gives every document.
TPageLayout LetterLayout() {
  TPageLayout l;
  // 720 twips is half an inch, at 1440 twips per inch.
  l.MarginLeft = l.MarginRight = l.MarginTop = l.MarginBottom = 720;
  return l;
}

// Text paragraphs; a paragraph starting with '\f' carries the new-page flag.
void Fill(TRichEdit& editor, const QStringList& paragraphs) {
  // Cleared first so the same editor can be refilled with a new set of paragraphs.
  editor.Clear();
  editor.SetPageLayout(LetterLayout());
  for (int i = 0; i < paragraphs.size(); ++i) {
    QString text = paragraphs[i];
    const bool newPage = text.startsWith('\f');
    // The form feed is only a marker and never reaches the text.
    if (newPage) text.remove(0, 1);
    // Each paragraph after the first opens a new block, so paragraphs map one to one onto blocks.
    if (i > 0) editor.textCursor().insertBlock();
    editor.textCursor().insertText(text);
    // Applied straight after the insert, while the cursor is still in the paragraph that carried
    // the form feed.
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
    // ASSERT in SetUp stops the test before any row is added to tables that failed to open.
    ASSERT_TRUE(tables_.OpenFaxDBF());
  }
  void TearDown() override { tables_.FaxEngine.Close(); }

  // Appends an outgoing row with the given cover and document.
  void AddFax(const QStringList& cover, const QStringList& doc) {
    TRichEdit c, d;
    Fill(c, cover);
    Fill(d, doc);
    tables::Table& t = *tables_.FaxEngine.Data();
    // The row is appended and posted first, so both memo saves below write into this new current
    // row.
    t.Append();
    t.SetString("SUBJECT", "test");
    t.Post();
    ASSERT_TRUE(SaveRichText(c, "RTFCOVER", tables_.FaxEngine));
    ASSERT_TRUE(SaveRichText(d, "RTFDOC", tables_.FaxEngine));
  }

  // Declared first so the temporary home exists before the tables and renderer are built and
  // outlives them, because members are destroyed in reverse order.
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
  // -1 marks a file that does not open, a value no page count can take.
  return reader.Open(file.toStdString()) == 0 ? reader.Header().pageCount : -1;
}

TEST_F(RenderingTest, CoverPagesComeFirstAndPagesJoin) {
  AddFax({"Cover sheet"}, {"First page", "\fSecond page", "\fThird page"});
  const QString file = rendering_.CreateFaxFile(tables_.FaxEngine);
  // An empty home gives the first free name.
  EXPECT_EQ(file.toStdString(), home_.File("ORV_1.OFA"));
  EXPECT_EQ(rendering_.PageCount, 4);
  EXPECT_EQ(PageCountOf(file), 4);
  // After joining, no per-page ORVAX file and no _TMP.BMP scratch bitmap may remain.
  for (const auto& entry : fs::directory_iterator(home_.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name.rfind("ORVAX", 0), 0u) << name << " left after joining";
    EXPECT_NE(name, "_TMP.BMP");
  }
  TOfaReader reader;
  ASSERT_EQ(reader.Open(file.toStdString()), 0);
  for (int page = 1; page <= 4; ++page) {
    TOfaPageHeader header;
    // Every page, the cover included, must be at fine resolution.
    ASSERT_EQ(reader.LocatePage(page, &header), 0);
    EXPECT_TRUE(header.Fine()) << page;
  }
}

TEST_F(RenderingTest, OnlyADocumentAndLeftOverFiles) {
  home_.Write("ORV_1.OFA", "left over from an earlier run");
  // Cover paragraphs that hold only blanks count as no cover at all.
  AddFax({"   ", "", "  "}, {"Only a document"});
  const QString file = rendering_.CreateFaxFile(tables_.FaxEngine);
  // The leftover file takes ORV_1.OFA, so the next free number is used.
  EXPECT_EQ(file.toStdString(), home_.File("ORV_2.OFA"));
  EXPECT_EQ(rendering_.PageCount, 1) << "a blank-only cover adds no page";
}

TEST_F(RenderingTest, NothingToSend) {
  // A blank cover and an empty document yield an empty file name, with the reason passed to
  // ShowMessage.
  AddFax({" "}, {""});
  QString shown;
  rendering_.ShowMessage = [&shown](const QString& m) { shown = m; };
  EXPECT_TRUE(rendering_.CreateFaxFile(tables_.FaxEngine).isEmpty());
  EXPECT_EQ(shown, "Fax has no contents or cover sheet");
}

TEST_F(RenderingTest, LongTextContinuesAtTheLayoutsPageBoundary) {
  // No cover, so the fax is the document alone; 120 lines overflow one page and force a page
  // break.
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
  // With auto scaling off, the decoded page keeps the rendered bitmap's size, which the height
  // check below relies on.
  unpacker.AutoScaleMode = TAutoScaleMode::asNone;
  TRasterBitmap page;
  ASSERT_EQ(unpacker.DecodePage(1, TBitConvention::Fax, page), 0);
  ASSERT_EQ(page.height, kPageBitmapHeight);

  // The editor's own rendering of the same page.
  TRichEdit editor;
  Fill(editor, text);
  // The zoom the renderer derives from the screen DPI, so both renderings can match pixel for
  // pixel.
  editor.SetZoom(RenderZoom(ScreenDpi()));
  TRasterBitmap expected;
  expected.Resize(kPageBitmapWidth, kPageBitmapHeight);
  editor.PaintPage(expected, 0, 49, 49, kPageBitmapWidth - 49, kPageBitmapHeight - 49);
  // Sets the bit 5 pixels in from the right and bottom edges, the dot checked at the end; pixel x
  // is byte x / 8 under mask 0x80 >> x % 8, so column 1659 is byte 207, mask 0x80 >> 3.
  expected.Row(kPageBitmapHeight - 5)[(kPageBitmapWidth - 5) / 8] |= 0x80 >> ((kPageBitmapWidth - 5) % 8);
  int ink = 0;
  for (int y = 0; y < kPageBitmapHeight; ++y)
    for (int x = 0; x < kPageBitmapWidth; ++x) {
      const bool want = PixelAt(expected.Row(y), x);
      // Counting ink keeps two blank pages from passing as a match.
      ink += want;
      // The converter puts the 1664-pixel page 50 pixels from the left.
      const int faxX = 50 + x;
      // Columns past the fax page's width read as white.
      const bool got = faxX < page.width && PixelAt(page.Row(y), faxX);
      ASSERT_EQ(got, want) << "pixel " << x << "," << y;
    }
  EXPECT_GT(ink, 1000) << "the text was drawn";
  EXPECT_TRUE(PixelAt(page.Row(2151), 50 + 1659)) << "the dot near the lower right corner";
}

// A two-page PDF made by Ghostscript from a tiny PostScript program: a
// different block and line of text on each page.
std::string MakeTwoPagePdf(const std::string& folder) {
  const std::string ps = folder + "/two.ps";
  // Each page draws its text and a filled rectangle in different places, so the two pages cannot
  // be equal.
  std::ofstream(ps) << "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                       "72 600 moveto (First attached page) show 72 400 200 100 rectfill showpage\n"
                       "72 600 moveto (Second attached page) show 300 200 150 300 rectfill showpage\n";
  std::string pdf = folder;
  pdf += "/two.pdf";
  std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=";
  command += pdf;
  command += ' ';
  command += ps;
  // Output is discarded; only the exit status counts, and an empty result means Ghostscript is
  // absent or failed.
  command += " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? pdf : std::string();
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from parsing as a function declaration.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Page n of an OFA file as a BMP file's bytes, as the unpacker writes it.
std::string PageBmp(const std::string& ofa, int page, const std::string& bmp) {
  TFxFaxUnpacker unpacker;
  unpacker.AutoScaleMode = TAutoScaleMode::asNone;
  unpacker.SetInFileName(ofa);
  unpacker.SetOutFileName(bmp);
  // The page is written to `bmp` and read back whole, so comparing the strings compares the two
  // pages byte for byte.
  unpacker.PageToBmp(page);
  return ReadBytes(bmp);
}

void ExpectNoPageFilesLeft(const std::string& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // After a failed rendering neither page files nor a joined fax file may remain.
    EXPECT_NE(name.rfind("ORVAX", 0), 0u) << name << " left behind";
    EXPECT_NE(name.rfind("ORV_", 0), 0u) << name << " left behind";
  }
}

TEST_F(RenderingTest, AttachedPdfPagesFollowTheDocument) {
  const std::string pdf = MakeTwoPagePdf(home_.Path());
  ASSERT_FALSE(pdf.empty()) << "ghostscript made no PDF";
  AddFax({}, {"The document page"});
  {
    TRichEdit d;
    Fill(d, {"The document page"});
    // Saving with an attachment overwrites the RTFDOC memo that AddFax wrote on the same row.
    ASSERT_TRUE(SaveRichTextWithAttachments(d, {QString::fromStdString(pdf)}, "RTFDOC", tables_.FaxEngine));
  }
  // Kept as a copy in the program folder, listed in the document memo.
  const QStringList stored = LoadAttachments("RTFDOC", tables_.FaxEngine);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(IsKeptAttachment(stored[0].toStdString())) << stored[0].toStdString();
  // The kept copy must be byte-identical to the source PDF.
  EXPECT_TRUE(ReadBytes(AttachmentPath(stored[0].toStdString())) == ReadBytes(pdf));

  const QString file = rendering_.CreateFaxFile(tables_.FaxEngine);
  ASSERT_FALSE(file.isEmpty());
  EXPECT_EQ(PageCountOf(file), 3);
  EXPECT_EQ(rendering_.PageCount, 3);

  // The PDF converted alone, at the fine resolution of the rest of the fax.
  TFxFaxConverter alone;
  // frHigh gives the same fine resolution as the rendered fax pages, so their bitmaps are
  // comparable.
  alone.SetResolution(frHigh);
  alone.DocumentReader = MakeDocumentReader;
  alone.SetInputDocumentType(idPdf);
  alone.SetDocumentFile(pdf);
  alone.SetOutFileName(home_.File("alone.ofa"));
  ASSERT_EQ(alone.Convert(), 0);
  ASSERT_EQ(PageCountOf(QString::fromStdString(home_.File("alone.ofa"))), 2);
  for (int page = 1; page <= 2; ++page) {
    // Fax page 1 is the document, so PDF page n is fax page n + 1.
    const std::string got = PageBmp(file.toStdString(), page + 1, home_.File("got.bmp"));
    const std::string want = PageBmp(home_.File("alone.ofa"), page, home_.File("want.bmp"));
    // A size floor so that two tiny or empty BMPs cannot compare equal.
    EXPECT_GT(want.size(), 100000u) << page;
    EXPECT_TRUE(got == want) << "fax page " << page + 1 << " differs from the PDF's page " << page;
  }
  // The two attached pages are not the same picture, nor the document's.
  EXPECT_FALSE(PageBmp(file.toStdString(), 2, home_.File("a.bmp")) == PageBmp(file.toStdString(), 3, home_.File("b.bmp")));
  EXPECT_FALSE(PageBmp(file.toStdString(), 1, home_.File("a.bmp")) == PageBmp(file.toStdString(), 2, home_.File("b.bmp")));
}

TEST_F(RenderingTest, AnAttachmentAloneIsAFax) {
  const std::string pdf = MakeTwoPagePdf(home_.Path());
  ASSERT_FALSE(pdf.empty());
  // An empty document, so every page comes from the attachment.
  AddFax({}, {""});
  TRichEdit d;
  ASSERT_TRUE(SaveRichTextWithAttachments(d, {QString::fromStdString(pdf)}, "RTFDOC", tables_.FaxEngine));
  const QString file = rendering_.CreateFaxFile(tables_.FaxEngine);
  EXPECT_EQ(file.toStdString(), home_.File("ORV_1.OFA"));
  EXPECT_EQ(PageCountOf(file), 2);
  EXPECT_EQ(rendering_.PageCount, 2);
}

TEST_F(RenderingTest, AnAttachmentThatCannotBeConvertedStopsTheFaxAndLeavesNothing) {
  const std::string pdf = MakeTwoPagePdf(home_.Path());
  ASSERT_FALSE(pdf.empty());
  home_.Write("broken.pdf", "%PDF-1.4\nthis is no PDF at all\n");
  struct TCase {
    std::string file;
    const char* name;
  };
  // One file has a PDF signature but no valid content, the other does not exist; each follows a
  // good PDF and must still stop the fax.
  const TCase cases[] = {{home_.File("broken.pdf"), "broken.pdf"}, {home_.File("gone.pdf"), "gone.pdf"}};
  for (const TCase& c : cases) {
    // Each case appends a fresh row, and that row is the one rendered.
    AddFax({"Cover"}, {"Document"});
    TRichEdit d;
    Fill(d, {"Document"});
    ASSERT_TRUE(SaveRichTextWithAttachments(d, {QString::fromStdString(pdf), QString::fromStdString(c.file)},
                                            "RTFDOC", tables_.FaxEngine));
    std::string message;
    try {
      // The failure arrives as an EFxException; if nothing is thrown, the message stays empty and
      // the prefix check fails.
      rendering_.CreateFaxFile(tables_.FaxEngine);
    } catch (const EFxException& e) {
      message = e.what();
    }
    // rfind at position 0 returning 0 means the message starts with this prefix.
    EXPECT_EQ(message.rfind(std::string("The attached file \"") + c.name + "\" cannot be converted: ", 0), 0u)
        << message;
    EXPECT_NE(message.find("Nothing was sent."), std::string::npos) << message;
    ExpectNoPageFilesLeft(home_.Path());
  }
}

// Kept copies go only when no row lists them any more: here the copy of a
// deleted (and packed) fax and a scratch copy left by a crash; the copy a
// remaining row lists, and everything outside the ATTACH folder, stay.
TEST_F(RenderingTest, KeptCopiesGoWhenNoRowListsThem) {
  home_.Write("kept.txt", "kept attachment\n");
  home_.Write("gone.txt", "attachment of a deleted fax\n");
  std::string keptName, goneName;
  // Each pass adds a row with one attachment and stores the kept copy's name through the pointer.
  for (auto [file, name] : {std::pair{"kept.txt", &keptName}, std::pair{"gone.txt", &goneName}}) {
    AddFax({}, {"A document"});
    TRichEdit d;
    Fill(d, {"A document"});
    ASSERT_TRUE(SaveRichTextWithAttachments(d, {QString::fromStdString(home_.File(file))}, "RTFDOC",
                                            tables_.FaxEngine));
    *name = LoadAttachments("RTFDOC", tables_.FaxEngine).value(0).toStdString();
  }
  ASSERT_TRUE(IsKeptAttachment(keptName) && IsKeptAttachment(goneName)) << keptName << " " << goneName;
  // A partial copy in its own folder under ATTACH, listed by no row.
  const std::string scratch = home_.File("ATTACH/0123456789abcdef/half.pdf.part");
  fs::create_directories(fs::path(scratch).parent_path());
  home_.Write("ATTACH/0123456789abcdef/half.pdf.part", "cut short");

  // Nothing is removed while both rows list their copies (deleted rows too).
  tables::Table& t = *tables_.FaxEngine.Data();
  // Row 2 is the gone.txt fax; Delete only marks it, so AttachmentsOfLog still lists its copy.
  t.Go(2);
  t.Delete();
  // Only the scratch copy goes, and its folder with it.
  EXPECT_EQ(RemoveUnusedAttachments(AttachmentsOfLog(t)), 1);  // the scratch copy
  EXPECT_TRUE(fs::exists(AttachmentPath(goneName)));
  EXPECT_FALSE(fs::exists(fs::path(scratch).parent_path()));

  // Packing drops the deleted row, leaving its copy unlisted.
  t.Pack();
  EXPECT_EQ(RemoveUnusedAttachments(AttachmentsOfLog(t)), 1);
  EXPECT_FALSE(fs::exists(AttachmentPath(goneName)));
  EXPECT_FALSE(fs::exists(fs::path(AttachmentPath(goneName)).parent_path())) << "its folder stays empty";
  EXPECT_EQ(ReadBytes(AttachmentPath(keptName)), "kept attachment\n");
  // The original file outside ATTACH stays.
  EXPECT_TRUE(fs::exists(home_.File("gone.txt")));
}

TEST(AttachmentList, StoredInAnIgnorableGroupOfTheRtf) {
  // A minimal RTF whose only text is "par text".
  const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\npar text\\par\n}\n";
  // Names with spaces, braces, a semicolon and a backslash must come back unchanged through the
  // RTF group.
  const std::vector<std::string> list = {"ATTACH/0123456789abcdef/a b.pdf", "/home/u/{odd};name\\.ps"};
  const std::string with = RtfWithAttachments(rtf, list);
  EXPECT_EQ(AttachmentsOfRtf(with), list);
  EXPECT_EQ(AttachmentsOfRtf(rtf), std::vector<std::string>());
  // Replaced, not added to; an empty list removes the group.
  EXPECT_EQ(AttachmentsOfRtf(RtfWithAttachments(with, {"x.pdf"})), std::vector<std::string>({"x.pdf"}));
  // Removing the group restores the original bytes exactly.
  EXPECT_EQ(RtfWithAttachments(with, {}), rtf);
  // Readers skip it: the text read back is the document's alone.
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/orv-att.rtf";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(path) << rtf;
  TRichEdit plain;
  ASSERT_TRUE(plain.LoadFromFile(QString::fromStdString(path)));
  std::ofstream(path) << with;
  TRichEdit editor;
  ASSERT_TRUE(editor.LoadFromFile(QString::fromStdString(path)));
  EXPECT_TRUE(editor.PlainText().startsWith("par text")) << editor.PlainText().toStdString();
  EXPECT_EQ(editor.PlainText(), plain.PlainText());
  fs::remove(path);
}

TEST(RichTextEmpty, TheLengthAndLineRules) {
  TRichEdit editor;
  // 300 characters are past the 256 limit, so blanks alone do not make this empty.
  Fill(editor, {QString(300, ' ')});
  EXPECT_FALSE(IsRichTextEmpty(editor)) << "256 characters or more are never empty";
  // Only blank or empty paragraphs: empty.
  Fill(editor, {"  ", "   ", ""});
  EXPECT_TRUE(IsRichTextEmpty(editor));
  Fill(editor, {"  ", "x"});
  EXPECT_FALSE(IsRichTextEmpty(editor));
  editor.Clear();
  EXPECT_TRUE(IsRichTextEmpty(editor));
  // A higher DPI gives a lower zoom; both values fit 20000 / dpi truncated (208.3 and 166.7).
  EXPECT_EQ(RenderZoom(96), 208);
  EXPECT_EQ(RenderZoom(120), 166);
}

}  // namespace
}  // namespace orv
