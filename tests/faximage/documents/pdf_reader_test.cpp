// PDF input through poppler, the documents made by Ghostscript from small
// PostScript programs at test time. Words at 8, 10 and 12 points stay
// legible on a fine page: each word that pdftotext finds in the source is
// compared, pixel for pixel in its box, with the same word as Ghostscript's
// own black-and-white renderer draws it; a word must match its own
// rendering much better than any other word's. Pages keep their shape and
// are never cropped; a mixed page has its text thresholded and its picture
// dithered; encrypted and damaged files are refused with no output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "../../support/test_application.h"
#include "documents_test_util.h"
#include "faximage/pbm_file.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

struct TWord {
  std::string text;
  double x0, y0, x1, y1;  // points from the top left corner
};

std::vector<TWord> WordBoxes(const std::string& pdf, const std::string& html) {
  std::vector<TWord> words;
  if (!Shell("pdftotext -bbox -f 1 -l 1 " + pdf + " " + html)) return words;
  std::ifstream in(html);
  const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, word))
      words.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return words;
}

std::string MakePdf(const TScratch& s, const std::string& name, const std::string& postscript) {
  const std::string ps = s.Path(name + ".ps"), pdf = s.Path(name + ".pdf");
  std::ofstream(ps) << postscript;
  EXPECT_TRUE(Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + pdf + " " + ps));
  return pdf;
}

// Ghostscript's black-and-white rendering of page 1 at the fine fax resolution.
TRasterBitmap GhostscriptPage(const std::string& pdf, const std::string& pbm) {
  TRasterBitmap page;
  EXPECT_TRUE(Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r204x196 -dFirstPage=1 -dLastPage=1 "
                    "-sOutputFile=" + pbm + " " + pdf));
  EXPECT_EQ(ReadPbmFile(pbm, page), 0);
  return page;
}

// Agreement of the ink of two pages in a box (intersection over union),
// the first page shifted by (dx, dy) against the second.
double Agreement(const TRasterBitmap& ours, int dx, int dy, const TRasterBitmap& peer, int x0, int y0, int x1,
                 int y1) {
  int both = 0, either = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const int ox = x + dx, oy = y + dy;
      const bool a = ox >= 0 && oy >= 0 && ox < ours.width && oy < ours.height && PixelAt(ours.Row(oy), ox);
      const bool b = x >= 0 && y >= 0 && x < peer.width && y < peer.height && PixelAt(peer.Row(y), x);
      both += a && b;
      either += a || b;
    }
  return either ? double(both) / either : 0;
}

// The best agreement over small shifts around the expected offset.
double BestAgreement(const TRasterBitmap& ours, int offsetX, int offsetY, const TRasterBitmap& peer, int x0,
                     int y0, int x1, int y1) {
  double best = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      best = std::max(best, Agreement(ours, offsetX + dx, offsetY + dy, peer, x0, y0, x1, y1));
  return best;
}

class PdfInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("gs") || !HaveProgram("pdftotext")) GTEST_SKIP() << "ghostscript or poppler-utils missing";
  }
  TScratch scratch_;
};

const char* kWordsPage = R"(%!PS
<< /PageSize [595 842] >> setpagedevice
/Helvetica findfont 8 scalefont setfont 72 760 moveto (Invoice number eight quickly) show
/Helvetica findfont 10 scalefont setfont 72 730 moveto (Delivery address ten warehouse) show
/Times-Roman findfont 12 scalefont setfont 72 700 moveto (Payment terms twelve monthly) show
/Courier findfont 8 scalefont setfont 300 760 moveto (Account 4711 overdue) show
/Helvetica-Bold findfont 10 scalefont setfont 300 730 moveto (Signature required) show
showpage
)";

TEST_F(PdfInput, WordsAtEightTenAndTwelvePointsStayLegible) {
  const std::string pdf = MakePdf(scratch_, "words", kWordsPage);
  const std::vector<TWord> words = WordBoxes(pdf, scratch_.Path("words.html"));
  ASSERT_EQ(words.size(), 17u);
  const TRasterBitmap peer = GhostscriptPage(pdf, scratch_.Path("words.pbm"));
  const TConverted c = ConvertDocument(pdf, idPdf, true);
  ASSERT_EQ(c.rc, 0);
  ASSERT_EQ(c.pages.size(), 1u);
  ASSERT_TRUE(c.fine[0]);
  const TRasterBitmap& ours = c.pages[0];
  ASSERT_EQ(ours.width, 1728);
  // An A4 page at 204 x 196 dpi, centred on the line.
  EXPECT_NEAR(ours.height, 842 / 72.0 * 196, 2);
  const int offset = (1728 - peer.width) / 2;

  struct TBoxPx {
    int x0, y0, x1, y1;
  };
  std::vector<TBoxPx> boxes;
  for (const TWord& w : words)
    boxes.push_back({int(std::floor(w.x0 * 204 / 72)) - 2, int(std::floor(w.y0 * 196 / 72)) - 2,
                     int(std::ceil(w.x1 * 204 / 72)) + 2, int(std::ceil(w.y1 * 196 / 72)) + 2});
  for (size_t i = 0; i < words.size(); ++i) {
    const TBoxPx& b = boxes[i];
    // Ink where the word is, and the word's shape as the peer draws it.
    const int ink = InkIn(ours, b.x0 + offset, b.y0, b.x1 + offset, b.y1);
    EXPECT_GT(ink, (b.x1 - b.x0) * (b.y1 - b.y0) / 12) << words[i].text;
    const double own = BestAgreement(ours, offset, 0, peer, b.x0, b.y0, b.x1, b.y1);
    EXPECT_GT(own, 0.6) << words[i].text;
    // Against every other word's rendering (its box at this word's place)
    // the match is far worse: the comparison tells words apart.
    for (size_t j = 0; j < words.size(); ++j) {
      if (j == i) continue;
      const TBoxPx& o = boxes[j];
      const int w = std::min(b.x1 - b.x0, o.x1 - o.x0), h = std::min(b.y1 - b.y0, o.y1 - o.y0);
      const double other = BestAgreement(ours, offset + b.x0 - o.x0, b.y0 - o.y0, peer, o.x0, o.y0, o.x0 + w, o.y0 + h);
      // Words in the same face and size can share letters: the own match must
      // still be clearly the best.
      EXPECT_LT(other, own - 0.1) << words[i].text << " vs " << words[j].text;
    }
  }
  // Nothing but the words: no ink outside their boxes.
  TRasterBitmap rest = ours;
  for (const TBoxPx& b : boxes)
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0 + offset; x < b.x1 + offset; ++x) rest.Row(y)[size_t(x) / 8] &= uint8_t(~(0x80 >> (x % 8)));
  EXPECT_EQ(InkIn(rest, 0, 0, rest.width, rest.height), 0);
}

TEST_F(PdfInput, MixedPageThresholdsTextAndDithersThePicture) {
  // Text above a grey ramp of 100 steps from black to white drawn as
  // shapes, and below it the same ramp as a raster picture (256 x 1 pixels
  // stretched over the same width).
  const std::string pdf = MakePdf(scratch_, "mixed", R"(%!PS
<< /PageSize [595 842] >> setpagedevice
/Helvetica findfont 10 scalefont setfont 72 760 moveto (Quarterly report with chart) show
0 1 99 { dup 100 div setgray 72 exch 4 mul add 400 4 200 rectfill } for
/picture 256 string def 0 1 255 { picture exch dup put } for
gsave 72 100 translate 400 200 scale 256 1 8 [256 0 0 -1 0 1] { picture } image grestore
showpage
)");
  const TConverted c = ConvertDocument(pdf, idPdf, true);
  ASSERT_EQ(c.rc, 0);
  const TRasterBitmap& page = c.pages[0];
  const int offset = (1728 - int(std::ceil(595 / 72.0 * 204))) / 2;
  auto px = [&](double pt) { return offset + int(std::lround(pt * 204 / 72)); };
  auto py = [](double ptFromBottom) { return int(std::lround((842 - ptFromBottom) * 196 / 72)); };
  // The ramp: ink falls from nearly all to nearly none, and the middle
  // greys are a mixture of black and white, not solid either way.
  for (const auto& [bottomPt, topPt] : {std::pair{410, 590}, std::pair{110, 290}}) {
    const int top = py(topPt), bottom = py(bottomPt);
    double previous = 1.1;
    for (int step = 5; step < 100; step += 10) {
      const double share = double(InkIn(page, px(72 + 4 * step) + 2, top, px(76 + 4 * step) - 2, bottom)) /
                           double((px(76 + 4 * step) - 2 - px(72 + 4 * step) - 2) * (bottom - top));
      EXPECT_NEAR(share, 1.0 - step / 100.0, 0.12) << "step " << step << " of the ramp at " << bottomPt;
      EXPECT_LT(share, previous + 0.05) << "step " << step << " of the ramp at " << bottomPt;
      previous = share;
    }
  }
  // The text: as Ghostscript draws it, not speckled.
  const TRasterBitmap peer = GhostscriptPage(pdf, scratch_.Path("mixed.pbm"));
  const std::vector<TWord> words = WordBoxes(pdf, scratch_.Path("mixed.html"));
  ASSERT_EQ(words.size(), 4u);
  const int peerOffset = (1728 - peer.width) / 2;
  for (const TWord& w : words) {
    const int x0 = int(w.x0 * 204 / 72) - 2, y0 = int(w.y0 * 196 / 72) - 2;
    const int x1 = int(w.x1 * 204 / 72) + 3, y1 = int(w.y1 * 196 / 72) + 3;
    EXPECT_GT(BestAgreement(page, peerOffset, 0, peer, x0, y0, x1, y1), 0.6) << w.text;
  }
}

TEST_F(PdfInput, PagesKeepTheirShapeAndAreNeverCropped) {
  // Each page has a frame 3 points wide along its edges.
  const struct {
    const char* name;
    int width, height;  // points
  } sizes[] = {{"a4", 595, 842}, {"letter", 612, 792}, {"a3", 842, 1191}, {"landscape", 842, 595}};
  std::string ps = "%!PS\n";
  for (const auto& s : sizes)
    ps += "<< /PageSize [" + std::to_string(s.width) + " " + std::to_string(s.height) +
          "] >> setpagedevice 0 setgray 0 0 " + std::to_string(s.width) + " " + std::to_string(s.height) +
          " rectfill 1 setgray 3 3 " + std::to_string(s.width - 6) + " " + std::to_string(s.height - 6) +
          " rectfill showpage\n";
  const std::string pdf = MakePdf(scratch_, "sizes", ps);
  for (bool fine : {true, false}) {
    const TConverted c = ConvertDocument(pdf, idPdf, fine);
    ASSERT_EQ(c.rc, 0);
    ASSERT_EQ(c.pages.size(), std::size(sizes));
    for (size_t i = 0; i < std::size(sizes); ++i) {
      const auto& s = sizes[i];
      const double dpi = std::min(204.0, 1728.0 / (s.width / 72.0));
      const double expectedWidth = s.width / 72.0 * dpi;
      const double expectedHeight = s.height / 72.0 * dpi * (fine ? 196 : 98) / 204;
      const TRasterBitmap& page = c.pages[i];
      EXPECT_EQ(c.fine[i], fine);
      const TBox box = InkBox(page);
      EXPECT_NEAR(box.Width(), expectedWidth, 2) << s.name;
      EXPECT_NEAR(box.Height(), expectedHeight, 2) << s.name;
      EXPECT_NEAR(page.height, expectedHeight, 2) << s.name;
      // All four sides of the frame are there.
      const int midX = (box.x0 + box.x1) / 2, midY = (box.y0 + box.y1) / 2;
      EXPECT_TRUE(PixelAt(page.Row(midY), box.x0 + 1)) << s.name;
      EXPECT_TRUE(PixelAt(page.Row(midY), box.x1 - 2)) << s.name;
      EXPECT_TRUE(PixelAt(page.Row(box.y0), midX)) << s.name;
      EXPECT_TRUE(PixelAt(page.Row(box.y1 - 1), midX)) << s.name;
      // Centred: the margins left and right differ by at most a pixel.
      EXPECT_LE(std::abs(box.x0 - (1728 - box.x1)), 1) << s.name;
    }
  }
}

TEST_F(PdfInput, EncryptedAndDamagedFilesAreRefusedWithNoOutput) {
  const std::string ps = scratch_.Path("secret.ps");
  std::ofstream(ps) << "%!PS\n/Helvetica findfont 12 scalefont setfont 72 700 moveto (Secret) show showpage\n";
  const std::string locked = scratch_.Path("locked.pdf");
  ASSERT_TRUE(Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOwnerPassword=owner "
                    "-sUserPassword=user -dEncryptionR=3 -dKeyLength=128 -sOutputFile=" + locked + " " + ps));
  const std::string plain = MakePdf(scratch_, "plain", "%!PS\n72 72 200 200 rectfill showpage\n");
  std::ifstream in(plain, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = scratch_.Path("cut.pdf"), garbage = scratch_.Path("garbage.pdf");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, 40);
  std::ofstream(garbage, std::ios::binary) << "%PDF-1.7\n" << std::string(3000, 'x');
  const std::pair<std::string, int> cases[] = {
      {locked, ecDocumentEncrypted}, {cut, ecDocumentDamaged}, {garbage, ecDocumentDamaged},
      {scratch_.Path("missing.pdf"), ecFileNotFound}};
  for (const auto& [file, code] : cases) {
    EXPECT_EQ(ConvertDocument(file, idPdf, true).rc, code) << file;
    EXPECT_FALSE(fs::exists(file + ".ofa")) << file;
  }
  // The unlocked original converts, so the refusals are the files' doing.
  EXPECT_EQ(ConvertDocument(plain, idPdf, true).rc, 0);
}

}  // namespace
}  // namespace orv::test
