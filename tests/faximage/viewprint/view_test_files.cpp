/*
 * Helpers for the viewing and printing tests: they make fax pages, write them to disk and read
 * back what a viewer or printer produced. PageWithBlocks sets bits in a packed 1-bit bitmap for
 * each black rectangle, and WriteOfaFile codes each row with CodeRasterLine and stores it as one
 * line record per row. TTempFolder gives each test its own folder and deletes it afterwards.
 * ReadPgm loads a binary grey picture, and TGreyPicture::Mean averages one rectangle of it. Run
 * and ReadFile wrap a shell command and a whole-file read.
 */
#include "view_test_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "faximage/ofa_file.h"
#include "faximage/t4_coder.h"

namespace orv::test {

TRasterBitmap PageWithBlocks(int width, int height, const std::vector<TBlock>& blocks) {
  TRasterBitmap page;
  page.Resize(width, height);
  // Each row packs eight pixels per byte with the leftmost pixel in the most significant bit, so x
  // = 10 lands in byte 1 under mask 0x80 >> 2 = 0x20. Blocks that reach past the page's right or
  // bottom edge are cut off there.
  for (const TBlock& b : blocks)
    for (int y = b.top; y < b.bottom && y < height; ++y)
      for (int x = b.left; x < b.right && x < width; ++x)
        page.Row(y)[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  return page;
}

// Any failing writer step makes this return an empty string instead of the path. A page counts as
// wide as soon as it is wider than kFaxWidthNormal, and it is then coded at kFaxWidthWide;
// otherwise it is coded at kFaxWidthNormal.
std::string WriteOfaFile(const std::string& path, const std::vector<TRasterBitmap>& pages, bool fine) {
  TOfaWriter writer;
  if (writer.Create(path) < 0) return {};
  uint8_t coded[kMaxCodedLineBytes];
  for (const TRasterBitmap& page : pages) {
    const uint16_t flags = static_cast<uint16_t>(pfLineRecords | (fine ? pfFine : 0) |
                                                 (page.width > kFaxWidthNormal ? pfWide : 0));
    if (writer.StartPage(flags) < 0) return {};
    TCodeLineOptions options;
    options.width = page.width > kFaxWidthNormal ? kFaxWidthWide : kFaxWidthNormal;
    for (int y = 0; y < page.height; ++y) {
      // n is the number of bytes CodeRasterLine filled in coded, so each record holds exactly one
      // coded row.
      const size_t n = CodeRasterLine(page.Row(y), options, coded);
      if (writer.WriteLineRecord({coded, n}) < 0) return {};
    }
    if (writer.EndPage() < 0) return {};
  }
  // The path is returned only when Finish also succeeds.
  if (writer.Finish("TEST") < 0) return {};
  return path;
}

TTempFolder::TTempFolder() {
  // mkdtemp overwrites the trailing six X characters in place, so the pattern has to be a writable
  // array and not a string literal.
  char pattern[] = "/tmp/orv-view-XXXXXX";
  path_ = ::mkdtemp(pattern);
}

TTempFolder::~TTempFolder() {
  // The error_code overload keeps the destructor from throwing, for example when the folder has
  // already been removed.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The fractions are scaled and truncated to pixel indices, with right and bottom exclusive: for
// width 200, left 0.25 and right 0.5 give columns 50 to 99. An empty rectangle counts as white and
// returns 255.
double TGreyPicture::Mean(double left, double top, double right, double bottom) const {
  const int x0 = static_cast<int>(left * width), x1 = static_cast<int>(right * width);
  const int y0 = static_cast<int>(top * height), y1 = static_cast<int>(bottom * height);
  double sum = 0;
  long count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      sum += pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      ++count;
    }
  return count ? sum / static_cast<double>(count) : 255.0;
}

// Only a P5 header with maxval 255 and a positive size is accepted. It returns false when fewer
// than width × height pixel bytes follow the header.
bool ReadPgm(const std::string& path, TGreyPicture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> picture.width >> picture.height >> maxValue;
  if (magic != "P5" || maxValue != 255 || picture.width <= 0 || picture.height <= 0) return false;
  // This skips the single whitespace byte after maxval, so that the pixel bytes start right after
  // it.
  in.get();
  picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  in.read(reinterpret_cast<char*>(picture.pixels.data()), static_cast<std::streamsize>(picture.pixels.size()));
  return static_cast<bool>(in);
}

// std::system returns a wait status, which WIFEXITED and WEXITSTATUS turn into the exit code; -1
// means the command did not exit normally.
int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // The stream is opened in binary mode and copied through its buffer, so the bytes come back
  // unchanged with no newline translation.
  s << in.rdbuf();
  return s.str();
}

}  // namespace orv::test
