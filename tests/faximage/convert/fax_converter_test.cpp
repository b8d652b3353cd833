/*
 * Runs the fax converter end to end and checks what it writes. Each test sets an input type,
 * options, resolution and document file on a TFxFaxConverter and calls Convert. It then reads the
 * OFA output back page by page through TOfaReader into row collectors. Input files are made by
 * command-line image tools run inside a temporary directory for each process, so those tools must
 * be installed. The tests also check error codes and exceptions for refused input, that aborted or
 * quit conversions leave no output, the rules for input and output names, and the mode where lines
 * go to a callback instead of a file.
 */
#include "faximage/convert/fax_converter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "faximage/ofa_file.h"
#include "faximage/pbm_file.h"
#include "base/fx_exception.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Collects the decoded rows of a page.
struct Rows : TRowSink {
  std::vector<std::vector<uint8_t>> rows;
  // Copies each row into its own vector, so the collected rows do not depend on the span's storage
  // after the call.
  bool PutRow(std::span<const uint8_t> row) override {
    rows.emplace_back(row.begin(), row.end());
    return true;
  }
};

class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the directory after the process id keeps parallel test processes apart; TearDown
    // removes it with everything inside.
    dir_ = fs::temp_directory_path() / ("orv-convert-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& n) const { return (dir_ / n).string(); }
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  void Run(const std::string& command) const {
    // The command runs from the test directory so its relative file names resolve there; stderr is
    // dropped, and a nonzero exit status fails the test and names the command.
    const std::string full = "cd " + dir_.string() + " && " + command + " 2>/dev/null";
    ASSERT_EQ(std::system(full.c_str()), 0) << command;
  }
  // Decodes every page of an OFA file.
  static std::vector<Rows> Pages(const std::string& ofa, std::vector<TOfaPageHeader>* headers = nullptr) {
    TOfaReader reader;
    EXPECT_EQ(reader.Open(ofa), 0);
    // The OFA header's page count sizes the result, and DecodePage numbers pages from 1, hence i +
    // 1. When headers is given, each page's header is appended in page order.
    std::vector<Rows> pages(reader.Header().pageCount);
    for (size_t i = 0; i < pages.size(); ++i) {
      TOfaPageInfo info;
      EXPECT_EQ(reader.DecodePage(int(i) + 1, pages[i], &info), 0);
      if (headers) headers->push_back(info.header);
    }
    return pages;
  }
  fs::path dir_;
};

TEST_F(ConverterTest, TextPages) {
  struct Case {
    const char* what;
    std::string text;
    TFaxResolution resolution;
    std::vector<size_t> rowsPerPage;
  };
  std::string lines61;
  for (int i = 0; i < 61; ++i) lines61 += "line " + std::to_string(i) + "\n";
  // At normal resolution 60 text lines of 16 raster lines fill a page (960), and the 61st line
  // makes a second page of 16. Fine resolution doubles both. An empty file still gives one page of
  // one row.
  const Case cases[] = {
      {"61 lines", lines61, frNormal, {960, 16}},
      {"61 lines at fine resolution", lines61, frHigh, {1920, 32}},
      {"empty file", "", frNormal, {1}},
  };
  for (const auto& c : cases) {
    Write("doc.txt", c.text);
    TFxFaxConverter cv;
    cv.SetInputDocumentType(idText);
    cv.SetResolution(c.resolution);
    cv.SetDocumentFile(Path("doc.txt"));
    ASSERT_EQ(cv.Convert(), 0) << c.what;
    std::vector<TOfaPageHeader> headers;
    const auto pages = Pages(Path("doc.OFA"), &headers);
    std::vector<size_t> rows;
    for (const auto& p : pages) rows.push_back(p.rows.size());
    EXPECT_EQ(rows, c.rowsPerPage) << c.what;
    // Each page header's fine flag must match whether frHigh was set.
    for (const auto& h : headers) EXPECT_EQ(h.Fine(), c.resolution == frHigh) << c.what;
  }
}

TEST_F(ConverterTest, BitmapAtFineIsMarginImageAndWhiteRest) {
  // A 1664-pixel-wide BMP at fine resolution with only coYield: 50 white
  // pixels, the 1664 image pixels, 14 white pixels; nothing centred or doubled.
  TRasterBitmap picture;
  picture.Resize(1664, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 1664; x += (y + 2)) picture.Row(y)[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  ASSERT_EQ(WritePbmFile(Path("pic.pbm"), picture), 0);
  Run("ppmtobmp -bpp 1 pic.pbm > pic.bmp");
  TFxFaxConverter cv;
  cv.SetInputDocumentType(idBmp);
  cv.SetOptions(coYield);
  cv.SetResolution(frHigh);
  cv.SetDocumentFile(Path("pic.bmp"));
  ASSERT_EQ(cv.Convert(), 0);
  const auto pages = Pages(Path("pic.OFA"));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].rows.size(), 8u);
  for (int y = 0; y < 8; ++y) {
    const auto& row = pages[0].rows[size_t(y)];
    ASSERT_EQ(row.size(), 216u);
    for (int x = 0; x < 1728; ++x) {
      // Pixel x is black only inside the 1664-pixel window that starts at 50, where it copies
      // picture pixel x - 50; 50 + 1664 + 14 = 1728 pixels, or 216 bytes.
      const bool want = x >= 50 && x < 50 + 1664 && PixelAt(picture.Row(y), x - 50);
      ASSERT_EQ(PixelAt(row, x), want) << "row " << y << " pixel " << x;
    }
  }
}

TEST_F(ConverterTest, EveryProducerOfOnePictureGivesTheSamePage) {
  TRasterBitmap picture;
  picture.Resize(600, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 600; ++x)
      if ((x / 7 + y / 3) % 4 == 0 || x == y * 15) picture.Row(y)[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  ASSERT_EQ(WritePbmFile(Path("p.pbm"), picture), 0);
  // All seven files come from the same PBM through different tools. They cover 1-, 8- and 24-bit
  // BMP, PCX, and TIFF in both byte orders, uncompressed, run-length and min-is-white.
  Run("ppmtobmp -bpp 1 p.pbm > a.bmp && ppmtobmp -bpp 8 p.pbm > b.bmp && "
      "convert p.pbm -type truecolor BMP3:c.bmp && ppmtopcx p.pbm > d.pcx && "
      "convert p.pbm -compress None -endian LSB e.tif && convert p.pbm -compress RLE -endian MSB f.tif && "
      "pamtotiff -packbits -miniswhite p.pbm > g.tif");
  const std::pair<const char*, TFaxInputDocumentType> inputs[] = {
      {"a.bmp", idBmp}, {"b.bmp", idBmp}, {"c.bmp", idBmp}, {"d.pcx", idPcx},
      {"e.tif", idTiff}, {"f.tif", idTiff}, {"g.tif", idTiff}};
  std::vector<std::vector<uint8_t>> reference;
  for (const auto& [name, type] : inputs) {
    TFxFaxConverter cv;  // default options: double width and centring apply
    cv.SetInputDocumentType(type);
    cv.SetDocumentFile(Path(name));
    ASSERT_EQ(cv.Convert(), 0) << name;
    const auto pages = Pages(cv.ResolvedOutFileName());
    ASSERT_EQ(pages.size(), 1u) << name;
    ASSERT_EQ(pages[0].rows.size(), 40u) << name;
    // The first input's rows become the reference and are checked once against the picture; every
    // later input must give identical rows.
    if (reference.empty()) {
      reference = pages[0].rows;
      // Doubled: 1200 pixels. The line is moved right by (1728 - 1200) / 32
      // = 16 bytes before its pixels are doubled, so pixel x of the picture
      // lands at 50 + 2 * (128 + x).
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 600; ++x)
          ASSERT_EQ(PixelAt(reference[size_t(y)], 50 + 256 + 2 * x), PixelAt(picture.Row(y), x));
    }
    EXPECT_EQ(pages[0].rows, reference) << name;
  }
}

TEST_F(ConverterTest, RefusalsAndAbort) {
  TFxFaxConverter cv;
  // Convert reports failures as codes and ConvertDocument as exceptions. An unset input type gives
  // ecBadArgument, and idBitmap here throws EBadArgument.
  EXPECT_EQ(cv.Convert(), ecBadArgument);  // idNone
  cv.SetInputDocumentType(idBitmap);
  EXPECT_THROW(cv.ConvertDocument(), EBadArgument);

  TRasterBitmap tiny;
  tiny.Resize(16, 4);
  ASSERT_EQ(WritePbmFile(Path("t.pbm"), tiny), 0);
  Run("convert t.pbm -depth 8 -type grayscale -compress None gray.tif && convert t.pbm -compress LZW lzw.tif");
  // Grey and LZW files go through libtiff (tiff_fax_reader.h) and convert;
  // a file that is no image at all is still refused.
  for (const char* name : {"gray.tif", "lzw.tif"}) {
    TFxFaxConverter tiff;
    tiff.SetInputDocumentType(idTiff);
    tiff.SetDocumentFile(Path(name));
    EXPECT_EQ(tiff.Convert(), 0) << name;
    EXPECT_TRUE(fs::exists(tiff.ResolvedOutFileName())) << name;
  }
  Write("not-an-image.tif", "II*\0 this is text, not a TIFF file");
  TFxFaxConverter notImage;
  notImage.SetInputDocumentType(idTiff);
  notImage.SetDocumentFile(Path("not-an-image.tif"));
  // The refusal appears both as the ecBadGraphicsFormat code and as the EBadGraphicsFormat
  // exception, and neither call leaves an output file.
  EXPECT_EQ(notImage.Convert(), ecBadGraphicsFormat);
  EXPECT_THROW(notImage.ConvertDocument(), EBadGraphicsFormat);
  EXPECT_FALSE(fs::exists(notImage.ResolvedOutFileName())) << "no output left";

  Write("doc.txt", "one\ntwo\n");
  TFxFaxConverter text;
  text.SetInputDocumentType(idText);
  text.SetDocumentFile(Path("doc.txt"));
  int calls = 0;
  // The first call comes with Starting set and is let through. Setting abort on the next call
  // stops the conversion with ecConvertAbort, and no OFA file remains.
  text.OnStatus = [&calls](TFxFaxConverter&, const TConvertStatus& s, bool& abort) {
    ++calls;
    abort = !s.Starting;  // abort on the first line
  };
  EXPECT_EQ(text.Convert(), ecConvertAbort);
  EXPECT_FALSE(fs::exists(Path("doc.OFA")));
  EXPECT_GE(calls, 3);  // starting, the first line, ending

  text.OnStatus = nullptr;
  // Setting coYieldOften also sets coYield, as Options shows. A Yield callback that returns false
  // counts as a quit, giving ecGotQuitMsg and again no output file.
  text.SetOptions(coYieldOften);
  EXPECT_EQ(text.Options(), unsigned(coYieldOften | coYield));
  text.Yield = [] { return false; };  // a quit request
  EXPECT_EQ(text.Convert(), ecGotQuitMsg);
  EXPECT_FALSE(fs::exists(Path("doc.OFA")));
}

TEST(ConverterNames, OutputAndInputNameRules) {
  TFxFaxConverter cv;
  cv.SetInputDocumentType(idText);
  // With no output name set, the document path with its extension replaced by .OFA is used. A
  // given name without an extension gets .OFA added, and an empty name goes back to the default.
  cv.SetDocumentFile("/tmp/letter.txt");
  EXPECT_EQ(cv.OutFileName(), "/tmp/letter.OFA");
  cv.SetOutFileName("/tmp/out");
  EXPECT_EQ(cv.ResolvedOutFileName(), "/tmp/out.OFA");
  cv.SetOutFileName("");
  EXPECT_EQ(cv.ResolvedOutFileName(), "/tmp/letter.OFA");
  // For text input, a document with no extension is looked up with .TXT added; the dot in a
  // directory name is not taken for an extension.
  cv.SetDocumentFile("/tmp/dir.v2/readme");
  EXPECT_EQ(cv.ResolvedDocumentFile(), "/tmp/dir.v2/readme.TXT");
  EXPECT_EQ(cv.OutFileName(), "/tmp/dir.v2/readme.OFA");
  // Station ids longer than 20 characters are cut to 20.
  cv.SetStationId("123456789012345678901234");
  EXPECT_EQ(cv.StationId().size(), 20u);
}

TEST_F(ConverterTest, UserLinesAndOutputLineMode) {
  TFxFaxConverter cv;
  cv.SetInputDocumentType(idUser);
  cv.SetDocumentFile(Path("user"));
  int served = 0;
  // Every call fills 10 bytes of 0xFF. Calls 4 and 6 set eop, which ends two pages, and only call
  // 4 sets more, asking for a second page. Calls 1 to 3 form page 1 and call 5 forms page 2.
  cv.OnReadUserLine = [&served](TFxFaxConverter&, uint8_t* data, int& len, bool& eop, bool& more) {
    ++served;
    eop = served == 4 || served == 6;  // page 1: 3 lines; page 2: 1 line
    more = served == 4;
    std::memset(data, 0xFF, 10);
    len = 10;
  };
  std::vector<int> lengths;
  int pageEnds = 0;
  // With OnOutputLine set, each output line goes to the callback instead of a file: four lines,
  // then one end-of-page call per page.
  cv.OnOutputLine = [&](TFxFaxConverter&, const uint8_t*, int len, bool eop, bool) {
    if (eop) ++pageEnds;
    else lengths.push_back(len);
  };
  ASSERT_EQ(cv.Convert(), 0);
  EXPECT_EQ(lengths.size(), 4u);
  EXPECT_EQ(pageEnds, 2);
  EXPECT_FALSE(fs::exists(Path("user.OFA"))) << "output-line mode writes no file";
}

}  // namespace
}  // namespace orv
