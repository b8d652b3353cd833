// Fax files exported as TIFF-F and PDF, read back by programs nobody here
// wrote: libtiff's tiffinfo, tiffsplit and tiffcp, netpbm's tifftopnm and
// poppler's pdftoppm and pdfinfo. Every page must come back pixel for pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fax_test_util.h"
#include "faximage/export/fax_export.h"
#include "faximage/ofa_file.h"
#include "faximage/pbm_file.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// This is the folder of reference PBM pages shipped with the test data.
const std::string kPages = std::string(ORV_TEST_DATA_DIR) + "/pages/";

// The tool checks are chained with &&, so if any one tool is missing the result is non-zero and
// every test in the fixture is skipped.
bool HavePeers() {
  return std::system("command -v tiffinfo >/dev/null && command -v tiffsplit >/dev/null && "
                     "command -v tifftopnm >/dev/null && command -v pdftoppm >/dev/null && "
                     "command -v pdfinfo >/dev/null") == 0;
}

// stderr is discarded. The raw std::system status is returned, and callers accept only 0.
int Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

// Collects a command's whole stdout, with stderr discarded. Returns an empty string if popen
// fails.
std::string Output(const std::string& command) {
  std::string text;
  if (std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    ::pclose(p);
  }
  return text;
}

struct TPage {
  TRasterBitmap bitmap;
  bool fine = true;
  // When raw is set, WriteOfa stores the page as one coded stream ending with the end-of-page
  // sequence, as CodePageStream produces it.
  bool raw = false;  // stored as one coded stream (as received), not as line records
};

// A read failure is recorded as a test failure but does not stop the test. The returned bitmap is
// then whatever ReadPbmFile left in it.
TRasterBitmap ReadPbm(const std::string& name) {
  TRasterBitmap b;
  EXPECT_EQ(ReadPbmFile(kPages + name, b), 0) << name;
  return b;
}

// Writes the pages into an OFA file the way the converter (line records)
// or the receiver (raw data) stores them.
void WriteOfa(const std::string& path, const std::vector<TPage>& pages) {
  TOfaWriter writer;
  ASSERT_EQ(writer.Create(path), 0);
  for (const TPage& p : pages) {
    // The flag bits are: fine for 196 lpi, wide for a 2048-pixel line, and line records for every
    // page that is not raw.
    const uint16_t flags = uint16_t((p.fine ? pfFine : 0) | (p.bitmap.width == 2048 ? pfWide : 0) |
                                    (p.raw ? 0 : pfLineRecords));
    ASSERT_EQ(writer.StartPage(flags), 0);
    if (p.raw) {
      ASSERT_EQ(writer.WriteData(CodePageStream(p.bitmap)), 0);
    } else {
      uint8_t coded[kMaxCodedLineBytes];
      TCodeLineOptions options;
      options.width = p.bitmap.width;
      // Each row is coded and written as its own record. Each record comes straight from the coded
      // buffer, so a record never holds more than kMaxCodedLineBytes bytes.
      for (int y = 0; y < p.bitmap.height; ++y)
        ASSERT_EQ(writer.WriteLineRecord({coded, CodeRasterLine(p.bitmap.Row(y), options, coded)}), 0);
    }
    ASSERT_EQ(writer.EndPage(), 0);
  }
  ASSERT_EQ(writer.Finish("+1 555 0100"), 0);
}

class FaxExportPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HavePeers()) GTEST_SKIP() << "libtiff-tools, netpbm or poppler-utils missing";
    // Naming the folder after the running test keeps the tests from seeing each other's files.
    // TearDown removes it.
    dir_ = TempPath("export-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
    // There are four stored pages in mixed resolutions. Only photo_fine is stored raw, which
    // exercises the path where the exporter codes the data again.
    pages_ = {{ReadPbm("letter_fine.pbm"), true, false},
              {ReadPbm("text_std.pbm"), false, false},
              {ReadPbm("photo_fine.pbm"), true, true},
              {ReadPbm("table_fine.pbm"), true, false}};
    TRasterBitmap wide;
    wide.Resize(2048, 300);
    // 2048 pixels give 256 bytes per row. A byte becomes 0xF0 where (7x + y) mod 13 is 0.
    // Otherwise, rows 0, 50, 100 and so on are solid black, and the rest stay white.
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 256; ++x) wide.Row(y)[size_t(x)] = uint8_t((x * 7 + y) % 13 == 0 ? 0xF0 : (y % 50 == 0 ? 0xFF : 0));
    pages_.push_back({wide, true, false});
    WriteOfa(Path("fax.ofa"), pages_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
  std::vector<TPage> pages_;
};

TEST_F(FaxExportPeer, TiffFPagesReadBackPixelForPixelWithTheFaxTags) {
  ASSERT_EQ(ExportOfaFile(Path("fax.ofa"), TExportFormat::Tiff, Path("fax.tif")), 0);
  const std::string info = Output("tiffinfo " + Path("fax.tif"));
  for (size_t i = 0; i < pages_.size(); ++i) {
    std::ostringstream directory;
    directory << "=== TIFF directory " << i << " ===";
    // tiffinfo numbers directories from 0, one per page, in page order.
    const size_t at = info.find(directory.str());
    ASSERT_NE(at, std::string::npos) << info;
    // The slice runs from this header to the next one. Starting the search at at + 5 skips the
    // current header. On the last page, find gives npos and substr stops at the end of the text.
    const std::string tags = info.substr(at, info.find("=== TIFF directory", at + 5) - at);
    const TPage& p = pages_[i];
    EXPECT_NE(tags.find("Image Width: " + std::to_string(p.bitmap.width) + " Image Length: " +
                        std::to_string(p.bitmap.height)),
              std::string::npos)
        << tags;
    EXPECT_NE(tags.find(p.fine ? "Resolution: 204, 196 pixels/inch" : "Resolution: 204, 98 pixels/inch"),
              std::string::npos)
        << tags;
    EXPECT_NE(tags.find("Compression Scheme: CCITT Group 3"), std::string::npos);
    EXPECT_NE(tags.find("FillOrder: lsb-to-msb"), std::string::npos);
    EXPECT_NE(tags.find("Group 3 Options: EOL padding"), std::string::npos);
    EXPECT_NE(tags.find("Photometric Interpretation: min-is-white"), std::string::npos);
    // The page number tag holds the zero-based page index and the total page count.
    EXPECT_NE(tags.find("Page Number: " + std::to_string(i) + "-" + std::to_string(pages_.size())),
              std::string::npos)
        << tags;
    EXPECT_NE(tags.find("Software: Orvelle"), std::string::npos);
    EXPECT_NE(tags.find("DateTime: "), std::string::npos);
    // Pages of line records go out as stored; the raw page is coded again.
    EXPECT_NE(tags.find(p.raw ? "Fax Data: receiver regenerated" : "Fax Data: clean"), std::string::npos) << tags;
  }

  // tiffsplit names its outputs with suffixes aaa, aab and so on. The five entries in parts match
  // the five pages.
  ASSERT_EQ(Shell("cd " + dir_ + " && tiffsplit fax.tif part-"), 0);
  const char* parts[] = {"aaa", "aab", "aac", "aad", "aae"};
  for (size_t i = 0; i < pages_.size(); ++i) {
    const std::string part = Path(std::string("part-") + parts[i] + ".tif");
    // netpbm's reader, told to honour the fill order.
    ASSERT_EQ(Shell("tifftopnm -respectfillorder " + part + " > " + part + ".pbm"), 0);
    TRasterBitmap back;
    ASSERT_EQ(ReadPbmFile(part + ".pbm", back), 0);
    EXPECT_TRUE(back == pages_[i].bitmap) << "page " << i + 1 << " through tifftopnm";
    // libtiff's own decoder: the page rewritten uncompressed.
    ASSERT_EQ(Shell("tiffcp -c none -f msb2lsb " + part + " " + part + ".raw.tif && tifftopnm " + part +
                    ".raw.tif > " + part + ".raw.pbm"),
              0);
    ASSERT_EQ(ReadPbmFile(part + ".raw.pbm", back), 0);
    EXPECT_TRUE(back == pages_[i].bitmap) << "page " << i + 1 << " through tiffcp";
  }
}

TEST_F(FaxExportPeer, PdfPagesRenderBackPixelForPixelAtTheFaxResolution) {
  ASSERT_EQ(ExportOfaFile(Path("fax.ofa"), TExportFormat::Pdf, Path("fax.pdf")), 0);
  const std::string info = Output("pdfinfo " + Path("fax.pdf"));
  EXPECT_NE(info.find("Pages:           5"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Orvelle"), std::string::npos) << info;
  for (size_t i = 0; i < pages_.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const std::string out = Path("render-" + n);
    // Rendering in mono at 204 dpi across and at the page's own line resolution down gives one
    // pixel per fax pixel. -singlefile names the output out + ".pbm".
    ASSERT_EQ(Shell("pdftoppm -mono -rx 204 -ry " + std::string(pages_[i].fine ? "196" : "98") + " -f " + n +
                    " -l " + n + " -singlefile " + Path("fax.pdf") + " " + out),
              0);
    TRasterBitmap back;
    ASSERT_EQ(ReadPbmFile(out + ".pbm", back), 0);
    EXPECT_TRUE(back == pages_[i].bitmap) << "page " << n << ": " << back.width << " x " << back.height;
  }
  // CCITT storage keeps the file near the fax file's size, far from the 2 MB
  // the pages take as bitmaps.
  EXPECT_LT(fs::file_size(Path("fax.pdf")), fs::file_size(Path("fax.ofa")) * 11 / 10 + 4096);
}

TEST_F(FaxExportPeer, TheCommandWritesBothFormatsAndABadFileLeavesNothing) {
  const std::string orvfax = ORVFAX_PATH;
  // Without -o, the TIFF is written next to the input with a .tif extension, and its path is
  // printed on stdout.
  EXPECT_EQ(Output(orvfax + " export " + Path("fax.ofa")), Path("fax.tif") + "\n");
  EXPECT_EQ(Output(orvfax + " export " + Path("fax.ofa") + " --format pdf -o " + Path("out.pdf")),
            Path("out.pdf") + "\n");
  EXPECT_TRUE(fs::exists(Path("fax.tif")));
  EXPECT_EQ(Output("pdfinfo " + Path("out.pdf")).find("Pages:           5") != std::string::npos, true);

  // The text has no fax file signature, so both formats must refuse it.
  std::ofstream(Path("bad.ofa"), std::ios::binary) << "not a fax file at all, just text";
  for (const char* format : {"tiff", "pdf"}) {
    const std::string out = Path(std::string("bad.") + format);
    EXPECT_NE(Shell(orvfax + " export " + Path("bad.ofa") + " --format " + format + " -o " + out), 0);
    EXPECT_FALSE(fs::exists(out)) << format;
    EXPECT_FALSE(fs::exists(out + ".part")) << format;
  }
  // An unknown format name is rejected with a non-zero exit status.
  EXPECT_NE(Shell(orvfax + " export " + Path("fax.ofa") + " --format gif"), 0);
}

TEST_F(FaxExportPeer, ConvertTakesATiffFaxFileByItsContentAndExportGivesItBack) {
  // A Group 4 TIFF file with a misleading extension: the type comes from
  // its first bytes; the round trip through OFA and TIFF-F keeps the page.
  const std::string orvfax = ORVFAX_PATH;
  // pamtotiff writes a Group 4 TIFF under a .dat name, so only the file's content can show its
  // type.
  ASSERT_EQ(Shell("pamtotiff -g4 -xresolution 204 -yresolution 196 " + kPages + "letter_fine.pbm > " + Path("scan.dat")), 0);
  ASSERT_EQ(Shell(orvfax + " convert " + Path("scan.dat") + " --fine -o " + Path("scan.ofa") + " >/dev/null"), 0);
  ASSERT_EQ(Shell(orvfax + " export " + Path("scan.ofa") + " -o " + Path("scan.tif") + " >/dev/null"), 0);
  ASSERT_EQ(Shell("tifftopnm -respectfillorder " + Path("scan.tif") + " > " + Path("scan.pbm")), 0);
  TRasterBitmap back;
  ASSERT_EQ(ReadPbmFile(Path("scan.pbm"), back), 0);
  // The page that comes back through OFA and TIFF-F must match the original letter_fine page
  // exactly.
  EXPECT_TRUE(back == pages_[0].bitmap);
}

}  // namespace
}  // namespace orv::test
