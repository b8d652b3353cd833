// Turning page bitmaps by quarter turns, and the viewer's geometry and zoom
// rules.
#include "faximage/view/page_rotation.h"

#include <gtest/gtest.h>

#include "faximage/view/view_geometry.h"

namespace orv {
namespace {

// A bitmap from rows of '#' (black) and '.' (white), fax convention.
TRasterBitmap Picture(std::initializer_list<const char*> rows, int width = -1) {
  TRasterBitmap b;
  const int w = width >= 0 ? width : static_cast<int>(std::string(*rows.begin()).size());
  b.Resize(w, static_cast<int>(rows.size()));
  int y = 0;
  for (const char* r : rows) {
    for (int x = 0; r[x]; ++x)
      if (r[x] == '#') b.Row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    ++y;
  }
  return b;
}

std::vector<std::string> Rows(const TRasterBitmap& b) {
  std::vector<std::string> out;
  for (int y = 0; y < b.height; ++y) {
    std::string r;
    for (int x = 0; x < b.width; ++x) r += PixelAt(b.Row(y), x) ? '#' : '.';
    out.push_back(r);
  }
  return out;
}

TEST(PageRotation, QuarterTurnsPlaceTheTopRowAndPadToSixteenPixels) {
  // 3 pixels wide, 2 high: the row length is 16, so a quarter turn gives
  // 16 rows of 2 pixels, rows 3 to 15 white.
  const TRasterBitmap page = Picture({"##.", "..#"});
  struct Case {
    int quarters;
    int width, height;
    std::vector<std::string> firstRows;  // rows compared from the top
  };
  const Case cases[] = {
      {0, 3, 2, {"##.", "..#"}},
      {1, 2, 16, {".#", ".#", "#.", ".."}},   // top row is the rightmost column
      {2, 3, 2, {"#..", ".##"}},              // rows and pixels reversed
      {3, 2, 16, {"..", "..", "..", ".."}},   // 13 white rows first
      {5, 2, 16, {".#", ".#", "#.", ".."}},   // taken mod 4
  };
  for (const Case& c : cases) {
    TRasterBitmap out;
    ASSERT_EQ(RotatePage(page, c.quarters, TWhiteBit::Zero, out), 0);
    EXPECT_EQ(out.width, c.width) << c.quarters;
    EXPECT_EQ(out.height, c.height) << c.quarters;
    const auto rows = Rows(out);
    for (size_t i = 0; i < c.firstRows.size(); ++i) EXPECT_EQ(rows[i], c.firstRows[i]) << c.quarters << " row " << i;
  }
  // Three quarter turns: the top row is the leftmost column, at the bottom.
  TRasterBitmap out;
  ASSERT_EQ(RotatePage(page, 3, TWhiteBit::Zero, out), 0);
  const auto rows = Rows(out);
  EXPECT_EQ(rows[13], ".#");
  EXPECT_EQ(rows[14], "#.");
  EXPECT_EQ(rows[15], "#.");
  for (int i = 0; i < 13; ++i) EXPECT_EQ(rows[i], "..") << i;
}

TEST(PageRotation, PaddingIsWhiteInTheWindowsConvention) {
  // 1 = white: a fully black 8 x 1 page turned has black in its first
  // 8 rows and white (1 bits) below.
  TRasterBitmap page;
  page.Resize(8, 1);  // all 0 = black
  TRasterBitmap out;
  ASSERT_EQ(RotatePage(page, 1, TWhiteBit::One, out), 0);
  ASSERT_EQ(out.height, 16);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(PixelAt(out.Row(y), 0), y >= 8) << y;
}

TEST(PageRotation, FourQuarterTurnsGiveThePageBack) {
  // Square and 16 pixels wide, so no padding is added on the way.
  TRasterBitmap page;
  page.Resize(16, 16);
  for (int y = 0; y < 16; ++y) page.Row(y)[y % 2] = static_cast<uint8_t>(0x81 >> (y % 7));
  TRasterBitmap a = page, b;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(RotatePage(a, 1, TWhiteBit::Zero, b), 0);
    a = b;
  }
  EXPECT_EQ(a, page);
  ASSERT_EQ(RotatePage(page, 1, TWhiteBit::Zero, a), 0);
  ASSERT_EQ(RotatePage(a, 2, TWhiteBit::Zero, b), 0);
  TRasterBitmap direct;
  ASSERT_EQ(RotatePage(page, 3, TWhiteBit::Zero, direct), 0);
  EXPECT_EQ(b, direct);
}

TEST(ViewGeometry, StartingZoomRule) {
  struct Case {
    int control, page, zoom;
  };
  const Case cases[] = {
      {600, 1728, 50},   // trunc(600 / 1728 * 150) = 52
      {400, 1728, 25},   // 34
      {900, 1728, 75},   // 78
      {1000, 1728, 75},  // 86
      {1100, 1728, 100}, // 95
      {1728, 1728, 100}, // not wider: 100
      {800, 864, 150},   // 138
      {864, 1728, 75},   // 75
      {300, 1728, 25},
  };
  for (const Case& c : cases) EXPECT_EQ(StartingZoom(c.control, c.page), c.zoom) << c.control << " " << c.page;
}

TEST(ViewGeometry, ZoomStepsStopAtTheEnds) {
  bool atEnd = false;
  EXPECT_EQ(ZoomIn(25, atEnd), 50);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(ZoomIn(100, atEnd), 150);
  EXPECT_EQ(ZoomIn(200, atEnd), 200);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(ZoomOut(50, atEnd), 25);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(ZoomOut(25, atEnd), 25);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(ScaledLength(1728, 1, 2), 864);
  EXPECT_EQ(ScaledLength(2200, 1, 2), 1100);
  EXPECT_EQ(ScrollMaximum(1100, 400), 700);
  EXPECT_EQ(ScrollMaximum(300, 400), 0);
  EXPECT_EQ(ClampScroll(-8, 700), 0);
  EXPECT_EQ(ClampScroll(708, 700), 700);
}

}  // namespace
}  // namespace orv
