/*
 * Converts a document through the fax converter into an OFA file next to it and decodes that file
 * back into bitmaps, page by page. It also runs shell commands with their output discarded and
 * keeps one numbered scratch folder per object. InkBox and InkIn measure where the black pixels of
 * a page lie and how many there are.
 */
#include "documents_test_util.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "../fax_test_util.h"
#include "faximage/documents_ui/document_readers.h"
#include "faximage/ofa_file.h"

namespace orv::test {

TConverted ConvertDocument(const std::string& input, TFaxInputDocumentType type, bool fine,
                           TFxFaxConverter* settings) {
  TFxFaxConverter own;
  // A converter passed in by the caller is used as it stands, so any DocumentReader factory it
  // already holds is kept.
  TFxFaxConverter& cv = settings ? *settings : own;
  cv.SetInputDocumentType(type);
  cv.SetDocumentFile(input);
  cv.SetOutFileName(input + ".ofa");
  cv.SetResolution(fine ? frHigh : frNormal);
  if (!cv.DocumentReader) cv.DocumentReader = MakeDocumentReader;
  TConverted out;
  if ((out.rc = cv.Convert()) < 0) return out;
  TOfaReader reader;
  if ((out.rc = reader.Open(input + ".ofa")) < 0) return out;
  for (int n = 1; n <= reader.Header().pageCount; ++n) {
    TCollectSink sink;
    TOfaPageInfo info;
    if ((out.rc = reader.DecodePage(n, sink, &info)) < 0) return out;
    // Every page is rebuilt at the converter's pixel width, whatever length the decoded rows have.
    out.pages.push_back(BitmapFromRows(cv.PixelWidth(), sink.rows));
    out.fine.push_back((info.header.flags & pfFine) != 0);
  }
  return out;
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool HaveProgram(const char* name) { return Shell(std::string("command -v ") + name); }

TScratch::TScratch() {
  // The counter is shared by every scratch in the process, so each one gets its own folder name.
  static int counter = 0;
  dir_ = TempPath("documents-" + std::to_string(++counter));
  std::filesystem::create_directories(dir_);
}

TScratch::~TScratch() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

TBox InkBox(const TRasterBitmap& page, int x0, int y0, int x1, int y1) {
  if (x1 < 0) x1 = page.width;
  if (y1 < 0) y1 = page.height;
  // The box starts inverted so the first black pixel sets it. With no ink it stays as it began:
  // for a whole page, {width, height, 0, 0}.
  TBox box{x1, y1, x0, y0};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (PixelAt(page.Row(y), x)) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x + 1);
        box.y1 = std::max(box.y1, y + 1);
      }
  return box;
}

int InkIn(const TRasterBitmap& page, int x0, int y0, int x1, int y1) {
  int n = 0;
  // The limits are clamped to the page, so a box that reaches past the edge counts only the pixels
  // inside.
  for (int y = std::max(0, y0); y < std::min(page.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(page.width, x1); ++x) n += PixelAt(page.Row(y), x);
  return n;
}

}  // namespace orv::test
