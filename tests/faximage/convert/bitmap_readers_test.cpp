// The bitmap readers against files made by other programs (ImageMagick and
// netpbm) from one test picture: every file must decode to the picture.
#include "faximage/readers/bitmap_readers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace orv {
namespace {

namespace fs = std::filesystem;

// A 203 x 61 picture with edges, diagonals, a checkerboard patch and
// isolated pixels, so bit order, padding and row order mistakes all show.
TMonoPage TestPicture() {
  TMonoPage p;
  p.Width = 203;
  p.Height = 61;
  p.BytesPerRow = 26;
  p.Bits.assign(size_t(p.BytesPerRow) * p.Height, 0);
  auto set = [&p](int x, int y) { p.Bits[size_t(y) * p.BytesPerRow + x / 8] |= 0x80 >> (x % 8); };
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) {
      const bool frame = x == 0 || y == 0 || x == p.Width - 1 || y == p.Height - 1;
      const bool diagonal = x == y * 3 || x == p.Width - 1 - y;
      const bool checker = x > 120 && x < 180 && y > 10 && y < 40 && (x + y) % 2 == 0;
      const bool block = x >= 20 && x < 60 && y >= 30 && y < 50;
      const bool dot = x % 17 == 5 && y % 13 == 7;
      if (frame || diagonal || checker || block || dot) set(x, y);
    }
  return p;
}

class BitmapReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orv-readers-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const TMonoPage p = TestPicture();
    std::ofstream out(Path("src.pbm"), std::ios::binary);
    out << "P4\n" << p.Width << " " << p.Height << "\n";
    out.write(reinterpret_cast<const char*>(p.Bits.data()), std::streamsize(p.Bits.size()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Run(const std::string& command) const {
    const std::string full = "cd " + dir_.string() + " && " + command + " 2>/dev/null";
    ASSERT_EQ(std::system(full.c_str()), 0) << command;
  }
  std::vector<uint8_t> Load(const std::string& name) const {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadWholeFile(Path(name), bytes), 0) << name;
    return bytes;
  }
  static void ExpectSamePicture(const TMonoPage& page, const std::string& what) {
    const TMonoPage want = TestPicture();
    ASSERT_EQ(page.Width, want.Width) << what;
    ASSERT_EQ(page.Height, want.Height) << what;
    for (int y = 0; y < want.Height; ++y)
      ASSERT_EQ(0, std::memcmp(page.Row(y), want.Row(y), size_t(want.BytesPerRow)))
          << what << ": row " << y << " differs";
  }

  fs::path dir_;
};

TEST_F(BitmapReadersTest, BmpFromOtherProgramsDecodesToThePicture) {
  const std::pair<const char*, const char*> producers[] = {
      {"n1.bmp", "ppmtobmp -bpp 1 src.pbm > n1.bmp"},
      {"n8.bmp", "ppmtobmp -bpp 8 src.pbm > n8.bmp"},
      {"n24.bmp", "ppmtobmp -bpp 24 src.pbm > n24.bmp"},
      {"m1.bmp", "convert src.pbm -type bilevel BMP3:m1.bmp"},
      {"m24.bmp", "convert src.pbm -type truecolor BMP3:m24.bmp"},
      {"m32.bmp", "convert src.pbm -type truecolormatte BMP:m32.bmp"},
      {"flip.bmp", "convert src.pbm -flip -type truecolor BMP3:flipped.bmp && "
                   "cp flipped.bmp flip.bmp"},  // replaced below by a top-down copy
  };
  for (const auto& [name, command] : producers) {
    Run(command);
    std::vector<uint8_t> file = Load(name);
    if (std::string(name) == "flip.bmp") {
      // Make the flipped bottom-up file top-down by negating its height.
      int32_t height;
      std::memcpy(&height, file.data() + 22, 4);
      height = -height;
      std::memcpy(file.data() + 22, &height, 4);
    }
    TMonoPage page;
    ASSERT_EQ(DecodeBmp(file, page), 0) << name;
    ExpectSamePicture(page, name);
  }
}

TEST_F(BitmapReadersTest, TiffBothByteOrdersCompressionsAndPhotometrics) {
  const std::pair<const char*, const char*> producers[] = {
      {"im-none-le.tif", "convert src.pbm -compress None -endian LSB im-none-le.tif"},
      {"im-packbits-be.tif", "convert src.pbm -compress RLE -endian MSB im-packbits-be.tif"},
      {"nb-packbits-white.tif", "pamtotiff -packbits -miniswhite src.pbm > nb-packbits-white.tif"},
      {"nb-none-black.tif", "pamtotiff -none -minisblack src.pbm > nb-none-black.tif"},
  };
  for (const auto& [name, command] : producers) {
    Run(command);
    TMonoPage page;
    ASSERT_EQ(DecodeTiff(Load(name), page), 0) << name;
    ExpectSamePicture(page, name);
  }
}

TEST_F(BitmapReadersTest, TiffWithMoreBitsOrLzwIsRefused) {
  Run("convert src.pbm -depth 8 -type grayscale -compress None gray.tif");
  Run("convert src.pbm -compress LZW lzw.tif");
  TMonoPage page;
  EXPECT_EQ(DecodeTiff(Load("gray.tif"), page), ecBadGraphicsFormat);
  EXPECT_EQ(DecodeTiff(Load("lzw.tif"), page), ecBadGraphicsFormat);
}

TEST_F(BitmapReadersTest, PcxAndDcxPages) {
  Run("ppmtopcx src.pbm > a.pcx");
  TMonoPage page;
  const std::vector<uint8_t> pcx = Load("a.pcx");
  ASSERT_EQ(DecodePcx(pcx.data(), pcx.size(), page), 0);
  ExpectSamePicture(page, "a.pcx");

  // A DCX of two copies of the page: magic, two offsets, the 0 end mark.
  std::vector<uint8_t> dcx(16 + 2 * pcx.size(), 0);
  const uint32_t words[] = {987654321u, 16u, uint32_t(16 + pcx.size()), 0u};
  std::memcpy(dcx.data(), words, sizeof words);
  std::memcpy(dcx.data() + 16, pcx.data(), pcx.size());
  std::memcpy(dcx.data() + 16 + pcx.size(), pcx.data(), pcx.size());
  std::vector<TMonoPage> pages;
  ASSERT_EQ(DecodeDcx(dcx, pages), 0);
  ASSERT_EQ(pages.size(), 2u);
  ExpectSamePicture(pages[0], "dcx page 1");
  ExpectSamePicture(pages[1], "dcx page 2");

  // ImageMagick writes 8-bit DCX pages: not a fax bitmap.
  Run("convert src.pbm src.pbm DCX:im.dcx");
  EXPECT_EQ(DecodeDcx(Load("im.dcx"), pages), ecBadGraphicsFormat);
  dcx[0] ^= 1;
  EXPECT_EQ(DecodeDcx(dcx, pages), ecBadGraphicsFormat);
}

// A PCX header that claims a large page: 1-bit, `width` x `height`, RLE.
std::vector<uint8_t> PcxHeader(uint16_t width, uint16_t height) {
  std::vector<uint8_t> h(128, 0);
  h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 1, h[65] = 1;
  h[8] = uint8_t(width - 1), h[9] = uint8_t((width - 1) >> 8);
  h[10] = uint8_t(height - 1), h[11] = uint8_t((height - 1) >> 8);
  h[66] = uint8_t((width + 7) / 8), h[67] = uint8_t(((width + 7) / 8) >> 8);
  return h;
}

// Memory follows what a file holds, not what its headers claim.
TEST(BitmapReaders, ClaimedSizesDoNotDecideMemory) {
  // A header for 1728 x 60000 pixels with one run of data: one row is filled.
  std::vector<uint8_t> pcx = PcxHeader(1728, 60000);
  pcx.insert(pcx.end(), {0xC3, 0x00});
  TMonoPage page;
  ASSERT_EQ(DecodePcx(pcx.data(), pcx.size(), page), 0);
  EXPECT_EQ(page.Height, 1);
  EXPECT_LE(page.Bits.capacity(), 216u);

  // A 4 KB DCX that names one such image 1 000 times is refused.
  std::vector<uint8_t> dcx(4 + 4 * 1001, 0);
  const uint32_t magic = 987654321u, offset = uint32_t(dcx.size());
  std::memcpy(dcx.data(), &magic, 4);
  for (int i = 0; i < 1000; ++i) std::memcpy(dcx.data() + 4 + 4 * i, &offset, 4);
  dcx.insert(dcx.end(), pcx.begin(), pcx.end());
  std::vector<TMonoPage> pages;
  EXPECT_EQ(DecodeDcx(dcx, pages), ecBadGraphicsFormat);
}

TEST(Dither, ThresholdsAndPureColours) {
  // The 4-round matrix: 0 only where both coordinates are multiples of 16.
  EXPECT_EQ(DitherThreshold(0, 0), 0);
  EXPECT_EQ(DitherThreshold(16, 16), 0);
  EXPECT_EQ(DitherThreshold(1, 0), 160);  // round 1 gives 2, doubled three times
  EXPECT_EQ(DitherThreshold(0, 1), 240);  // round 1 gives 2 | 1, doubled three times
  int maximum = 0;
  for (int a = 0; a < 32; ++a)
    for (int b = 0; b < 32; ++b) maximum = std::max(maximum, DitherThreshold(a, b));
  EXPECT_LT(maximum, 765);  // pure white (255 * 3) is never black
  EXPECT_EQ(DitherThreshold(37, 70), DitherThreshold(5, 6));  // taken mod 32
}

TEST(BitmapReaders, DamagedHeadersAreRefused) {
  const std::vector<std::vector<uint8_t>> bad = {
      {},                                  // empty
      {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}, // directory offset past the end
      {'X', 'X', 42, 0, 8, 0, 0, 0},       // unknown byte order
      {'B', 'M', 0, 0},                    // truncated BMP
  };
  for (const auto& file : bad) {
    TMonoPage page;
    EXPECT_EQ(DecodeTiff(file, page), ecBadGraphicsFormat);
    EXPECT_EQ(DecodeBmp(file, page), ecBadGraphicsFormat);
    EXPECT_EQ(DecodePcx(file.data(), file.size(), page), ecBadGraphicsFormat);
  }
}

}  // namespace
}  // namespace orv
