/*
 * Checks the text reader, which turns a text file into raster lines page by page through a text
 * drawer. ReadAllPages writes the text to a temporary file and opens a TTextReader with a
 * TBitmapFontDrawer over the built-in font. It then calls ReadLine until a page end reports no
 * more pages, counting the raster lines and the widest line of each page. The cases cover page
 * breaks by line count and by form feed, fine resolution, cutting long lines, tab expansion
 * through a recording drawer, UTF-8 to Windows-1252 mapping, and glyph rows of the built-in font.
 */
#include "faximage/readers/text_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace orv {
namespace {

struct PageShape {
  std::vector<int> rasterLinesPerPage;
  std::vector<int> widestLineBytes;
};

// Runs a reader over a text and records the raster lines of every page.
PageShape ReadAllPages(const std::string& text, bool fine, int linesPerPage = 60,
                       TFaxFont type = TFaxFont::ffStandard) {
  const std::string path = "/tmp/orv-text-" + std::to_string(::getpid()) + ".txt";
  std::ofstream(path, std::ios::binary) << text;
  TTextReader reader(std::make_unique<TBitmapFontDrawer>(LoadBuiltInFont(type, fine), 1728, 50),
                     linesPerPage, 4);
  EXPECT_EQ(reader.Open(path), 0);
  PageShape shape;
  int lines = 0, widest = 0;
  // The guard caps the loop at 100000 calls, so a reader that never reports its last page cannot
  // hang the test. A call with endOfPage set is not counted as a line; it closes that page's
  // counts.
  for (int guard = 0; guard < 100000; ++guard) {
    TRasterLine line;
    bool endOfPage = false, morePages = false;
    EXPECT_EQ(reader.ReadLine(line, endOfPage, morePages), 0);
    if (!endOfPage) {
      ++lines;
      widest = std::max(widest, line.Length);
      continue;
    }
    shape.rasterLinesPerPage.push_back(lines);
    shape.widestLineBytes.push_back(widest);
    lines = widest = 0;
    if (!morePages) break;
  }
  reader.Close();
  std::filesystem::remove(path);
  return shape;
}

std::string Lines(int count, const std::string& line = "hello") {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\n";
  return text;
}

TEST(TextReader, PagesAndRasterLines) {
  struct Case {
    const char* what;
    std::string text;
    bool fine;
    std::vector<int> lines;
  };
  // Each text line is 16 raster lines at normal resolution and 32 at fine. An empty file and a
  // page holding only a form feed still give one raster line. A form feed inside a line ends the
  // page there, while one right after a newline or at the end of the file adds no line and no
  // page.
  const Case cases[] = {
      {"61 lines", Lines(61), false, {960, 16}},
      {"61 lines fine", Lines(61), true, {1920, 32}},
      {"60 lines fill one page", Lines(60), false, {960}},
      {"empty file", "", false, {1}},
      {"form feed splits a line", "a\fb\n", false, {16, 16}},
      {"form feed alone adds no line", "a\n\f\nb\n", false, {16, 16}},
      {"form feed at the end adds no page", "a\n\f", false, {16}},
      {"page of only a form feed", "\f\fb\n", false, {1, 1, 16}},
      {"CR LF lines", "a\r\nb\r\n", false, {32}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAllPages(c.text, c.fine).rasterLinesPerPage, c.lines) << c.what;
  }
  EXPECT_EQ(ReadAllPages(Lines(5), false, 0).rasterLinesPerPage, std::vector<int>{80})
      << "LinesPerPage 0 ends pages only at form feeds";
  // The small font uses 8 raster lines per text line: 3 lines give 24.
  EXPECT_EQ(ReadAllPages(Lines(3), false, 60, TFaxFont::ffSmall).rasterLinesPerPage,
            std::vector<int>{24});
}

TEST(TextReader, LongLinesAreCutTo84Characters) {
  // 84 characters of 20 pixels are 1680 pixels, 210 bytes.
  EXPECT_EQ(ReadAllPages(std::string(100, 'x') + "\n", false).widestLineBytes[0], 210);
  // 10 characters of 20 pixels are 200 pixels, or 25 bytes.
  EXPECT_EQ(ReadAllPages(std::string(10, 'x') + "\n", false).widestLineBytes[0], 25);
}

TEST(TextReader, TabsExpandToTheTabStop) {
  struct Drawer : TTextDrawer {
    std::vector<std::string>* seen;
    int Prepare(const std::string& text) override {
      seen->push_back(text);
      return 0;
    }
    int Rows() const override { return 1; }
    void DrawRow(int, TRasterLine&) override {}
  };
  std::vector<std::string> seen;
  auto drawer = std::make_unique<Drawer>();
  drawer->seen = &seen;
  const std::string path = "/tmp/orv-tabs-" + std::to_string(::getpid()) + ".txt";
  std::ofstream(path) << "a\tb\n\tc\nabcd\te\n";
  // The recording drawer keeps the text passed to Prepare. With the tab stop of 4 given to the
  // constructor, a tab pads with spaces to the next multiple of 4, so "abcd\te" gets four spaces.
  TTextReader reader(std::move(drawer), 60, 4);
  ASSERT_EQ(reader.Open(path), 0);
  TRasterLine line;
  bool end = false, more = false;
  for (int i = 0; i < 3; ++i) reader.ReadLine(line, end, more);
  std::filesystem::remove(path);
  EXPECT_EQ(seen, (std::vector<std::string>{"a   b", "    c", "abcd    e"}));
}

TEST(TextReader, Utf8IsReadAsWindows1252) {
  // ToWindows1252 maps valid UTF-8 to single bytes and writes ? for characters outside the code
  // page. Bytes that are not valid UTF-8, including a cut-off sequence, are kept as they are.
  EXPECT_EQ(ToWindows1252("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
  EXPECT_EQ(ToWindows1252("\xE4\xB8\xAD"), "?");          // not in the code page
  EXPECT_EQ(ToWindows1252("caf\xE9"), "caf\xE9");          // already Windows-1252
  EXPECT_EQ(ToWindows1252("\xC3"), "\xC3");                // truncated sequence: as is
}

TEST(FaxFont, GlyphRowsArePackedAtTheAdvance) {
  const TBitmapFont font = LoadBuiltInFont(TFaxFont::ffStandard, false);
  uint8_t line[16] = {};
  // Every glyph row of a space is blank; 'H' has a vertical stroke in its
  // middle rows, so some row of "H" is not blank.
  EXPECT_EQ(DrawTextRow(font, "  ", 8, line, sizeof line), 5);
  EXPECT_TRUE(std::all_of(line, line + 16, [](uint8_t b) { return b == 0; }));
  bool inked = false;
  for (int row = 1; row <= 16; ++row) {
    uint8_t h[4] = {};
    DrawTextRow(font, "H", row, h, sizeof h);
    inked |= h[0] || h[1] || h[2];
    // The 20-pixel advance ends 4 bits into the third byte, so that byte's low four bits must stay
    // clear.
    EXPECT_EQ(h[2] & 0x0F, 0) << "bits beyond the 20-pixel advance stay white";
  }
  EXPECT_TRUE(inked);
  const TBitmapFont fine = LoadBuiltInFont(TFaxFont::ffStandard, true);
  EXPECT_EQ(fine.LinesPerTextLine(), 32);
  // The fine font has 32 raster rows per text line, and rows 2k-1 and 2k must come out equal.
  for (int row = 1; row <= 32; row += 2) {
    uint8_t a[4] = {}, b[4] = {};
    DrawTextRow(fine, "W", row, a, 4);
    DrawTextRow(fine, "W", row + 1, b, 4);
    EXPECT_EQ(0, std::memcmp(a, b, 4)) << "fine resolution repeats each glyph row";
  }
}

}  // namespace
}  // namespace orv
