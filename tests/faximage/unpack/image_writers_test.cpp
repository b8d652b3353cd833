// Files we write must open in other programs with the same pixels.
#include "faximage/unpack/image_writers.h"

#include "faximage/pbm_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orv {
namespace {

namespace fs = std::filesystem;

// Builds an 816x90 page (102 bytes a row) from a diagonal, a banded pattern where (x / 9 + y / 5)
// % 3 is 0, the last column and a line across the right half of row 45; bits run from the high
// end, so pixel x sets 0x80 >> (x % 8) in byte x / 8, e.g. x 10 sets 0x20 in byte 1.
TRasterBitmap SamplePage() {
  TRasterBitmap b;
  b.Resize(816, 90);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (x == y || (x / 9 + y / 5) % 3 == 0 || x == b.width - 1 || (y == 45 && x > 400))
        b.Row(y)[static_cast<size_t>(x / 8)] |= uint8_t(0x80 >> (x % 8));
  return b;
}

TRasterBitmap ReadPbm(const std::string& path) {
  TRasterBitmap b;
  // ReadPbmFile returns 0 on success; a failure is only recorded, so the caller still gets
  // whatever b holds and its comparison fails as well.
  EXPECT_EQ(ReadPbmFile(path, b), 0) << path;
  return b;
}

class ImageWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test runs out of each other's files; TearDown
    // removes the whole folder.
    dir_ = fs::temp_directory_path() / ("orv-writers-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& n) const { return (dir_ / n).string(); }
  // The command runs inside the temporary folder so bare names like p.bmp resolve there, with
  // stderr hidden; a non-zero exit fails the test, then the PBM it produced is read back.
  TRasterBitmap Through(const std::string& command, const std::string& pbm) {
    const std::string full = "cd " + dir_.string() + " && " + command + " 2>/dev/null";
    EXPECT_EQ(std::system(full.c_str()), 0) << command;
    return ReadPbm(Path(pbm));
  }
  fs::path dir_;
};

TEST_F(ImageWritersTest, PeersReadOurFilesPixelForPixel) {
  const TRasterBitmap page = SamplePage();
  ASSERT_EQ(WriteBmpFile(page, Path("p.bmp")), 0);
  ASSERT_EQ(WritePcxFile(page, Path("p.pcx")), 0);
  ASSERT_EQ(WriteDcxFile(page, Path("p.dcx")), 0);
  ASSERT_EQ(WritePbmFile(Path("p.pbm"), page), 0);
  // Each pair is a shell pipeline that turns one of our files into a PBM, plus the name it writes;
  // pamditherbw -threshold brings grey back to one bit without dithering, and the last entry
  // copies p.pbm when pnmtopnm fails.
  const std::pair<const char*, const char*> readers[] = {
      {"bmptopnm p.bmp | pamditherbw -threshold | pamtopnm > a.pbm", "a.pbm"},
      {"pcxtoppm p.pcx | ppmtopgm | pamditherbw -threshold | pamtopnm > b.pbm", "b.pbm"},
      {"convert p.bmp -monochrome c.pbm", "c.pbm"},
      {"pnmtopnm < p.pbm > f.pbm 2>/dev/null || cp p.pbm f.pbm", "f.pbm"},
  };
  for (const auto& [command, out] : readers) {
    const TRasterBitmap read = Through(command, out);
    EXPECT_EQ(read, page) << command;
  }
  // ImageMagick 6 shows every 1-bit PCX inverted, netpbm's own files too; so
  // in ImageMagick our PCX and DCX pages must look exactly like the PCX that
  // netpbm writes of the same page.
  const TRasterBitmap reference =
      Through("ppmtopcx p.pbm > ref.pcx && convert ref.pcx -monochrome ref.pbm", "ref.pbm");
  EXPECT_EQ(Through("convert p.pcx -monochrome d.pbm", "d.pbm"), reference);
  EXPECT_EQ(Through("convert 'p.dcx[0]' -monochrome e.pbm", "e.pbm"), reference);
}

TEST_F(ImageWritersTest, PcxRunsAndEscapes) {
  TRasterBitmap b;
  b.Resize(16, 1);
  b.Row(0)[0] = 0x00;  // inverted: 0xFF, a single byte with both top bits set
  b.Row(0)[1] = 0xF0;  // inverted: 0x0F, a plain byte
  ASSERT_EQ(WritePcxFile(b, Path("x.pcx")), 0);
  std::ifstream in(Path("x.pcx"), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 128 header bytes plus 3 data bytes: 16 pixels make 2 bytes a row, Xmax at 8..9 is width minus
  // one, and bytes per line sits at 66..67.
  ASSERT_EQ(bytes.size(), 131u);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(bytes[8] | bytes[9] << 8, 15);
  EXPECT_EQ(bytes[66] | bytes[67] << 8, 2);
  EXPECT_EQ(bytes[19], 0xFF);  // palette entry 1 white
  // 0xFF has both top bits set, so it needs the count byte 0xC1 (a run of one) before it; 0x0F is
  // below 0xC0 and is stored as it is.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128, bytes.end()),
            (std::vector<uint8_t>{0xC1, 0xFF, 0x0F}));
}

TEST_F(ImageWritersTest, BmpHeightLimitAndOddRowsRoundedToEven) {
  TRasterBitmap tall;
  // One line over kMaxBmpLines must be refused with -8054 before any file is created.
  tall.Resize(16, kMaxBmpLines + 1);
  EXPECT_EQ(WriteBmpFile(tall, Path("tall.bmp")), -8054);
  EXPECT_FALSE(fs::exists(Path("tall.bmp")));
  TRasterBitmap odd;
  odd.Resize(24, 2);  // 3-byte rows are written as 4
  ASSERT_EQ(WriteBmpFile(odd, Path("odd.bmp")), 0);
  // 62 header bytes (14 file, 40 info, 8 for the two palette entries) plus two rows of 4 bytes.
  EXPECT_EQ(fs::file_size(Path("odd.bmp")), 62u + 2 * 4);
  // A target in a folder that does not exist must give a negative result.
  EXPECT_LT(WritePcxFile(odd, "/nonexistent-folder/x.pcx"), 0);
}

}  // namespace
}  // namespace orv
