/*
 * Builds one-page OFA files from bitmaps through the converter and reads them back with the
 * unpacker, then checks the decoded pixels, the aspect and scaling modes, the exported files, the
 * error codes and stopping via the status callback. The fixture gives each test a temporary
 * directory that is removed afterwards, and ToOfa writes its file there. The pages are either the
 * benchmark PBM corpus or small synthetic ones, so each test depends only on what ToOfa produced.
 */
#include "faximage/unpack/fax_unpacker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "faximage/convert/fax_converter.h"
#include "faximage/ofa_file.h"
#include "faximage/pbm_file.h"
#include "base/fx_exception.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class UnpackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test processes from sharing a directory.
    dir_ = fs::temp_directory_path() / ("orv-unpack-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& n) const { return (dir_ / n).string(); }

  // Converts a bitmap (1728 pixels wide) into a one-page OFA file line for
  // line: no margin, no doubling, no centring.
  std::string ToOfa(const TRasterBitmap& page, bool fine, const std::string& name) {
    TFxFaxConverter cv;
    cv.SetInputDocumentType(idUser);
    cv.SetOptions(0);
    cv.SetLeftMargin(0);
    cv.SetResolution(fine ? frHigh : frNormal);
    cv.SetDocumentFile(Path(name));
    int y = 0;
    // Called once per line: it copies the next row, and when y reaches the height it sets eop and
    // returns without data, which ends the page; more is always false.
    cv.OnReadUserLine = [&](TFxFaxConverter&, uint8_t* data, int& len, bool& eop, bool& more) {
      more = false;
      eop = y == page.height;
      if (eop) return;
      // Stride bytes per row: 216 for the 1728-pixel pages used here.
      std::memcpy(data, page.Row(y++).data(), page.Stride());
      len = int(page.Stride());
    };
    EXPECT_EQ(cv.Convert(), 0);
    return cv.ResolvedOutFileName();
  }
  fs::path dir_;
};

TEST_F(UnpackerTest, CorpusRoundTripsThroughConverterAndUnpacker) {
  const std::string corpus = std::string(ORV_TEST_DATA_DIR) + "/pages/";
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pbm") continue;
    const std::string name = entry.path().filename().string();
    TRasterBitmap source;
    ASSERT_EQ(ReadPbmFile(entry.path().string(), source), 0) << name;
    const bool fine = name.find("fine") != std::string::npos;
    TFxFaxUnpacker unpacker;
    unpacker.SetInFileName(ToOfa(source, fine, name + ".ofa"));
    // asNone keeps the height of the source; the default doubles a standard page, as the next test
    // shows.
    unpacker.AutoScaleMode = TAutoScaleMode::asNone;
    ASSERT_EQ(unpacker.PageCount(), 1) << name;
    EXPECT_EQ(unpacker.FirstPageFine(), fine) << name;
    TRasterBitmap decoded;
    ASSERT_EQ(unpacker.DecodePage(1, TBitConvention::Fax, decoded), 0) << name;
    ASSERT_EQ(decoded.height, source.height) << name;
    // The bitmap is as wide as the widest inked byte (rounded to even).
    for (int y = 0; y < source.height; ++y) {
      auto want = source.Row(y);
      auto got = decoded.Row(y);
      for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(i < got.size() ? got[i] : 0, want[i]) << name << " row " << y << " byte " << i;
    }
    // The Windows convention is the exact inverse.
    TRasterBitmap windows = unpacker.PageToBitmap(1);
    // After inversion the Windows-convention bitmap must equal the fax-convention one.
    InvertBitmap(windows);
    EXPECT_EQ(windows, decoded) << name;
    ++pages;
  }
  EXPECT_EQ(pages, 14);
}

TEST_F(UnpackerTest, AspectCorrectionScalingAndFiles) {
  TRasterBitmap page;
  page.Resize(1728, 1100);
  for (int y = 0; y < page.height; y += 3) page.Row(y)[10] = 0x81;
  page.Row(5)[215] = 0x01;  // the widest line reaches the last byte
  TFxFaxUnpacker unpacker;
  unpacker.SetInFileName(ToOfa(page, false, "std.ofa"));
  TRasterBitmap b;
  ASSERT_EQ(unpacker.DecodePage(1, TBitConvention::Fax, b), 0);
  // A standard-resolution page of 1100 lines is doubled to 2200 by default.
  EXPECT_EQ(b.height, 2200) << "double height by default";
  unpacker.AutoScaleMode = TAutoScaleMode::asHalfWidth;
  ASSERT_EQ(unpacker.DecodePage(1, TBitConvention::Fax, b), 0);
  // Half width: 1728 / 2 = 864, and the height stays 1100.
  EXPECT_EQ(b.width, 864);
  EXPECT_EQ(b.height, 1100);
  unpacker.AutoScaleMode = TAutoScaleMode::asNone;
  unpacker.Scaling = true;
  unpacker.SetHorizDiv(2);
  unpacker.SetVertDiv(2);
  unpacker.SetVertMult(0);  // ignored
  ASSERT_EQ(unpacker.DecodePage(1, TBitConvention::Fax, b), 0);
  EXPECT_EQ(b.width, 864);
  // Dividing both ways by 2 gives 864 by 550; the vertical multiplier of 0 has no effect.
  EXPECT_EQ(b.height, 550);

  unpacker.Scaling = false;
  unpacker.SetOutFileName("");
  unpacker.PageToBmp(1);
  // With an empty output name the file is named after the input, std.ofa becoming std.BMP.
  EXPECT_TRUE(fs::exists(Path("std.BMP"))) << "input name with the extension replaced";
  unpacker.SetOutFileName(Path("exported"));
  unpacker.PageToPcx(1);
  unpacker.PageToDcx(1);
  EXPECT_TRUE(fs::exists(Path("exported.PCX")));
  EXPECT_TRUE(fs::exists(Path("exported.DCX")));
  unpacker.SetOutFileName(Path("named.bmp"));
  unpacker.PageToBmp(1);
  EXPECT_TRUE(fs::exists(Path("named.bmp")));
}

TEST_F(UnpackerTest, ErrorsAndNames) {
  TFxFaxUnpacker unpacker;
  EXPECT_EQ(unpacker.PageCount(), 0);
  TRasterBitmap b;
  // Without an input file there are no pages, and decoding reports ecFileNotFound.
  EXPECT_EQ(unpacker.DecodePage(1, TBitConvention::Fax, b), ecFileNotFound);

  TRasterBitmap page;
  page.Resize(1728, 10);
  const std::string ofa = ToOfa(page, true, "ten.ofa");
  unpacker.SetInFileName(ofa);
  // The default output name is the input path without its extension.
  EXPECT_EQ(unpacker.OutFileName(), Path("ten"));
  EXPECT_EQ(unpacker.DecodePage(2, TBitConvention::Fax, b), ecFaxBadFormat) << "page beyond count";
  // PageToBitmap reports the same bad page by throwing instead of returning a code.
  EXPECT_THROW(unpacker.PageToBitmap(2), EFaxBadFormat);
  unpacker.WhitespaceCompression = true;
  unpacker.WhitespaceFrom = 2;
  unpacker.WhitespaceTo = 5;
  EXPECT_EQ(unpacker.DecodePage(1, TBitConvention::Fax, b), ecBadArgument);
  unpacker.WhitespaceCompression = false;

  // A file cut inside its page data.
  const auto size = fs::file_size(ofa);
  // Cutting 20 bytes off the end leaves the page data short, which decodes as ecFaxBadFormat.
  fs::resize_file(ofa, size - 20);
  TDecodedPage out;
  EXPECT_EQ(DecodeOfaPage(ofa, 1, {}, out), ecFaxBadFormat);

  // Setting the same name in other letters keeps OutFileName.
  unpacker.SetOutFileName("/x/keep");
  std::string upper = ofa;
  // Replaces the last seven characters, "ten.ofa", with the same name in capitals.
  upper.replace(upper.size() - 7, 7, "TEN.OFA");
  unpacker.SetInFileName(upper);
  EXPECT_EQ(unpacker.OutFileName(), "/x/keep");
}

TEST_F(UnpackerTest, AbortKeepsTheLinesDecodedSoFar) {
  TRasterBitmap page;
  page.Resize(1728, 2000);
  // Alternating pixels whose byte moves every row, so the page takes long enough to decode for
  // several status calls.
  for (int y = 0; y < page.height; ++y) page.Row(y)[y % 216] = 0x55;  // incompressible-ish
  TFxFaxUnpacker unpacker;
  unpacker.SetInFileName(ToOfa(page, true, "long.ofa"));
  int calls = 0;
  unpacker.OnStatus = [&](TFxFaxUnpacker& u, const std::string&, int pageNum, int64_t done, int64_t total) {
    EXPECT_EQ(pageNum, 1);
    EXPECT_LE(done, total);
    // Setting uoAbort on the second call stops decoding; DecodePage still returns 0 with the lines
    // decoded until then.
    if (++calls == 2) u.SetOptions(u.Options() | uoAbort);
  };
  TRasterBitmap b;
  ASSERT_EQ(unpacker.DecodePage(1, TBitConvention::Fax, b), 0);
  EXPECT_EQ(calls, 2);
  EXPECT_GT(b.height, 0);
  EXPECT_LT(b.height, 2000);
}

}  // namespace
}  // namespace orv
