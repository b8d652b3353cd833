// TIFF fax files written by libtiff's own tools (tiffcp, fax2tiff) and by
// netpbm (pamtotiff) convert to the same pages as the bitmaps they were made
// from: Group 3 1-D and 2-D, Group 4, both fill orders, several pages, both
// fax resolutions. Bad files are refused with -8002 and leave no output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../fax_test_util.h"
#include "faximage/convert/fax_converter.h"
#include "faximage/ofa_file.h"
#include "faximage/pbm_file.h"
#include "faximage/readers/tiff_fax_reader.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Page names are appended straight to this path, so the trailing slash is needed.
const std::string kPages = std::string(ORV_TEST_DATA_DIR) + "/pages/";

// The four lookups are joined with &&, so the status is 0 only when every program is on the PATH.
bool HavePeers() {
  return std::system("command -v tiffcp >/dev/null && command -v pamtotiff >/dev/null && "
                     "command -v fax2tiff >/dev/null && command -v pbmtog3 >/dev/null") == 0;
}

// Only stderr is discarded: callers redirect stdout with ">" into the file they want.
int Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

// A failed read is recorded as a test failure, and the test goes on with whatever the bitmap
// holds.
TRasterBitmap ReadPbm(const std::string& name) {
  TRasterBitmap b;
  EXPECT_EQ(ReadPbmFile(kPages + name, b), 0) << name;
  return b;
}

// Converts a TIFF file and decodes every page of the OFA file.
int ConvertTiff(const std::string& tiff, bool fine, std::vector<TRasterBitmap>& pages,
                std::vector<TOfaPageHeader>* headers = nullptr) {
  // The OFA output is written next to the TIFF file, with ".ofa" appended to its name.
  TFxFaxConverter cv;
  cv.SetInputDocumentType(idTiff);
  cv.SetDocumentFile(tiff);
  cv.SetOutFileName(tiff + ".ofa");
  cv.SetResolution(fine ? frHigh : frNormal);
  // A negative code is returned unchanged, so tests can compare it with error codes such as
  // ecBadGraphicsFormat.
  if (int rc = cv.Convert(); rc < 0) return rc;
  TOfaReader reader;
  if (int rc = reader.Open(tiff + ".ofa"); rc < 0) return rc;
  pages.clear();
  // OFA pages are numbered from 1 through pageCount.
  for (int n = 1; n <= reader.Header().pageCount; ++n) {
    TCollectSink sink;
    TOfaPageInfo info;
    if (int rc = reader.DecodePage(n, sink, &info); rc < 0) return rc;
    // The width is the byte length of the first row times 8, so 216-byte rows give 1728 pixels. A
    // page with no rows falls back to 1728.
    pages.push_back(BitmapFromRows(static_cast<int>(sink.rows.empty() ? 1728 : sink.rows[0].size() * 8), sink.rows));
    if (headers) headers->push_back(info.header);
  }
  return 0;
}

// Each test works in a folder named after itself, so the files of different tests cannot collide.
// TearDown deletes the folder.
class TiffFaxImport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HavePeers()) GTEST_SKIP() << "libtiff-tools or netpbm missing";
    dir_ = TempPath("tiff-import-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // dir_ stays empty when SetUp skipped the test before setting it, and then nothing is removed.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// One fine Group 3 TIFF per page is re-encoded by tiffcp in six ways. Every variant must decode to
// exactly the original bitmap.
TEST_F(TiffFaxImport, Group3TwoDimensionalAndGroup4InBothFillOrdersGiveTheOriginalPages) {
  for (const char* name : {"letter_fine", "table_fine", "photo_fine"}) {
    const TRasterBitmap original = ReadPbm(std::string(name) + ".pbm");
    const std::string g3 = Path(std::string(name) + "-g3.tif");
    ASSERT_EQ(Shell("pamtotiff -g3 -xresolution 204 -yresolution 196 " + kPages + name + ".pbm > " + g3), 0);
    // "-f lsb2msb" reverses the bit fill order, and ":fill" pads the coded rows to byte
    // boundaries.
    const std::pair<const char*, const char*> variants[] = {
        {"g3-1d", "-c g3:1d"},          {"g3-2d", "-c g3:2d"},
        {"g3-2d-lsb", "-f lsb2msb -c g3:2d"}, {"g4", "-c g4"},
        {"g4-lsb", "-f lsb2msb -c g4"},  {"g3-fill", "-c g3:1d:fill"}};
    for (const auto& [label, options] : variants) {
      const std::string out = Path(std::string(name) + "-" + label + ".tif");
      ASSERT_EQ(Shell(std::string("tiffcp ") + options + " " + g3 + " " + out), 0) << label;
      std::vector<TRasterBitmap> pages;
      ASSERT_EQ(ConvertTiff(out, true, pages), 0) << name << " " << label;
      ASSERT_EQ(pages.size(), 1u);
      EXPECT_TRUE(pages[0] == original) << name << " " << label << ": the page differs";
    }
  }
}

// pbmtog3 writes raw Group 3 data with no TIFF wrapper. fax2tiff wraps that same data three ways,
// and each result is compared with the original.
TEST_F(TiffFaxImport, Fax2tiffFilesOfRawGroup3DataGiveTheOriginalPage) {
  const TRasterBitmap original = ReadPbm("text_fine.pbm");
  const std::string g3 = Path("text.g3"), tiff2d = Path("text-fax2tiff-2d.tif"),
                    tiff1d = Path("text-fax2tiff-1d.tif"), tiffG4 = Path("text-fax2tiff-g4.tif");
  ASSERT_EQ(Shell("pbmtog3 " + kPages + "text_fine.pbm > " + g3), 0);
  ASSERT_EQ(Shell("fax2tiff -M -o " + tiff2d + " " + g3), 0);  // 2-D output by default
  ASSERT_EQ(Shell("fax2tiff -M -5 -m -o " + tiff1d + " " + g3), 0);
  ASSERT_EQ(Shell("fax2tiff -M -8 -o " + tiffG4 + " " + g3), 0);
  for (const std::string& file : {tiff2d, tiff1d, tiffG4}) {
    std::vector<TRasterBitmap> pages;
    ASSERT_EQ(ConvertTiff(file, true, pages), 0) << file;
    ASSERT_EQ(pages.size(), 1u);
    // fax2tiff counts the EOLs of pbmtog3's end-of-page sequence as white
    // rows (tifftopnm shows them too): the page is the original and then
    // those few white rows.
    ASSERT_GE(pages[0].height, original.height) << file;
    // At most 6 extra rows are accepted.
    ASSERT_LE(pages[0].height, original.height + 6) << file;
    // Rows within the original height must match it byte for byte, and rows after it must be all
    // zero bytes, that is white.
    for (int y = 0; y < pages[0].height; ++y) {
      const auto row = pages[0].Row(y);
      if (y < original.height)
        ASSERT_TRUE(std::equal(row.begin(), row.end(), original.Row(y).begin())) << file << " row " << y;
      else
        ASSERT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; })) << file << " row " << y;
    }
  }
}

// Three single-page Group 4 files are joined into one Group 3 2-D file. The pages must come out in
// the order of names, each flagged fine.
TEST_F(TiffFaxImport, EveryPageOfAMultiPageFileBecomesAPageInOrder) {
  const char* names[] = {"letter_fine", "table_fine", "text_fine"};
  std::string list;
  for (const char* name : names) {
    const std::string one = Path(std::string(name) + ".tif");
    ASSERT_EQ(Shell("pamtotiff -g4 -xresolution 204 -yresolution 196 " + kPages + name + ".pbm > " + one), 0);
    // The trailing space also separates the last input from the output name that follows it in the
    // tiffcp command.
    list += one + " ";
  }
  const std::string joined = Path("three.tif");
  ASSERT_EQ(Shell("tiffcp -c g3:2d " + list + joined), 0);
  std::vector<TRasterBitmap> pages;
  std::vector<TOfaPageHeader> headers;
  ASSERT_EQ(ConvertTiff(joined, true, pages, &headers), 0);
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(pages[i] == ReadPbm(std::string(names[i]) + ".pbm")) << "page " << i + 1;
    EXPECT_TRUE(headers[i].Fine());
  }
}

// A standard page made at 98 dpi converts line for line to standard. Converted to fine, each of
// its rows appears twice.
TEST_F(TiffFaxImport, StandardResolutionPagesAreDoubledForFineAndFinePagesJoinedForStandard) {
  const TRasterBitmap standard = ReadPbm("text_std.pbm");
  const std::string stdTiff = Path("std.tif");
  ASSERT_EQ(Shell("pamtotiff -g3 -xresolution 204 -yresolution 98 " + kPages + "text_std.pbm > " + stdTiff), 0);
  std::vector<TRasterBitmap> pages;
  ASSERT_EQ(ConvertTiff(stdTiff, false, pages), 0);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0] == standard) << "standard into standard is line for line";
  ASSERT_EQ(ConvertTiff(stdTiff, true, pages), 0);
  // For example, 100 standard rows become 200 fine rows.
  ASSERT_EQ(pages[0].height, 2 * standard.height);
  for (int y = 0; y < standard.height; ++y) {
    ASSERT_TRUE(std::equal(standard.Row(y).begin(), standard.Row(y).end(), pages[0].Row(2 * y).begin())) << y;
    ASSERT_TRUE(std::equal(standard.Row(y).begin(), standard.Row(y).end(), pages[0].Row(2 * y + 1).begin())) << y;
  }

  // A fine page into a standard fax: each pair of rows is one row holding
  // the black of both, so one-row lines survive.
  const TRasterBitmap fine = ReadPbm("table_fine.pbm");
  const std::string fineTiff = Path("fine.tif");
  ASSERT_EQ(Shell("pamtotiff -g4 -xresolution 204 -yresolution 196 " + kPages + "table_fine.pbm > " + fineTiff), 0);
  ASSERT_EQ(ConvertTiff(fineTiff, false, pages), 0);
  // Rounding up keeps an odd last row: 1001 fine rows give 501 standard rows.
  ASSERT_EQ(pages[0].height, (fine.height + 1) / 2);
  for (int y = 0; y < pages[0].height; ++y)
    for (size_t i = 0; i < fine.Stride(); ++i) {
      // OR keeps the black of both rows. A missing second row counts as white.
      const uint8_t want = uint8_t(fine.Row(2 * y)[i] | (2 * y + 1 < fine.height ? fine.Row(2 * y + 1)[i] : 0));
      ASSERT_EQ(pages[0].Row(y)[i], want) << "row " << y << " byte " << i;
    }
}

TEST_F(TiffFaxImport, AWidePageIsScaledDownToTheFaxWidth) {
  // 2048 pixels with a black bar at the right edge: the bar must stay on the page.
  TRasterBitmap wide;
  wide.Resize(2048, 64);
  // Byte 255 holds pixels 2040 to 2047, so the black bar is the last 8 pixels.
  for (int y = 0; y < 64; ++y) wide.Row(y)[255] = 0xFF;
  const std::string pbm = Path("wide.pbm"), tiff = Path("wide.tif");
  ASSERT_EQ(WritePbmFile(pbm, wide), 0);
  ASSERT_EQ(Shell("pamtotiff -g4 -xresolution 204 -yresolution 196 " + pbm + " > " + tiff), 0);
  std::vector<TRasterBitmap> pages;
  ASSERT_EQ(ConvertTiff(tiff, true, pages), 0);
  // The page is fitted to 1728 pixels wide while its height stays at 64.
  ASSERT_EQ(pages[0].width, 1728);
  ASSERT_EQ(pages[0].height, 64);
  // 8 of 2048 pixels are 6.75 of 1728: the last 6 or 7 pixels are black, the rest white.
  for (int y = 0; y < 64; ++y) {
    // Byte 215 holds pixels 1720 to 1727, and mask 0x3F covers the last six of them. Byte 214 must
    // be all white.
    EXPECT_EQ(pages[0].Row(y)[215] & 0x3F, 0x3F) << y;
    EXPECT_EQ(pages[0].Row(y)[214], 0) << y;
  }
}

TEST_F(TiffFaxImport, UnknownCompressionAndDamagedDataAreRefusedWithoutOutput) {
  const std::string g4 = Path("g4.tif");
  ASSERT_EQ(Shell("pamtotiff -g4 -xresolution 204 -yresolution 196 " + kPages + "letter_fine.pbm > " + g4), 0);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(ReadWholeFile(g4, bytes), 0);

  // The compression tag rewritten to a number no codec has (tiffcp writes
  // the directory after the data; find the tag by its entry).
  std::vector<uint8_t> unknown = bytes;
  bool patched = false;
  // A TIFF directory entry is 12 bytes: tag, type, count, value. The scan steps by 2, stays wholly
  // inside the buffer and stops at the first match.
  for (size_t i = 0; i + 12 <= unknown.size() && !patched; i += 2)
    if (unknown[i] == 0x03 && unknown[i + 1] == 0x01 && unknown[i + 2] == 3 && unknown[i + 3] == 0 &&
        unknown[i + 8] == 4 && unknown[i + 9] == 0) {
      // The new value is stored low byte first, as the little-endian file needs: 0x3039.
      unknown[i + 8] = 0x39;  // 12345 - no such compression
      unknown[i + 9] = 0x30;
      patched = true;
    }
  // If no entry matched, the test stops here and does not report the refusals as passing.
  ASSERT_TRUE(patched);
  // The coded data cut in half.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
  // Only a little-endian TIFF signature comes before the zeros, so the offset of the first
  // directory is zero.
  std::vector<uint8_t> garbage(bytes.size(), 0);
  garbage[0] = 'I';
  garbage[1] = 'I';
  garbage[2] = 42;

  int index = 0;
  // Each bad buffer is checked twice: in memory through DecodeTiffPages, which must leave its
  // output empty, and from disk through the converter, which must leave no .ofa file.
  for (const auto* file : {&unknown, &cut, &garbage}) {
    const std::string path = Path("bad" + std::to_string(index++) + ".tif");
    // The buffer is written to a file because the converter reads its input from disk.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file->data()),
                                                static_cast<std::streamsize>(file->size()));
    std::vector<TTiffPage> decoded;
    EXPECT_EQ(DecodeTiffPages(*file, decoded), ecBadGraphicsFormat) << path;
    EXPECT_TRUE(decoded.empty());
    std::vector<TRasterBitmap> pages;
    EXPECT_EQ(ConvertTiff(path, true, pages), ecBadGraphicsFormat) << path;
    EXPECT_FALSE(fs::exists(path + ".ofa")) << path;
  }
}

}  // namespace
}  // namespace orv::test
