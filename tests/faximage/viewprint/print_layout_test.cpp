// The fax printer's sheet arithmetic, header and footer macros, and the
// print log's lines.
#include "faximage/print/print_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "faximage/print/print_log.h"

namespace orv {
namespace {

// The sheet is 1000 x 1400, and each part sits 2 units inside its quarter or half on every side.
// For example, page 2 of four to a portrait sheet owns x 500 to 1000 and y 0 to 700, which gives
// {502, 2, 998, 698}. On a landscape sheet only the width is halved, so the part keeps the full
// height of 1398.
TEST(PrintLayout, SheetsAndParts) {
  const TPrintArea sheet{0, 0, 1000, 1400};
  struct Case {
    int page;
    bool multi, landscape;
    bool newSheet;
    TPrintArea part;
  };
  const Case cases[] = {
      {1, false, false, false, {2, 2, 998, 1398}},
      {2, false, false, true, {2, 2, 998, 1398}},
      // four to a portrait sheet, first page 1
      {1, true, false, false, {2, 2, 498, 698}},
      {2, true, false, false, {502, 2, 998, 698}},
      {3, true, false, false, {2, 702, 498, 1398}},
      {4, true, false, false, {502, 702, 998, 1398}},
      {5, true, false, true, {2, 2, 498, 698}},
      // two to a landscape sheet: the height is not halved
      {1, true, true, false, {2, 2, 498, 1398}},
      {2, true, true, false, {502, 2, 998, 1398}},
      {3, true, true, true, {2, 2, 498, 1398}},
  };
  // Each row checks both the sheet break and the part with 1 as the first page printed; the
  // streamed fields name the failing row.
  for (const Case& c : cases) {
    EXPECT_EQ(StartsNewSheet(c.page, 1, c.multi, c.landscape), c.newSheet) << c.page << c.multi << c.landscape;
    EXPECT_EQ(PagePart(sheet, c.page, 1, c.multi, c.landscape), c.part) << c.page << c.multi << c.landscape;
  }
  // Offsets count from the first page printed.
  EXPECT_FALSE(StartsNewSheet(3, 3, true, false));
  // With page 3 printed first, page 7 is offset 4, a multiple of four, so it opens a sheet. Page 4
  // is offset 1, so it takes the top right quarter.
  EXPECT_TRUE(StartsNewSheet(7, 3, true, false));
  EXPECT_EQ(PagePart(sheet, 4, 3, true, false), (TPrintArea{502, 2, 998, 698}));
}

// The header text starts at the area's top of 20 and takes 30, its line lies 2 lower at 52, and
// the rest begins just below the line at 53. The footer mirrors this from the bottom of 720: text
// at 690, line at 688, rest ending at 687.
TEST(PrintLayout, HeaderAndFooterLines) {
  const TPrintArea area{10, 20, 510, 720};
  const TMarginPlacement h = PlaceHeader(area, 30);
  EXPECT_EQ(h.textTop, 20);
  EXPECT_EQ(h.lineY, 52);
  EXPECT_EQ(h.rest, (TPrintArea{10, 53, 510, 720}));
  const TMarginPlacement f = PlaceFooter(h.rest, 30);
  EXPECT_EQ(f.textTop, 690);
  EXPECT_EQ(f.lineY, 688);
  EXPECT_EQ(f.rest, (TPrintArea{10, 53, 510, 687}));
}

// Fit to page scales 1728 pixels to 930 wide, keeping that proportion for narrower lines, so 864
// gives 465. Without scaling, pixels are taken at 200 to the inch, so at 300 dpi 400 x 600 becomes
// 600 x 900, and results are clamped to the area.
TEST(PrintLayout, SizeOnPaper) {
  const TPrintArea area{0, 0, 1000, 1400};
  struct Case {
    TFaxPrintScale scale;
    int w, h, dpi;
    TPaperSize size;
  };
  const Case cases[] = {
      {psFitToPage, 1728, 2200, 300, {930, 1400}},
      {psFitToPage, 864, 2200, 300, {465, 1400}},   // half the line keeps half the width
      {psFitToPage, 2048, 2200, 300, {930, 1400}},  // a wide line spans the same width
      {psNone, 400, 600, 300, {600, 900}},          // 200 pixels to the inch
      {psNone, 1728, 2200, 300, {1000, 1400}},      // never beyond the area
      {psNone, 1728, 2200, 100, {864, 1100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PageSizeOnPaper(c.scale, area, c.w, c.h, c.dpi), c.size) << c.scale << " " << c.w << " " << c.dpi;
}

// $P and $N give the page and the count in either case. An unknown macro or a lone $ expands to
// nothing, and a macro word followed by more letters, as in $Pages:, is replaced as a whole.
TEST(PrintLayout, MacrosAreExpandedInOneScan) {
  TMarginMacroValues v;
  v.date = "05/06/2024";
  v.time = "10:11:12";
  v.fileName = "/tmp/FAX$P.OFA";
  v.pageCount = 3;
  v.page = 2;
  const std::pair<const char*, const char*> cases[] = {
      {"Page: $P of $N", "Page: 2 of 3"},
      {"page: $p of $n", "page: 2 of 3"},
      {"$X", ""},
      {"a $X b", "a  b"},
      {"$", ""},
      {"cost $ 5", "cost  5"},
      {"FILE: $F", "FILE: /tmp/FAX$P.OFA"},  // inserted text is not scanned again
      {"$Date $Time", "05/06/2024 10:11:12"},
      {"$Pages:", "2"},  // the whole word goes
      {"no macros", "no macros"},
  };
  for (const auto& [caption, want] : cases) EXPECT_EQ(ExpandMarginMacros(caption, v), want) << caption;
}

TEST(PrintLog, LinesForEachCode) {
  // The process id keeps concurrent runs in separate folders.
  const std::string dir = std::filesystem::temp_directory_path() / ("orv-printlog-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  TFxFaxPrinterLog log;
  log.LogFileName = dir + "/FAXPRINT.LOG";
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 6 May 2024, which the log writes month
  // first as 05/06/2024. A tm_isdst of -1 lets mktime decide daylight saving.
  t.tm_year = 124;
  t.tm_mon = 4;
  t.tm_mday = 6;
  t.tm_hour = 10;
  t.tm_min = 11;
  t.tm_sec = 12;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  // A fixed clock makes every line carry the same time.
  log.Now = [when] { return when; };
  // Start lines end in one CRLF, while failed, finished and aborted lines add an empty line after
  // it.
  for (TFaxPLCode code : {lcStart, lcFailed, lcFinish, lcStart, lcAborted}) ASSERT_TRUE(log.UpdateLog(code, "a.ofa"));
  // Binary mode keeps the CRLF pairs as written.
  std::ifstream in(log.LogFileName, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text,
            "Printing a.ofa started at 05/06/2024 10:11:12\r\n"
            "Printing a.ofa failed at 05/06/2024 10:11:12\r\n\r\n"
            "Printing a.ofa finished at 05/06/2024 10:11:12\r\n\r\n"
            "Printing a.ofa started at 05/06/2024 10:11:12\r\n"
            "Printing a.ofa aborted at 05/06/2024 10:11:12\r\n\r\n");
  // A folder that does not exist makes UpdateLog return false instead of creating it.
  log.LogFileName = dir + "/missing/FAXPRINT.LOG";
  EXPECT_FALSE(log.UpdateLog(lcStart, "a.ofa"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orv
