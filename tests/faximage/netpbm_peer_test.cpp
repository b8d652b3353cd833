// Pages exchanged with netpbm's T.4 coder and decoder: pages coded here and
// written out by "orvfax raw" decode in g3topbm to the same bitmap, and pages
// coded by pbmtog3 and stored by "orvfax import-g3" decode here to the same
// bitmap. netpbm packs bits most significant first by default; the fax line
// and OFA files pack them least significant first, hence -reversebits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <filesystem>
#include <random>

#include "fax_test_util.h"
#include "faximage/ofa_file.h"
#include "faximage/pbm_file.h"
#include "faximage/t4_repacker.h"

namespace orv::test {
namespace {

// Both netpbm tools must be on the PATH, or every test in the fixture is skipped.
bool HaveNetpbm() { return std::system("command -v pbmtog3 >/dev/null 2>&1 && command -v g3topbm >/dev/null 2>&1") == 0; }

// Unlike a silenced shell call, this keeps the commands' stderr visible in the test log.
int Shell(const std::string& command) { return std::system(command.c_str()); }

const std::string kOrvfax = ORVFAX_PATH;

struct TPeerPage {
  std::string name;
  TRasterBitmap bitmap;
};

// byteAt supplies each packed byte of a row, for width / 8 bytes per row.
TRasterBitmap Synthetic(int width, int height, const std::function<uint8_t(int x, int y)>& byteAt) {
  TRasterBitmap b;
  b.Resize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 8; ++x) b.Row(y)[static_cast<size_t>(x)] = byteAt(x, y);
  return b;
}

std::vector<TPeerPage> PeerPages() {
  std::vector<TPeerPage> pages;
  const std::string dir = std::string(ORV_TEST_DATA_DIR) + "/pages/";
  // This loads every .pbm file in the data folder. Their order follows the directory listing, but
  // each name stays paired with its bitmap.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pbm") continue;
    TPeerPage page{entry.path().stem().string(), {}};
    EXPECT_EQ(ReadPbmFile(entry.path().string(), page.bitmap), 0) << page.name;
    pages.push_back(std::move(page));
  }
  // The fixed seed makes wide_drawing identical on every call to PeerPages, so every test sees the
  // same page.
  std::mt19937 rng(77);
  pages.push_back({"all_black", Synthetic(1728, 40, [](int, int) { return 0xFF; })});
  pages.push_back({"alternating", Synthetic(1728, 40, [](int, int y) { return y % 2 ? 0x55 : 0xAA; })});
  pages.push_back({"wide_drawing", Synthetic(2048, 120, [&](int x, int y) {
                     // Grid lines are every 30th row and every 32nd byte column, all solid black.
                     if (y % 30 == 0 || x % 32 == 0) return uint8_t{0xFF};  // grid lines
                     // There is one diagonal byte per row, where x equals 3y mod 256. Elsewhere,
                     // about one byte in 50 gets a random value, taken from the low 8 bits of a
                     // second draw.
                     return static_cast<uint8_t>(x == (y * 3) % 256 ? 0x3C : (rng() % 50 == 0 ? rng() : 0));
                   })});
  pages.push_back({"wide_all_black", Synthetic(2048, 10, [](int, int) { return 0xFF; })});
  return pages;
}

class NetpbmPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveNetpbm()) GTEST_SKIP() << "netpbm (pbmtog3, g3topbm) is not installed";
  }
};

TEST_F(NetpbmPeer, OurPagesDecodeIdenticallyInG3topbm) {
  for (const TPeerPage& page : PeerPages()) {
    const std::string ofa = TempPath(page.name + ".ofa"), g3 = TempPath(page.name + ".g3"),
                      pbm = TempPath(page.name + ".out.pbm");
    {
      TOfaWriter writer;
      ASSERT_EQ(writer.Create(ofa), 0);
      // Only the line records flag is set, plus wide for 2048-pixel pages, so the page is standard
      // resolution.
      ASSERT_EQ(writer.StartPage(static_cast<uint16_t>(pfLineRecords | (page.bitmap.width == 2048 ? pfWide : 0))), 0);
      uint8_t coded[kMaxCodedLineBytes];
      TCodeLineOptions options;
      options.width = page.bitmap.width;
      for (int y = 0; y < page.bitmap.height; ++y)
        ASSERT_EQ(writer.WriteLineRecord({coded, CodeRasterLine(page.bitmap.Row(y), options, coded)}), 0);
      ASSERT_EQ(writer.EndPage(), 0);
      ASSERT_EQ(writer.Finish("peer"), 0);
    }
    // This writes the page's coded data out of the OFA file as a bare G3 stream.
    ASSERT_EQ(Shell(kOrvfax + " raw --page 1 " + ofa + " -o " + g3), 0) << page.name;
    // -stop_error makes g3topbm fail on a coding error instead of repairing the line, so a zero
    // exit status also means a clean decode.
    ASSERT_EQ(Shell("g3topbm -reversebits -stop_error " + g3 + " > " + pbm), 0) << page.name;
    TRasterBitmap decoded;
    ASSERT_EQ(ReadPbmFile(pbm, decoded), 0) << page.name;
    EXPECT_EQ(decoded.width, page.bitmap.width) << page.name;
    EXPECT_EQ(decoded.height, page.bitmap.height) << page.name;
    EXPECT_TRUE(decoded == page.bitmap) << page.name;
  }
}

// The stream the fax sender puts on the line: stored lines re-packed without
// their fill, with and without a minimum scan-line length.
TEST_F(NetpbmPeer, RepackedPagesDecodeIdenticallyInG3topbm) {
  for (const TPeerPage& page : PeerPages()) {
    // The minimum length here is 0 bits, then 20 × 14400 / 1000 = 288 bits.
    for (int minimumBits : {0, 20 * 14400 / 1000}) {
      const std::string name = page.name + "." + std::to_string(minimumBits);
      const std::string g3 = TempPath(name + ".packed.g3"), pbm = TempPath(name + ".packed.pbm");
      TCodeLineOptions options;
      options.width = page.bitmap.width;
      TT4LineRepacker repacker(minimumBits);
      std::string packed;
      uint8_t coded[kMaxCodedLineBytes];
      for (int y = 0; y < page.bitmap.height; ++y)
        repacker.Put({coded, CodeRasterLine(page.bitmap.Row(y), options, coded)}, packed);
      // The end-of-page sequence also passes through the repacker. Finish then writes out whatever
      // the repacker still holds.
      repacker.Put(kT4EndOfPage, packed);
      repacker.Finish(packed);
      {
        std::FILE* f = std::fopen(g3.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(packed.data(), 1, packed.size(), f);
        std::fclose(f);
      }
      ASSERT_EQ(Shell("g3topbm -reversebits -stop_error " + g3 + " > " + pbm), 0) << name;
      TRasterBitmap decoded;
      ASSERT_EQ(ReadPbmFile(pbm, decoded), 0) << name;
      EXPECT_EQ(decoded.height, page.bitmap.height) << name;
      EXPECT_TRUE(decoded == page.bitmap) << name;
    }
  }
}

TEST_F(NetpbmPeer, Pbmtog3PagesDecodeIdenticallyHere) {
  for (const TPeerPage& page : PeerPages()) {
    const std::string in = TempPath(page.name + ".in.pbm"), g3 = TempPath(page.name + ".peer.g3"),
                      ofa = TempPath(page.name + ".peer.ofa");
    ASSERT_EQ(WritePbmFile(in, page.bitmap), 0);
    const bool wide = page.bitmap.width == 2048;
    // -nofixedwidth keeps pbmtog3 from forcing 2048-pixel pages to the standard 1728-pixel width.
    ASSERT_EQ(Shell(std::string("pbmtog3 -reversebits ") + (wide ? "-nofixedwidth " : "") + in + " > " + g3), 0);
    ASSERT_EQ(Shell(kOrvfax + " import-g3 " + g3 + (wide ? " --wide" : "") + " -o " + ofa), 0) << page.name;
    TOfaReader reader;
    ASSERT_EQ(reader.Open(ofa), 0);
    TCollectSink sink;
    TOfaPageInfo info;
    ASSERT_EQ(reader.DecodePage(1, sink, &info), 0) << page.name;
    // Imported pages carry neither the fine flag nor the line records flag, only the wide flag
    // when it applies.
    EXPECT_EQ(info.header.flags, wide ? pfWide : 0) << page.name;
    EXPECT_EQ(info.stats.codingErrors, 0) << page.name;
    EXPECT_EQ(info.stats.badLines, 0) << page.name;
    const TRasterBitmap decoded = BitmapFromRows(page.bitmap.width, sink.rows);
    EXPECT_EQ(decoded.height, page.bitmap.height) << page.name;
    EXPECT_TRUE(decoded == page.bitmap) << page.name;
  }
}

// The exit status comes from pclose. If popen fails, *status keeps the caller's value, which is -1
// here.
std::string Capture(const std::string& command, int* status) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = ::pclose(p);
  }
  return out;
}

TEST(OrvfaxInfo, DescribesTheFileAndEachPage) {
  const std::string ofa = TempPath("info.ofa");
  TOfaWriter writer;
  ASSERT_EQ(writer.Create(ofa), 0);
  ASSERT_EQ(writer.StartPage(pfLineRecords), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(writer.WriteLineRecord(kT4WhiteLine1728), 0);
  ASSERT_EQ(writer.EndPage(), 0);
  // This page is stored as raw data, not line records, with the fine and wide flags set.
  ASSERT_EQ(writer.StartPage(pfFine | pfWide), 0);  // raw data with a coding error
  TBitStream raw;
  // The bits after the second EOL form no valid code. info should count this as one coding error.
  // The three EOLs at the end close the page.
  raw.Eol().White(2048).Eol().Add("000000001 1").White(2000).Black(48).Eol().Eol().Eol();
  ASSERT_EQ(writer.WriteData(raw.bytes()), 0);
  ASSERT_EQ(writer.EndPage(), 0);
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 6;
  // With tm_isdst at -1, mktime works out daylight saving for itself, so the printed local time
  // matches the fields set above.
  t.tm_isdst = -1;
  ASSERT_EQ(writer.Finish("+1 555 0100", std::mktime(&t)), 0);

  int status = -1;
  const std::string out = Capture(kOrvfax + " info " + ofa, &status);
  EXPECT_EQ(status, 0);
  for (const char* expected : {"Signature:   OFA10\n", "Pages:       2\n", "Station id:  \"+1 555 0100\"\n",
                               "Date:        2026-01-02 03:04:06\n",
                               "Page 1: flags 4 (line records), resolution standard, width 1728, image length 38, "
                               "lines 3, coding errors 0\n",
                               "resolution fine, width 2048,", "lines 2, coding errors 1\n"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\nin:\n" << out;

  // A file that is not an OFA file: exit status 1 and the error's text.
  const std::string text = TempPath("not.ofa");
  // An empty PBM stands in for any file that is not an OFA file.
  WritePbmFile(text, TRasterBitmap{});
  const std::string err = Capture(kOrvfax + " info " + text + " 2>&1", &status);
  EXPECT_NE(status, 0);
  // The error's number must appear in the combined stdout and stderr text.
  EXPECT_NE(err.find("-8001"), std::string::npos) << err;
}

}  // namespace
}  // namespace orv::test
