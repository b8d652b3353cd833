// Helpers of the document reader tests: converting a file through the
// converter with the document readers, decoding the OFA pages, running the
// peer programs that make the test documents.
#pragma once

#include <string>
#include <vector>

#include "faximage/convert/fax_converter.h"
#include "faximage/raster.h"

namespace orv::test {

struct TConverted {
  int rc = 0;
  std::vector<TRasterBitmap> pages;
  std::vector<bool> fine;  // each page's resolution flag
};

// Converts `input` of the given type into `input`.ofa and decodes it. The
// reader factory defaults to MakeDocumentReader.
TConverted ConvertDocument(const std::string& input, TFaxInputDocumentType type, bool fine,
                           TFxFaxConverter* settings = nullptr);

// Runs a shell command with its output discarded: true on exit status 0.
bool Shell(const std::string& command);
bool HaveProgram(const char* name);

// A scratch folder for one test, removed by the destructor.
class TScratch {
 public:
  TScratch();
  ~TScratch();
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// The bounding box of the black pixels of a page; empty (x1 <= x0) for none.
struct TBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
};
TBox InkBox(const TRasterBitmap& page, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1);
int InkIn(const TRasterBitmap& page, int x0, int y0, int x1, int y1);

}  // namespace orv::test
