// Images through Qt's image readers, made by ImageMagick: every format the
// same page, EXIF orientation applied, wide images scaled to the line,
// transparency over white, the pixel limit refused with no output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../support/test_application.h"
#include "documents_test_util.h"
#include "faximage/documents_ui/document_readers.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// A 400 x 200 picture: white, a black frame 6 pixels wide, its left half black.
std::string MakePicture(const TScratch& s, const std::string& name) {
  const std::string path = s.Path(name);
  EXPECT_TRUE(Shell("convert -size 400x200 xc:white -fill black -draw 'rectangle 0,0 199,199' "
                  "-draw 'rectangle 0,0 399,5' -draw 'rectangle 0,194 399,199' "
                  "-draw 'rectangle 394,0 399,199' -quality 95 " + path));
  return path;
}

// Puts an EXIF block with the given orientation right after the JPEG's
// start-of-image marker.
void SetExifOrientation(const std::string& jpeg, uint16_t orientation) {
  std::ifstream in(jpeg, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ASSERT_GE(data.size(), 2u);
  // TIFF header (little-endian), one IFD entry: Orientation (0x0112), SHORT, 1.
  const unsigned char tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                static_cast<unsigned char>(orientation), 0, 0, 0, 0, 0, 0, 0};
  std::string payload = std::string("Exif\0\0", 6) + std::string(reinterpret_cast<const char*>(tiff), sizeof tiff);
  const size_t length = payload.size() + 2;
  std::string app1 = "\xFF\xE1";
  app1 += static_cast<char>(length >> 8);
  app1 += static_cast<char>(length & 0xFF);
  app1 += payload;
  data.insert(2, app1);
  std::ofstream(jpeg, std::ios::binary) << data;
}

// Share of black pixels inside a box, 10 pixels in from its edges.
double Density(const TRasterBitmap& page, int x0, int y0, int x1, int y1) {
  x0 += 10, y0 += 10, x1 -= 10, y1 -= 10;
  return double(InkIn(page, x0, y0, x1, y1)) / double((x1 - x0) * (y1 - y0));
}

enum class THalf { Left, Right, Top, Bottom };

// The picture's frame is the ink box; the black half is solid, the other
// half white inside the frame.
void ExpectPicture(const TRasterBitmap& page, int width, int height, THalf black, const std::string& what) {
  const TBox box = InkBox(page);
  EXPECT_NEAR(box.Width(), width, 2) << what;
  EXPECT_NEAR(box.Height(), height, 2) << what;
  const int mx = box.x0 + box.Width() / 2, my = box.y0 + box.Height() / 2;
  struct {
    THalf half;
    int x0, y0, x1, y1;
  } halves[] = {{THalf::Left, box.x0, box.y0, mx, box.y1},
                {THalf::Right, mx, box.y0, box.x1, box.y1},
                {THalf::Top, box.x0, box.y0, box.x1, my},
                {THalf::Bottom, box.x0, my, box.x1, box.y1}};
  const bool vertical = black == THalf::Top || black == THalf::Bottom;
  for (const auto& h : halves) {
    if ((h.half == THalf::Top || h.half == THalf::Bottom) != vertical) continue;
    const double d = Density(page, h.x0, h.y0, h.x1, h.y1);
    if (h.half == black) EXPECT_GT(d, 0.97) << what;
    else EXPECT_LT(d, 0.03) << what;
  }
}

class ImageInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick missing";
  }
  TScratch scratch_;
};

TEST_F(ImageInput, EveryFormatGivesTheSamePage) {
  for (const char* name : {"p.png", "p.jpg", "p.gif", "p.webp", "p.bmp"}) {
    const std::string path = MakePicture(scratch_, name);
    const TConverted c = ConvertDocument(path, idImage, true);
    ASSERT_EQ(c.rc, 0) << name;
    ASSERT_EQ(c.pages.size(), 1u) << name;
    EXPECT_TRUE(c.fine[0]);
    ExpectPicture(c.pages[0], 400, 200, THalf::Left, name);
  }
}

TEST_F(ImageInput, ExifOrientationTurnsThePageUpright) {
  const struct {
    uint16_t orientation;
    int width, height;
    THalf black;
  } cases[] = {
      {1, 400, 200, THalf::Left},
      {3, 400, 200, THalf::Right},   // turned half a turn
      {6, 200, 400, THalf::Top},     // to be turned a quarter clockwise
      {8, 200, 400, THalf::Bottom},  // a quarter anticlockwise
  };
  for (const auto& c : cases) {
    std::string name = "o";  // built with append: gcc 12 warns falsely on "lit" + string
    name += std::to_string(c.orientation);
    name += ".jpg";
    const std::string path = MakePicture(scratch_, name);
    SetExifOrientation(path, c.orientation);
    const TConverted r = ConvertDocument(path, idImage, true);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.pages.size(), 1u);
    ExpectPicture(r.pages[0], c.width, c.height, c.black, "orientation " + std::to_string(c.orientation));
  }
}

TEST_F(ImageInput, WideImageIsScaledToTheLineKeepingItsShape) {
  const std::string path = scratch_.Path("wide.png");
  ASSERT_TRUE(Shell("convert -size 3456x1000 xc:white -fill black -draw 'rectangle 0,0 1727,999' " + path));
  for (bool fine : {true, false}) {
    const TConverted c = ConvertDocument(path, idImage, fine);
    ASSERT_EQ(c.rc, 0);
    ASSERT_EQ(c.pages.size(), 1u);
    const TRasterBitmap& page = c.pages[0];
    // Half the size, the whole line, half the rows again at standard.
    EXPECT_EQ(page.height, fine ? 500 : 250) << fine;
    const TBox box = InkBox(page);
    EXPECT_EQ(box.x0, 0);
    EXPECT_NEAR(box.x1, 864, 1);
    EXPECT_EQ(InkIn(page, 870, 0, 1728, page.height), 0);
  }
  // A small one keeps its pixels; at standard resolution its width is doubled.
  const std::string small = scratch_.Path("small.png");
  ASSERT_TRUE(Shell("convert -size 300x150 xc:black " + small));
  const TConverted c = ConvertDocument(small, idImage, false);
  ASSERT_EQ(c.rc, 0);
  const TBox box = InkBox(c.pages[0]);
  EXPECT_EQ(box.Width(), 600);
  EXPECT_EQ(box.Height(), 150);
}

TEST_F(ImageInput, TransparentPixelsAreWhite) {
  const std::string path = scratch_.Path("alpha.png");
  ASSERT_TRUE(Shell("convert -size 200x100 xc:none -fill black -draw 'rectangle 0,0 99,99' " + path));
  const TConverted c = ConvertDocument(path, idImage, true);
  ASSERT_EQ(c.rc, 0);
  const TBox box = InkBox(c.pages[0]);
  EXPECT_EQ(box.Width(), 100);
  EXPECT_EQ(box.Height(), 100);
}

TEST_F(ImageInput, RefusalsLeaveNoOutputFile) {
  const std::string big = MakePicture(scratch_, "big.png");
  TFxFaxConverter limited;
  limited.DocumentReader = [](TFaxInputDocumentType, int width, bool fine) {
    return MakeImageReader(width, fine, 400 * 200 - 1);
  };
  EXPECT_EQ(ConvertDocument(big, idImage, true, &limited).rc, ecImageTooLarge);
  EXPECT_FALSE(fs::exists(big + ".ofa"));
  // Exactly at the limit it converts.
  TFxFaxConverter atLimit;
  atLimit.DocumentReader = [](TFaxInputDocumentType, int width, bool fine) {
    return MakeImageReader(width, fine, 400 * 200);
  };
  EXPECT_EQ(ConvertDocument(big, idImage, true, &atLimit).rc, 0);

  const std::string broken = scratch_.Path("broken.png");
  std::ofstream(broken, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "not an image at all";
  EXPECT_EQ(ConvertDocument(broken, idImage, true).rc, ecBadGraphicsFormat);
  EXPECT_FALSE(fs::exists(broken + ".ofa"));
  EXPECT_EQ(ConvertDocument(scratch_.Path("missing.png"), idImage, true).rc, ecFileNotFound);
}

TEST_F(ImageInput, TypeComesFromTheContentWhateverTheName) {
  const std::pair<const char*, TFaxInputDocumentType> cases[] = {
      {"photo.dat", idImage}, {"scan.pdf.png.txt", idImage}};
  for (const auto& [name, type] : cases) {
    const std::string path = scratch_.Path(name);
    ASSERT_TRUE(Shell("convert -size 8x8 xc:gray png:" + path));
    EXPECT_EQ(DocumentTypeWithImages(path), type) << name;
  }
  // A format the engine does not know (a portable pixmap): Qt's readers place it.
  const std::string ppm = scratch_.Path("picture.bin");
  ASSERT_TRUE(Shell("convert -size 8x8 xc:gray ppm:" + ppm));
  EXPECT_EQ(DocumentTypeWithImages(ppm), idImage);
}

}  // namespace
}  // namespace orv::test
