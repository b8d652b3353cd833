// Pages exchanged with libtiff's CCITT codecs in their two-dimensional
// forms, pixel for pixel on every benchmark page:
//  - our MR and MMR data, wrapped as the strip of a TIFF (Compression 3 with
//    T4Options 2-D, or Compression 4), is decoded by `tiffcp -c none`;
//  - libtiff's own MR and MMR (`tiffcp -c g3:2d` and `-c g4` of an
//    uncompressed TIFF of the page) are decoded by our decoders.
// The fax line packs bits least significant first: our TIFFs say FillOrder 2
// and tiffcp is asked for the same (-f lsb2msb).
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fax_test_util.h"
#include "faximage/pbm_file.h"
#include "faximage/t4_2d_coder.h"
#include "faximage/t4_2d_decoder.h"
#include "faximage/t4_2d_reference_decoder.h"

namespace orv::test {
namespace {

// The shell's `command -v` exits 0 only when tiffcp is on the PATH, so both tests skip instead of
// failing on machines without libtiff-tools.
bool HaveTiffcp() { return std::system("command -v tiffcp >/dev/null 2>&1") == 0; }

// One benchmark page; fine is true when the file name contains "fine", and it picks the 196 dpi
// vertical resolution in the TIFF and the MR K value through T4MrK.
struct TPage {
  std::string name;
  bool fine = false;
  TRasterBitmap bitmap;
};

// Directory order is unspecified, so nothing may depend on page order; a page that fails to read
// is still pushed, its failure recorded as a non-fatal expectation, and the count check catches a
// missing or extra file.
std::vector<TPage> Pages() {
  std::vector<TPage> pages;
  const std::string dir = std::string(ORV_TEST_DATA_DIR) + "/pages/";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pbm") continue;
    TPage page;
    page.name = entry.path().stem().string();
    page.fine = page.name.find("fine") != std::string::npos;
    EXPECT_EQ(ReadPbmFile(entry.path().string(), page.bitmap), 0);
    pages.push_back(std::move(page));
  }
  EXPECT_EQ(pages.size(), 14u);
  return pages;
}

// A one-strip TIFF of the page: the rows uncompressed, or raw coded data.
void WriteTiff(const std::string& path, const TPage& page, uint16_t compression, std::span<const uint8_t> raw) {
  // ASSERT_NE in a void helper returns from this function only; the calling test goes on, and the
  // tiffcp step then fails on the missing file.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.bitmap.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.bitmap.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // Without GROUP3OPT_2DENCODING a Compression 3 strip would be read as one-dimensional data, not
  // MR.
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
  // The uncompressed rows keep the bitmap's own byte order, while the coded strips declare least
  // significant bit first to match the fax line packing our coder writes.
  TIFFSetField(tif, TIFFTAG_FILLORDER, compression == COMPRESSION_NONE ? FILLORDER_MSB2LSB : FILLORDER_LSB2MSB);
  // All rows in one strip, so the whole coded page is a single raw strip, which ReadRawStrip
  // requires.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.bitmap.height));
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.fine ? 196.0f : 98.0f);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (compression == COMPRESSION_NONE) {
    // const_cast only because libtiff's write calls take non-const buffers.
    EXPECT_GE(TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(page.bitmap.bits.data()),
                                    static_cast<tmsize_t>(page.bitmap.bits.size())),
              0);
  } else {
    // A raw write stores our coded bytes untouched, so tiffcp decodes exactly what our coder
    // produced.
    EXPECT_GE(TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(raw.data()), static_cast<tmsize_t>(raw.size())), 0);
  }
  TIFFClose(tif);
}

// The pixels of an uncompressed one-strip TIFF.
TRasterBitmap ReadPlainTiff(const std::string& path) {
  TRasterBitmap out;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(tif, nullptr);
  if (!tif) return out;
  uint32_t width = 0, height = 0;
  uint16_t compression = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  EXPECT_EQ(compression, COMPRESSION_NONE);
  // Sized from the TIFF's own tags, so a wrong width or height from tiffcp shows up in the bitmap
  // comparison.
  out.Resize(static_cast<int>(width), static_cast<int>(height));
  for (uint32_t y = 0; y < height; ++y)
    EXPECT_EQ(TIFFReadScanline(tif, out.Row(static_cast<int>(y)).data(), y), 1) << "row " << y;
  TIFFClose(tif);
  return out;
}

// The raw data of a one-strip coded TIFF, least significant bit first.
Bytes ReadRawStrip(const std::string& path, uint16_t expectedCompression) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(tif, nullptr);
  if (!tif) return {};
  uint16_t compression = 0, fillOrder = FILLORDER_MSB2LSB;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  // The defaulted read yields MSB2LSB when the tag is absent, the TIFF default.
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  EXPECT_EQ(compression, expectedCompression);
  EXPECT_EQ(TIFFNumberOfStrips(tif), 1u);
  Bytes raw(static_cast<size_t>(TIFFRawStripSize(tif, 0)));
  EXPECT_EQ(TIFFReadRawStrip(tif, 0, raw.data(), static_cast<tmsize_t>(raw.size())),
            static_cast<tmsize_t>(raw.size()));
  // Our decoders take least-significant-first data, so an MSB2LSB strip is reversed in place; with
  // -f lsb2msb this branch normally does not run.
  if (fillOrder == FILLORDER_MSB2LSB) TIFFReverseBits(raw.data(), static_cast<tmsize_t>(raw.size()));
  TIFFClose(tif);
  return raw;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST(T4TwoDimLibtiffPeer, OurMrAndMmrDecodedByLibtiff) {
  if (!HaveTiffcp()) GTEST_SKIP() << "tiffcp (libtiff-tools) not installed";
  // A null handler silences libtiff's warnings during the loops.
  TIFFSetWarningHandler(nullptr);
  for (const TPage& page : Pages()) {
    for (const TT4Coding coding : {TT4Coding::Mr, TT4Coding::Mmr}) {
      const bool mr = coding == TT4Coding::Mr;
      SCOPED_TRACE(page.name + (mr ? " MR" : " MMR"));
      TT4TwoDimCoder coder(coding, page.bitmap.width, T4MrK(page.fine));
      std::string data;
      for (int y = 0; y < page.bitmap.height; ++y) coder.PutRow(page.bitmap.Row(y), data);
      // Finish must follow the last PutRow; it closes the page in the same string.
      coder.Finish(data);
      const std::string ours = TempPath(page.name + (mr ? "_mr.tif" : "_mmr.tif"));
      const std::string plain = TempPath(page.name + "_plain.tif");
      WriteTiff(ours, page, mr ? COMPRESSION_CCITTFAX3 : COMPRESSION_CCITTFAX4,
                std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
      // The paths are quoted for the shell; a non-zero exit means libtiff refused our data.
      ASSERT_EQ(Shell("tiffcp -c none '" + ours + "' '" + plain + "'"), 0);
      const TRasterBitmap decoded = ReadPlainTiff(plain);
      EXPECT_TRUE(decoded == page.bitmap);
      std::filesystem::remove(ours);
      std::filesystem::remove(plain);
    }
  }
}

TEST(T4TwoDimLibtiffPeer, LibtiffMrAndMmrDecodedByOurs) {
  if (!HaveTiffcp()) GTEST_SKIP() << "tiffcp (libtiff-tools) not installed";
  TIFFSetWarningHandler(nullptr);
  for (const TPage& page : Pages()) {
    const std::string plain = TempPath(page.name + "_src.tif");
    // The raw span is empty because the uncompressed path writes the bitmap rows instead.
    WriteTiff(plain, page, COMPRESSION_NONE, {});
    for (const TT4Coding coding : {TT4Coding::Mr, TT4Coding::Mmr}) {
      const bool mr = coding == TT4Coding::Mr;
      SCOPED_TRACE(page.name + (mr ? " MR" : " MMR"));
      const std::string coded = TempPath(page.name + (mr ? "_g3.tif" : "_g4.tif"));
      // -r with the page height keeps one strip, as ReadRawStrip expects, and -f lsb2msb asks for
      // the bit order our decoders take.
      ASSERT_EQ(Shell("tiffcp -r " + std::to_string(page.bitmap.height) + " -f lsb2msb -c " +
                      (mr ? "g3:2d" : "g4") + " '" + plain + "' '" + coded + "'"),
                0);
      const Bytes raw = ReadRawStrip(coded, mr ? COMPRESSION_CCITTFAX3 : COMPRESSION_CCITTFAX4);
      ASSERT_FALSE(raw.empty());

      TCollectSink rows;
      TT4TwoDimDecoder decoder(rows);
      // Reset must come before Feed; it fixes the coding and the line width for this page.
      ASSERT_EQ(decoder.Reset(coding, page.bitmap.width), 0);
      // The whole strip goes in one Feed; Finish then delivers the last line.
      EXPECT_EQ(decoder.Feed(raw), 0);
      EXPECT_EQ(decoder.Finish(), 0);
      EXPECT_TRUE(BitmapFromRows(page.bitmap.width, rows.rows) == page.bitmap);

      TCollectSink referenceRows;
      TT4TwoDimReferenceDecoder reference(referenceRows, coding, page.bitmap.width);
      EXPECT_EQ(reference.Decode(raw), 0);
      // The reference decoder, given the same bytes, must produce identical rows.
      EXPECT_TRUE(referenceRows.rows == rows.rows);
      std::filesystem::remove(coded);
    }
    std::filesystem::remove(plain);
  }
}

}  // namespace
}  // namespace orv::test
