// PostScript through Ghostscript: pages in order at the fax resolution, and
// the refusals (failing program, no page, past the time limit, Ghostscript
// missing) leave no output and no scratch files. RTF: the pages the fax
// editor paints, placed as its conversion places them. Several inputs to
// orvfax convert make one fax file in order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFile>
#include <filesystem>
#include <fstream>

#include "../../support/test_application.h"
#include "../fax_test_util.h"
#include "documents_test_util.h"
#include "faximage/ofa_file.h"
#include "faximage/readers/postscript_reader.h"
#include "richtext/page_renderer.h"
#include "richtext/rich_edit.h"
#include "richtext/text_formats.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Counts the entries in the system temp folder whose names begin with "orvfax-ps-". rfind with
// position 0 is a prefix test. The refusal test compares this count before and after its
// conversions to show that they leave no scratch folders behind.
int ScratchFolders() {
  int n = 0;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    n += e.path().filename().string().rfind("orvfax-ps-", 0) == 0;
  return n;
}

// A4 pages, each with a black square 72 points wide whose lower left corner
// is at (72, y) points.
std::string SquaresPage(int y) {
  // PostScript measures y upwards from the bottom edge, and 72 points make one inch, so the
  // square's top edge lies at y + 72 points.
  return "<< /PageSize [595 842] >> setpagedevice 72 " + std::to_string(y) + " 72 72 rectfill showpage\n";
}

class PostScriptInput : public ::testing::Test {
 protected:
  // The skip happens before any test body runs, so no test in this fixture fails on a machine
  // without gs.
  void SetUp() override {
    if (!HaveProgram("gs")) GTEST_SKIP() << "ghostscript missing";
  }
  // The temporary ofstream is flushed and closed at the end of the statement, so the file is
  // complete before its path is returned.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = scratch_.Path(name);
    std::ofstream(path) << text;
    return path;
  }
  TScratch scratch_;
};

TEST_F(PostScriptInput, PagesComeInOrderAtTheFaxResolution) {
  const std::string ps = Write("two.ps", "%!PS\n" + SquaresPage(700) + SquaresPage(100));
  // The same two-page input is converted at fine resolution and then at standard resolution. Only
  // the vertical scale should change between the two.
  for (bool fine : {true, false}) {
    const TConverted c = ConvertDocument(ps, idPostScript, fine);
    ASSERT_EQ(c.rc, 0);
    ASSERT_EQ(c.pages.size(), 2u);
    // Horizontal resolution is 204 dpi in both cases. Vertically, fine is 196 lines per inch and
    // standard is 98.
    const double lpi = fine ? 196 : 98;
    // The A4 width is centred on the 1728-pixel line. For example, 595 / 72 × 204 = 1685.8, which
    // rounds up to 1686, and (1728 − 1686) / 2 = 21 pixels of margin on each side.
    const int offset = (1728 - int(std::ceil(595 / 72.0 * 204))) / 2;
    for (int i = 0; i < 2; ++i) {
      const TRasterBitmap& page = c.pages[size_t(i)];
      EXPECT_EQ(c.fine[size_t(i)], fine);
      // Fine: 842 / 72 × 196 ≈ 2292 rows. Standard: about 1146 rows. The tolerance of 2 allows for
      // rounding.
      EXPECT_NEAR(page.height, 842 / 72.0 * lpi, 2);
      const TBox box = InkBox(page);
      // This is the square's top edge in points. Bitmap rows count down from the top, so y0 = (842
      // − top) / 72 × lpi. For example, page 1 in fine resolution gives 70 / 72 × 196 ≈ 191.
      const int top = i == 0 ? 700 + 72 : 100 + 72;
      // The square starts one inch (204 pixels) from the page's left edge, plus the centring
      // margin.
      EXPECT_NEAR(box.x0, offset + 204, 2) << i;
      EXPECT_NEAR(box.Width(), 204, 2) << i;
      EXPECT_NEAR(box.y0, (842 - top) / 72.0 * lpi, 2) << i;
      EXPECT_NEAR(box.Height(), lpi, 2) << i;
      // Every pixel inside the ink box must be black, which proves the square was filled solid and
      // not just outlined.
      EXPECT_EQ(InkIn(page, box.x0, box.y0, box.x1, box.y1), box.Width() * box.Height()) << i;
    }
  }
  // These are the exact Ghostscript arguments. -dSAFER keeps file access out of the PostScript
  // program, and -r204x196 is the fine fax resolution.
  EXPECT_EQ(GhostscriptArguments("in.ps", "out-%d.pgm", "pgmraw", true),
            (std::vector<std::string>{"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw",
                                      "-r204x196", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                                      "-sOutputFile=out-%d.pgm", "-f", "in.ps"}));
}

TEST_F(PostScriptInput, RefusalsLeaveNoOutputAndNoScratchFiles) {
  const int before = ScratchFolders();
  // Each case gives the program text, the interpreter time limit, and the error code it must
  // produce. Only the endless loop gets the short limit of 1.
  const struct {
    const char* name;
    std::string text;
    int timeLimit;
    int code;
  } cases[] = {
      {"error.ps", "%!PS\n72 72 moveto nosuchoperator showpage\n", 30, ecInterpreterFailed},
      {"nopage.ps", "%!PS\n72 72 moveto 100 100 lineto stroke\n", 30, ecInterpreterFailed},
      {"loop.ps", "%!PS\n{ 1 pop } loop\n", 1, ecInterpreterTimeout},
      {"file.ps", "%!PS\n(/etc/passwd) (r) file 100 string readstring pop pop showpage\n", 30,
       ecInterpreterFailed},  // -dSAFER: no files read
  };
  for (const auto& c : cases) {
    const std::string ps = Write(c.name, c.text);
    TFxFaxConverter cv;
    cv.InterpreterTimeLimit = c.timeLimit;
    EXPECT_EQ(ConvertDocument(ps, idPostScript, true, &cv).rc, c.code) << c.name;
    // A refused conversion must not leave a partial .ofa file next to the input.
    EXPECT_FALSE(fs::exists(ps + ".ofa")) << c.name;
  }
  // If the count has grown, at least one refusal left its scratch folder undeleted.
  EXPECT_EQ(ScratchFolders(), before);
  // Without Ghostscript on the path.
  const std::string ps = Write("fine.ps", "%!PS\n" + SquaresPage(100));
  // PATH is saved here and restored immediately after the conversion, before any check runs, so
  // later tests still find gs.
  const std::string path = getenv("PATH");
  // PATH now names only a folder inside the scratch area, so gs cannot be found.
  setenv("PATH", scratch_.Path("nowhere").c_str(), 1);
  const int rc = ConvertDocument(ps, idPostScript, true).rc;
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(rc, ecInterpreterNotFound);
  EXPECT_FALSE(fs::exists(ps + ".ofa"));
}

// A letter of three pages: headings, body text in two sizes, a page break.
const char* kLetter = R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}{\f1 Times New Roman;}}
\paperw11906\paperh16838\margl1440\margr1440\margt1440\margb1440
\pard\f0\fs32\b Quarterly statement\b0\par
\pard\f1\fs24 Dear customer, please find the statement of your account below.\par
\pard\f1\fs20 Every line of this paragraph is body text at ten points.\par
\page\pard\f0\fs24 Second page: the payment terms.\par
\page\pard\f0\fs16 Third page, in small type.\par
})";

TEST(RichTextInput, PagesAreTheOnesTheFaxEditorPaints) {
  TScratch scratch;
  const std::string rtf = scratch.Path("letter.rtf");
  std::ofstream(rtf) << kLetter;
  // The editor's pages: its zoom, 1664 x 2156 bitmaps, the corner dot.
  TRichEdit editor;
  // The editor is set to the zoom the conversion uses, so its painted pages can be compared pixel
  // for pixel with the converted ones.
  editor.SetZoom(FaxRenderZoom(ScreenDpi()));
  ASSERT_TRUE(editor.LoadRtf(QByteArray(kLetter)));
  std::vector<TRasterBitmap> expected;
  int line = 0;
  // PaintPage returns the first line of the next page, or 0 once the text is used up. Each page is
  // painted inside a margin of kFaxPageTextOffset on every side.
  do {
    TRasterBitmap bitmap;
    bitmap.Resize(kFaxPageBitmapWidth, kFaxPageBitmapHeight);
    line = editor.PaintPage(bitmap, line, kFaxPageTextOffset, kFaxPageTextOffset,
                            kFaxPageBitmapWidth - kFaxPageTextOffset, kFaxPageBitmapHeight - kFaxPageTextOffset);
    MarkFaxPage(bitmap);
    expected.push_back(bitmap);
  } while (line > 0);
  // The two \page breaks in kLetter give exactly three pages.
  ASSERT_EQ(expected.size(), 3u);

  const TConverted c = ConvertDocument(rtf, idRtf, true);
  ASSERT_EQ(c.rc, 0);
  ASSERT_EQ(c.pages.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const TRasterBitmap& page = c.pages[i];
    ASSERT_EQ(page.height, kFaxPageBitmapHeight);
    // This guards against comparing two blank pages: the converted page must carry some ink.
    EXPECT_GT(InkIn(page, 0, 0, page.width, page.height), 500) << i;
    // Pixel for pixel, 50 pixels from the left of the line.
    int differences = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) {
        // The editor's bitmap appears 50 pixels in from the left of the fax line. Any pixel
        // outside that span must be white.
        const bool want = x >= 50 && x < 50 + kFaxPageBitmapWidth && PixelAt(expected[i].Row(y), x - 50);
        differences += PixelAt(page.Row(y), x) != want;
      }
    EXPECT_EQ(differences, 0) << "page " << i + 1;
  }
  // At standard resolution every two rows are joined.
  const TConverted standard = ConvertDocument(rtf, idRtf, false);
  ASSERT_EQ(standard.rc, 0);
  ASSERT_EQ(standard.pages.size(), 3u);
  // At standard resolution, pairs of rows are joined into one, so the page height halves.
  EXPECT_EQ(standard.pages[0].height, kFaxPageBitmapHeight / 2);
}

TEST(ConvertCommand, SeveralInputsMakeOneFaxInOrder) {
  // Both tools are needed: gs for the PostScript input and convert to make the image input.
  if (!HaveProgram("gs") || !HaveProgram("convert")) GTEST_SKIP() << "ghostscript or ImageMagick missing";
  TScratch scratch;
  // The image file has a .dat name, so the converter cannot take its type from the extension.
  const std::string rtf = scratch.Path("cover.rtf"), ps = scratch.Path("body.ps"), png = scratch.Path("photo.dat");
  std::ofstream(rtf) << kLetter;
  std::ofstream(ps) << "%!PS\n" << SquaresPage(700) << SquaresPage(100);
  ASSERT_TRUE(Shell("convert -size 300x200 xc:black png:" + png));
  const std::string out = scratch.Path("all.ofa");
  ASSERT_TRUE(Shell(std::string(ORVFAX_PATH) + " convert --fine " + rtf + " " + ps + " " + png + " -o " + out));
  TOfaReader reader;
  ASSERT_EQ(reader.Open(out), 0);
  // The expected count is 3 pages of RTF, 2 of PostScript and 1 image, in the order the inputs
  // were given.
  ASSERT_EQ(reader.Header().pageCount, 3 + 2 + 1);
  // Each input converted alone gives the same pages, in the same order.
  std::vector<TRasterBitmap> alone;
  // Each input is converted on its own, in the same order as on the command line, to build the
  // expected sequence of pages.
  for (const auto& [file, type] : {std::pair{rtf, idRtf}, std::pair{ps, idPostScript}, std::pair{png, idImage}}) {
    const TConverted c = ConvertDocument(file, type, true);
    ASSERT_EQ(c.rc, 0);
    alone.insert(alone.end(), c.pages.begin(), c.pages.end());
  }
  for (int n = 1; n <= 6; ++n) {
    TCollectSink sink;
    // Page numbers for DecodePage start at 1, while the alone vector is indexed from 0.
    ASSERT_EQ(reader.DecodePage(n, sink), 0);
    EXPECT_EQ(BitmapFromRows(1728, sink.rows), alone[size_t(n - 1)]) << "page " << n;
  }
  // A failing input leaves no output file at all.
  const std::string bad = scratch.Path("bad.ps");
  std::ofstream(bad) << "%!PS\nnosuchoperator\n";
  const std::string out2 = scratch.Path("none.ofa");
  // The second input fails, so the whole command must fail, even though the RTF before it converts
  // fine.
  EXPECT_FALSE(Shell(std::string(ORVFAX_PATH) + " convert " + rtf + " " + bad + " -o " + out2));
  EXPECT_FALSE(fs::exists(out2));
  // Not even the .part working file may remain after the failure.
  EXPECT_FALSE(fs::exists(out2 + ".part"));
}

}  // namespace
}  // namespace orv::test
