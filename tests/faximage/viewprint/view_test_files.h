// Fax files for the viewing and printing tests: pages made of black blocks,
// written as OFA files line by line (no margin, no doubling).
#pragma once

#include <string>
#include <vector>

#include "faximage/raster.h"

namespace orv::test {

struct TBlock {
  int left, top, right, bottom;  // pixels, right and bottom exclusive
};

// A page `width` x `height` (1 = black) with the given blocks black.
TRasterBitmap PageWithBlocks(int width, int height, const std::vector<TBlock>& blocks);

// Writes the pages as an OFA file (fine or standard resolution); "" on failure.
std::string WriteOfaFile(const std::string& path, const std::vector<TRasterBitmap>& pages, bool fine);

// A new empty folder under the temporary folder, removed by the destructor.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A grey-level picture read from a PGM file (pdftoppm -gray).
struct TGreyPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  // Mean grey (0 black .. 255 white) of a rectangle given in fractions of
  // the picture's size.
  double Mean(double left, double top, double right, double bottom) const;
};
bool ReadPgm(const std::string& path, TGreyPicture& picture);

// Runs a command line; its exit status.
int Run(const std::string& command);
std::string ReadFile(const std::string& path);

}  // namespace orv::test
