/*
 * File helpers around the virtual fax line: the remote machine's folder and its newest fax, two
 * sample documents, and conversion of a document to OFA. VirtualLineCallSample chains them: it
 * writes the sample text into the program folder, converts it to virtual-line-call.ofa and deletes
 * the text again.
 */
#include "core/virtual_line.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "base/error_text.h"
#include "core/program_folder.h"
#include "faximage/convert/fax_converter.h"
#include "faximage/unpack/image_writers.h"

namespace orv {

namespace fs = std::filesystem;

std::string VirtualLineFolder() { return ProgramFolder() + "virtual-line/"; }

std::string LastVirtualLineFax() {
  std::error_code ec;
  std::string last;
  // A missing folder sets ec and yields no entries, so the result is then "".
  for (const auto& entry : fs::directory_iterator(VirtualLineFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    // The line numbers its faxes with four digits, so the highest name is the newest.
    if (entry.path().extension() == ".ofa" && name.rfind("fax", 0) == 0 && name > last) last = name;
  }
  return last.empty() ? std::string() : VirtualLineFolder() + last;
}

std::string WriteSampleText(const std::string& folder, std::string& error) {
  const std::string path = folder + "sample-letter.txt";
  std::ofstream out(path, std::ios::binary);
  out << "Orvelle sample fax\n\n"
         "This letter was written as plain text and converted into a fax\n"
         "file. Over the virtual fax line it reaches a simulated fax machine\n"
         "exactly as it would reach a real one over a telephone line.\n\n"
         "The simulated machine keeps what it receives in the program\n"
         "folder's virtual-line/ folder and can call back to send a fax.\n";
  out.close();
  // Checked after close(), so a failure while flushing also counts.
  if (!out) {
    error = "cannot write " + path;
    return {};
  }
  return path;
}

std::string WriteSampleImage(const std::string& folder, std::string& error) {
  // A frame, a filled disc and a fan of lines: shapes whose edges show how
  // the fax coding keeps curves and diagonals.
  constexpr int kWidth = 800, kHeight = 400;
  TRasterBitmap page;
  page.Resize(kWidth, kHeight);
  auto set = [&page](int x, int y) {
    if (x < 0 || y < 0 || x >= page.width || y >= page.height) return;
    // Bits run most significant first: x = 9 sets mask 0x40 in byte 1 of the row; points outside
    // the page are dropped.
    page.Row(y)[static_cast<size_t>(x) >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool frame = x < 8 || y < 8 || x >= kWidth - 8 || y >= kHeight - 8;
      const int dx = x - 200, dy = y - 200;
      // The disc has radius 140 around (200, 200), and the ring spans radii 150 to 160 around the
      // same centre.
      const bool disc = dx * dx + dy * dy <= 140 * 140;
      const bool ring = dx * dx + dy * dy >= 150 * 150 && dx * dx + dy * dy <= 160 * 160;
      if (frame || disc || ring) set(x, y);
    }
  for (int ray = 0; ray <= 12; ++ray) {
    // Thirteen rays from 0 to 90 degrees in 7.5 degree steps start at (430, 370), each 330 pixels
    // long and three pixels wide.
    const double angle = std::numbers::pi / 2 * ray / 12.0;
    for (int r = 0; r < 330; ++r)
      for (int t = 0; t < 3; ++t)
        set(430 + static_cast<int>(r * std::cos(angle)) + t, 370 - static_cast<int>(r * std::sin(angle)));
  }
  const std::string path = folder + "sample-picture.bmp";
  if (int rc = WriteBmpFile(page, path); rc < 0) {
    error = "cannot write " + path + ": " + ErrorText(rc);
    return {};
  }
  return path;
}

std::string ConvertToFax(const std::string& document, const std::string& ofaFile) {
  TFxFaxConverter converter;
  const std::string extension = fs::path(document).extension().string();
  // Any extension other than ".bmp" is read as text, and the comparison is case-sensitive.
  converter.SetInputDocumentType(extension == ".bmp" ? idBmp : idText);
  converter.SetDocumentFile(document);
  converter.SetOutFileName(ofaFile);
  converter.SetResolution(frHigh);
  if (int rc = converter.Convert(); rc < 0) return document + ": " + ErrorText(rc);
  return {};
}

std::string VirtualLineCallSample(std::string& error) {
  const std::string text = WriteSampleText(ProgramFolder(), error);
  if (text.empty()) return {};
  const std::string fax = ProgramFolder() + "virtual-line-call.ofa";
  error = ConvertToFax(text, fax);
  std::error_code ec;
  // The sample text is removed whether or not the conversion worked; error keeps ConvertToFax's
  // text.
  fs::remove(text, ec);
  return error.empty() ? fax : std::string();
}

}  // namespace orv
