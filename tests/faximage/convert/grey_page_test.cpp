// Grey pages to black and white: text blocks by threshold, picture blocks
// by error diffusion, the choice per block; scaling by area averages; the
// grey map parser's refusals; the input type of a file from its first bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "faximage/convert/document_type.h"
#include "faximage/readers/grey_page.h"

namespace orv {
namespace {

int BlackIn(const TMonoPage& page, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += (page.Row(y)[x / 8] >> (7 - x % 8)) & 1;
  return n;
}

// Anti-aliased "text": black strokes two pixels wide with grey edges one
// pixel wide on each side, on white.
void DrawStrokes(TGreyPage& page, int x0, int x1) {
  for (int y = 0; y < page.Height; ++y)
    for (int x = x0; x < x1; ++x) {
      const int phase = x % 8;
      page.Row(y)[x] = phase == 2 || phase == 5 ? 120 : (phase == 3 || phase == 4) ? 0 : 255;
    }
}

TEST(GreyToMono, FlatGreyIsDitheredToItsToneAndTextIsThresholded) {
  // A flat grey level over a whole page: a picture, whose share of black
  // pixels follows the tone; pure black and white stay solid.
  const struct {
    uint8_t level;
    double black;  // expected share of black pixels
    TToneMethod method;
  } cases[] = {
      {0, 1.0, TToneMethod::Threshold},    {255, 0.0, TToneMethod::Threshold},
      {64, 0.75, TToneMethod::Dither},     {128, 0.5, TToneMethod::Dither},
      {191, 0.25, TToneMethod::Dither},
  };
  for (const auto& c : cases) {
    TGreyPage page;
    page.Resize(256, 256, c.level);
    TToneMap map;
    const TMonoPage mono = GreyToMono(page, &map);
    ASSERT_EQ(map.Columns, 16);
    ASSERT_EQ(map.Rows, 16);
    EXPECT_EQ(map.At(5, 5), c.method) << int(c.level);
    const double share = BlackIn(mono, 0, 0, 256, 256) / 65536.0;
    EXPECT_NEAR(share, c.black, 0.02) << int(c.level);
  }
}

TEST(GreyToMono, MixedPageThresholdsTextAndDithersThePicture) {
  // Left half: a smooth horizontal gradient (a picture); right half:
  // anti-aliased strokes (text).
  TGreyPage page;
  page.Resize(512, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) page.Row(y)[x] = static_cast<uint8_t>(48 + x * 160 / 256);
  DrawStrokes(page, 256, 512);
  TToneMap map;
  const TMonoPage mono = GreyToMono(page, &map);
  for (int by = 0; by < map.Rows; ++by) {
    for (int bx = 0; bx < map.Columns; ++bx)
      EXPECT_EQ(map.At(bx, by), bx < 16 ? TToneMethod::Dither : TToneMethod::Threshold) << bx << "," << by;
  }
  // The strokes: the black core and the grey edges (120 < kTextThreshold)
  // black, four pixels of every eight, and no speckle in the white between.
  for (int y = 0; y < 128; y += 17)
    for (int x = 256; x < 512; ++x) {
      const int phase = x % 8;
      EXPECT_EQ(BlackIn(mono, x, y, x + 1, y + 1), phase >= 2 && phase <= 5 ? 1 : 0) << x << "," << y;
    }
  // The gradient: the share of black falls from left to right, and no
  // column of the picture is all one colour as a threshold would make it.
  const double left = BlackIn(mono, 16, 0, 48, 128) / (32.0 * 128);
  const double right = BlackIn(mono, 208, 0, 240, 128) / (32.0 * 128);
  EXPECT_GT(left, right + 0.3);
  EXPECT_GT(right, 0.05);
  EXPECT_LT(left, 0.95);
}

TEST(ScaleGreyPage, AveragesTheCoveredPixels) {
  TGreyPage page;
  page.Resize(4, 2);
  const uint8_t values[] = {0, 100, 200, 255, 50, 150, 250, 255};
  std::copy(std::begin(values), std::end(values), page.Pixels.begin());
  const TGreyPage half = ScaleGreyPage(page, 2, 1);
  ASSERT_EQ(half.Width, 2);
  ASSERT_EQ(half.Height, 1);
  EXPECT_EQ(half.Row(0)[0], 75);   // (0 + 100 + 50 + 150) / 4
  EXPECT_EQ(half.Row(0)[1], 240);  // (200 + 255 + 250 + 255) / 4
  const TGreyPage fitted = FitGreyPage(page, 2, 1.0);
  EXPECT_EQ(fitted.Width, 2);
  EXPECT_EQ(fitted.Height, 1);
  const TGreyPage centred = CentreGreyPage(half, 6);
  ASSERT_EQ(centred.Width, 6);
  EXPECT_EQ(std::vector<uint8_t>(centred.Pixels.begin(), centred.Pixels.end()),
            (std::vector<uint8_t>{255, 255, 75, 240, 255, 255}));
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ParsePgm, ReadsRawGreyMapsAndRefusesEverythingElse) {
  TGreyPage page;
  ASSERT_EQ(ParsePgm(Bytes(std::string("P5\n# comment\n3 2\n255\n") + std::string("\x00\x10\x20\x30\x40\xff", 6)), page), 0);
  EXPECT_EQ(page.Width, 3);
  EXPECT_EQ(page.Height, 2);
  EXPECT_EQ(page.Row(1)[2], 0xff);
  ASSERT_EQ(ParsePgm(Bytes(std::string("P5 2 1 15 ") + "\x0f\x05"), page), 0);
  EXPECT_EQ(page.Row(0)[0], 255);
  EXPECT_EQ(page.Row(0)[1], 85);
  const char* bad[] = {
      "P4\n3 2\n255\n123456",   // a bitmap, not a grey map
      "P5\n3 2\n255\n12345",    // cut short
      "P5\n3 2\n65535\n123456", // 16-bit samples
      "P5\n0 2\n255\n",         // no columns
      "P5\n100000 100000\n255\n",  // above the pixel limit
      "P5\n3",                  // header cut short
      "P5\n-3 2\n255\n123456",  // not a number
  };
  for (const char* b : bad) EXPECT_EQ(ParsePgm(Bytes(b), page), ecBadGraphicsFormat) << b;
}

TEST(DocumentType, ComesFromTheFirstBytesThenTheExtension) {
  const std::pair<std::string, TFaxInputDocumentType> content[] = {
      {"%PDF-1.4\n", idPdf},
      {"%!PS-Adobe-3.0\n", idPostScript},
      {std::string("\xC5\xD0\xD3\xC6", 4), idPostScript},
      {"{\\rtf1\\ansi", idRtf},
      {std::string("\x89PNG\r\n\x1a\n", 8), idImage},
      {std::string("\xFF\xD8\xFF\xE0", 4), idImage},
      {"GIF89a", idImage},
      {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), idImage},
      {std::string("II*\0", 4), idTiff},
      {"BM", idBmp},
      {"Dear Sir", idNone},
  };
  for (const auto& [head, type] : content) EXPECT_EQ(DocumentTypeFromContent(Bytes(head)), type) << head;
  const std::pair<const char*, TFaxInputDocumentType> names[] = {
      {"a.PDF", idPdf}, {"dir.x/letter.eps", idPostScript}, {"b.rtf", idRtf}, {"c.JpEg", idImage},
      {"d.webp", idImage}, {"e.txt", idText}, {"dir.pdf/noextension", idNone}, {"f.doc", idNone}};
  for (const auto& [name, type] : names) EXPECT_EQ(DocumentTypeFromExtension(name), type) << name;
}

}  // namespace
}  // namespace orv
