/*
 * Checks the peer tests' fax-page helpers against each other: PBM parsing in raw and plain form,
 * refusal of malformed PBM, TIFF-F and PBM round trips through files, and the wording of
 * ComparePages failures. Each round trip writes with one helper, reads back with another and
 * passes only when ComparePages returns an empty string. The last test checks ParseResultLine, the
 * parser of spandsp-faxline's result line, including escaped quotes inside a quoted value.
 */
#include "fax_pages.h"

#include <gtest/gtest.h>

#include "faxline_run.h"
#include "temp_dir.h"

namespace orv::peer {
namespace {

TEST(FaxPages, PbmRawAndPlainReadTheSamePixels) {
  FaxBitmap raw, plain;
  std::string error;
  // 10 pixels a row: the raw rows carry 6 padding bits, set here to prove they are dropped.
  const std::string rawData = std::string("P4\n# comment\n10 2\n") + "\x80\x7F" + "\x01\xC0";
  ASSERT_TRUE(ParsePbm(rawData, false, raw, error)) << error;
  ASSERT_TRUE(ParsePbm("P1 10 2\n1000000001\n0000000111\n", true, plain, error)) << error;
  EXPECT_EQ(raw.width, 10);
  EXPECT_EQ(raw.height, 2);
  EXPECT_TRUE(raw.Black(0, 0));
  EXPECT_TRUE(raw.Black(9, 0));
  EXPECT_FALSE(raw.Black(8, 0));
  EXPECT_TRUE(raw.Black(7, 1));
  EXPECT_EQ(raw.Row(0)[1], 0x40) << "padding bits must be cleared";
  EXPECT_TRUE(plain.fine);
  // ParsePbm stores whatever fine flag it is given, so the flag is reset first; otherwise
  // ComparePages would report the resolution difference instead of the pixels.
  plain.fine = false;
  EXPECT_EQ(ComparePages({raw}, {plain}), "");
}

TEST(FaxPages, MalformedPbmIsRefused) {
  // Each case must fail with a message: empty or cut-short magic, a format other than P1 and P4,
  // zero, negative or oversized dimensions, too few raster bytes, too few plain digits, a
  // non-digit, and a header without its height.
  const char* cases[] = {
      "",          "P",         "P5 1 1\n\xFF",  "P4 0 1\n",      "P4 1 0\n",
      "P4 -1 1\n", "P4 99999999 1\n", "P4 16 2\n\x01\x02\x03", "P1 2 2\n1 0 1\n",
      "P1 2 1\n1 x\n", "P4 8",
  };
  for (const char* data : cases) {
    FaxBitmap page;
    std::string error;
    EXPECT_FALSE(ParsePbm(data, false, page, error)) << data;
    EXPECT_FALSE(error.empty()) << data;
  }
}

TEST(FaxPages, TiffFKeepsEveryPixelAndTheResolution) {
  TempDir dir;
  // A fine page and a standard page of different heights share one file, so the round trip checks
  // per-page height and resolution as well as pixels.
  const std::vector<FaxBitmap> pages = {MakeTestPage(1, 300, true), MakeTestPage(2, 120, false)};
  std::string error;
  ASSERT_TRUE(WriteTiffF(dir.File("two.tif"), pages, error)) << error;
  std::vector<FaxBitmap> back;
  ASSERT_TRUE(ReadTiffPages(dir.File("two.tif"), back, error)) << error;
  EXPECT_EQ(ComparePages(back, pages), "");
}

TEST(FaxPages, PbmFileRoundTrip) {
  TempDir dir;
  const FaxBitmap page = MakeTestPage(3, 90, false);
  std::string error;
  ASSERT_TRUE(WritePbm(dir.File("p.pbm"), page, error)) << error;
  FaxBitmap back;
  ASSERT_TRUE(ReadPbm(dir.File("p.pbm"), false, back, error)) << error;
  EXPECT_EQ(ComparePages({back}, {page}), "");
}

TEST(FaxPages, UnreadableTiffGivesAnError) {
  TempDir dir;
  std::vector<FaxBitmap> pages;
  std::string error;
  // The file is never created, so reading must return false and say why.
  EXPECT_FALSE(ReadTiffPages(dir.File("missing.tif"), pages, error));
  EXPECT_FALSE(error.empty());
}

TEST(FaxPages, CompareNamesTheFirstDifference) {
  const FaxBitmap a = MakeTestPage(1, 100, false);
  FaxBitmap onePixel = a;
  onePixel.Row(40)[50] ^= 0x08;  // column 50 * 8 + 4
  FaxBitmap fine = a;
  fine.fine = true;
  struct Case {
    std::vector<FaxBitmap> got;
    std::string expected;
  };
  // Each expected text only has to be a prefix of the result, so the last case merely checks that
  // a different test page is reported against page 1.
  const Case cases[] = {
      {{a}, ""},
      {{a, a}, "2 pages, expected 1"},
      {{MakeTestPage(1, 101, false)}, "page 1: 1728x101 standard, expected 1728x100 standard"},
      {{fine}, "page 1: 1728x100 fine, expected 1728x100 standard"},
      {{onePixel}, "page 1: 1 pixels differ, the first at row 40 column 404"},
      {{MakeTestPage(2, 100, false)}, "page 1: "},
  };
  for (const Case& c : cases) {
    const std::string result = ComparePages(c.got, {a});
    // An empty expectation compares the whole result, so only an exact empty string passes;
    // otherwise just the first expected.size() characters are compared.
    EXPECT_EQ(result.substr(0, c.expected.empty() ? std::string::npos : c.expected.size()),
              c.expected);
  }
}

TEST(FaxPages, TestPagesDifferByNumberAndTopRowsShiftThePage) {
  EXPECT_NE(ComparePages({MakeTestPage(1, 200, false)}, {MakeTestPage(2, 200, false)}), "");
  EXPECT_EQ(ComparePages({MakeTestPage(1, 200, false)}, {MakeTestPage(1, 200, false)}), "");
  const FaxBitmap page = MakeTestPage(1, 50, true);
  const FaxBitmap shifted = WithTopRows(page, 20);
  ASSERT_EQ(shifted.height, 70);
  // A shift of exactly 20 rows: row 19 is all white and row 20 equals the original row 0 in every
  // column.
  for (int x = 0; x < kFaxWidth; ++x) {
    ASSERT_FALSE(shifted.Black(x, 19));
    ASSERT_EQ(shifted.Black(x, 20), page.Black(x, 0));
  }
}

TEST(FaxlineResult, KeyValuesWithQuotedText) {
  // The remote_id value shows the escape rule: a backslash keeps the next character, so an escaped
  // quote stays inside the value instead of ending it.
  const auto pairs = ParseResultLine(
      R"(code=0 status="OK" pages=2 remote_id="+1 555 \"0199\"" line_time=52.3 end="done")");
  EXPECT_EQ(pairs.at("code"), "0");
  EXPECT_EQ(pairs.at("status"), "OK");
  EXPECT_EQ(pairs.at("pages"), "2");
  EXPECT_EQ(pairs.at("remote_id"), "+1 555 \"0199\"");
  EXPECT_EQ(pairs.at("line_time"), "52.3");
  EXPECT_EQ(pairs.at("end"), "done");
}

}  // namespace
}  // namespace orv::peer
