/*
 * Moves bilevel fax pages between a FaxBitmap and three forms: PBM files (P1 or P4), one-strip
 * MH-coded TIFF class F written and read with libtiff, and raw MH page data turned into TIFF by
 * running fax2tiff. Readers store set bits as black, inverting min-is-black TIFF data. They also
 * clear the padding bits after each row's last pixel, so ComparePages can skip equal rows by
 * comparing bytes. libtiff messages are caught in a static string by handlers that QuietTiff
 * installs before every open and are appended to error texts. It also draws the deterministic test
 * pages the peer tests send and compare.
 */
#include "fax_pages.h"

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "child_process.h"

namespace orv::peer {
namespace {

// 32768, the limit on widths and heights read from PBM headers and TIFF tags.
constexpr int kMaxSide = 1 << 15;  // far beyond any fax page

// Reads one PBM header number, skipping white space and comments.
bool ParseHeaderNumber(std::string_view data, size_t& pos, int& value) {
  while (pos < data.size()) {
    if (data[pos] == '#') {
      while (pos < data.size() && data[pos] != '\n') ++pos;
    } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
      ++pos;
    } else {
      break;
    }
  }
  // The loop stops once the value passes kMaxSide, so long digit strings cannot overflow: "40000"
  // reaches 40000 at its fifth digit, stops, and fails the range check. No digits or a zero also
  // fail.
  long number = 0;
  const size_t start = pos;
  while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])) && number <= kMaxSide)
    number = number * 10 + (data[pos++] - '0');
  if (pos == start || number <= 0 || number > kMaxSide) return false;
  value = static_cast<int>(number);
  return true;
}

// P1 pixels are '0' or '1' digits with optional white space or comments between them; any other
// character, or data ending early, fails. Only black pixels are set, so `page` must start all
// white, as a new FaxBitmap does.
bool ParsePlainBits(std::string_view data, size_t pos, FaxBitmap& page) {
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      while (pos < data.size() && data[pos] != '0' && data[pos] != '1') {
        if (data[pos] == '#') {
          while (pos < data.size() && data[pos] != '\n') ++pos;
        } else if (!std::isspace(static_cast<unsigned char>(data[pos]))) {
          return false;
        } else {
          ++pos;
        }
      }
      if (pos >= data.size()) return false;
      if (data[pos++] == '1') page.SetBlack(x, y);
    }
  }
  return true;
}

bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// TiffFile closes the file on every return path.
struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// libtiff reports through global handlers; the tests want the text of the
// last error instead of lines on stderr.
std::string& LastTiffError() {
  // Static and never cleared, so after a failure that libtiff did not report the text can be from
  // an earlier error.
  static std::string text;
  return text;
}

void KeepTiffError(const char* module, const char* format, va_list args) {
  // Longer messages are cut to 511 characters.
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  LastTiffError() = std::string(module != nullptr ? module : "libtiff") + ": " + buffer;
}

void IgnoreTiffWarning(const char*, const char*, va_list) {}

// The handlers are process-wide; setting them before each open catches messages whatever was
// installed before.
void QuietTiff() {
  TIFFSetErrorHandler(KeepTiffError);
  TIFFSetWarningHandler(IgnoreTiffWarning);
}

// `number` is the zero-based page index and `count` the page total, as the PAGENUMBER pair.
bool WriteTiffPage(TIFF* tif, const FaxBitmap& page, int number, int count) {
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_FILLBITS);  // 1-D, EOLs byte aligned
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0f);
  // 98 or 196 lines per inch; IsFine reads this back with its 150 threshold.
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.fine ? 196.0f : 98.0f);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // The whole page is one strip, so the rows must be written in order from 0.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.height));
  TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(number), static_cast<uint16_t>(count));
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "orvelle peer tests");
  std::vector<uint8_t> row(static_cast<size_t>(page.RowBytes()));
  for (int y = 0; y < page.height; ++y) {
    std::copy_n(page.Row(y), row.size(), row.begin());  // libtiff may scribble on it
    if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
  }
  return TIFFWriteDirectory(tif) != 0;
}

// 196 per inch is fine and 98 standard; 77.17 per centimetre is 196 per inch, so it is fine too. A
// page without Y resolution counts as standard.
bool IsFine(TIFF* tif) {
  float yRes = 0;
  uint16_t unit = RESUNIT_INCH;
  if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes)) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  const float perInch = unit == RESUNIT_CENTIMETER ? yRes * 2.54f : yRes;
  return perInch > 150.0f;
}

bool ReadTiffPage(TIFF* tif, FaxBitmap& page, std::string& error) {
  uint32_t width = 0, height = 0;
  // Absent tags keep these values; without PHOTOMETRIC the page is taken as min-is-white.
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (bits != 1 || samples != 1) return Fail(error, "not a bilevel page");
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return Fail(error, "page size out of range");
  page = FaxBitmap(static_cast<int>(width), static_cast<int>(height), IsFine(tif));
  if (TIFFScanlineSize(tif) < page.RowBytes()) return Fail(error, "odd scan line size");
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
  // Width 1728 gives 216 bytes, 0 spare bits and mask 0xFF. Width 1730 gives 217 bytes, 6 spare
  // bits and mask 0xC0, keeping the last byte's two pixels.
  const int spare = page.RowBytes() * 8 - page.width;
  const auto lastMask = static_cast<uint8_t>(0xFF << spare);
  for (int y = 0; y < page.height; ++y) {
    if (TIFFReadScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0)
      return Fail(error, "row " + std::to_string(y) + ": " + LastTiffError());
    uint8_t* out = page.Row(y);
    for (int i = 0; i < page.RowBytes(); ++i)
      out[i] = photometric == PHOTOMETRIC_MINISBLACK ? static_cast<uint8_t>(~row[i]) : row[i];
    out[page.RowBytes() - 1] &= lastMask;
  }
  return true;
}

int CountDifferentPixels(const FaxBitmap& a, const FaxBitmap& b, int& firstRow, int& firstColumn) {
  int count = 0;
  firstRow = firstColumn = -1;
  for (int y = 0; y < a.height; ++y) {
    // Equal rows are skipped by bytes; both pages must have the same size, which ComparePages
    // checks first.
    if (std::equal(a.Row(y), a.Row(y) + a.RowBytes(), b.Row(y))) continue;
    for (int x = 0; x < a.width; ++x) {
      if (a.Black(x, y) == b.Black(x, y)) continue;
      // The first difference is kept in row-then-column order; -1, -1 when none.
      if (count++ == 0) {
        firstRow = y;
        firstColumn = x;
      }
    }
  }
  return count;
}

// `msbFirst` picks whether bit 0 of a byte is its highest or its lowest bit.
int BitAt(const std::string& data, size_t bit, bool msbFirst) {
  const auto byte = static_cast<unsigned char>(data[bit / 8]);
  return (byte >> (msbFirst ? 7 - bit % 8 : bit % 8)) & 1;
}

// Cuts the RTC (six EOLs in a row) off raw MH data: fax2tiff would turn its
// EOLs into white rows. An EOL is 11 or more zeros and a one; two back to
// back occur only in RTC, as every row holds at least one code. Zeros before
// the RTC's first 12-bit EOL may end the last row's code, so they stay.
std::string WithoutRtc(std::string data, bool msbFirst) {
  // Counts zeros since the last one bit; a one after 11 or more zeros ends an EOL.
  int zeros = 0;
  bool lastOneEndedEol = false;
  size_t firstEolEnd = 0;
  for (size_t bit = 0; bit < data.size() * 8; ++bit) {
    if (BitAt(data, bit, msbFirst) == 0) {
      ++zeros;
      continue;
    }
    const bool eol = zeros >= 11;
    if (eol && lastOneEndedEol) {
      // With the first EOL's one at bit 40, keep is 29: data shrinks to 4 bytes, keepBits is 5,
      // and the last byte is masked with 0xF8 (MSB first) or 0x1F (LSB first).
      const size_t keep = firstEolEnd - 11;  // bits before the RTC
      const int keepBits = static_cast<int>(keep % 8);
      data.resize((keep + 7) / 8);
      if (keepBits != 0) {
        const auto mask = static_cast<unsigned char>(msbFirst ? 0xFF << (8 - keepBits)
                                                              : 0xFF >> (8 - keepBits));
        data.back() = static_cast<char>(static_cast<unsigned char>(data.back()) & mask);
      }
      return data;
    }
    if (eol) firstEolEnd = bit;
    lastOneEndedEol = eol;
    zeros = 0;
  }
  // Without two EOLs in a row the data is returned unchanged.
  return data;
}

std::string Size(const FaxBitmap& p) {
  return std::to_string(p.width) + "x" + std::to_string(p.height) + (p.fine ? " fine" : " standard");
}

}  // namespace

// Zero-filled, (w + 7) / 8 bytes per row: 216 for a 1728-pixel row.
FaxBitmap::FaxBitmap(int w, int h, bool isFine)
    : width(w), height(h), fine(isFine), bits(static_cast<size_t>((w + 7) / 8) * h, 0) {}

// Clipped to the page: parts outside are dropped, and nothing is drawn for a zero or negative
// size.
void FaxBitmap::FillRect(int x, int y, int w, int h) {
  for (int row = std::max(y, 0); row < std::min(y + h, height); ++row)
    for (int column = std::max(x, 0); column < std::min(x + w, width); ++column)
      SetBlack(column, row);
}

bool ParsePbm(std::string_view data, bool fine, FaxBitmap& page, std::string& error) {
  // P1 is the plain text form, P4 the packed binary form.
  if (data.size() < 2 || data[0] != 'P' || (data[1] != '1' && data[1] != '4'))
    return Fail(error, "not a PBM file (P1 or P4)");
  size_t pos = 2;
  int width = 0, height = 0;
  if (!ParseHeaderNumber(data, pos, width) || !ParseHeaderNumber(data, pos, height))
    return Fail(error, "bad PBM size");
  // PBM has no resolution, so the caller says whether the page is fine.
  page = FaxBitmap(width, height, fine);
  if (data[1] == '1') {
    if (!ParsePlainBits(data, pos, page)) return Fail(error, "PBM bits missing or bad");
    return true;
  }
  ++pos;  // the single white space after the height
  // Exactly bits.size() bytes are taken; anything after them is ignored.
  if (pos > data.size() || data.size() - pos < page.bits.size())
    return Fail(error, "PBM data shorter than its size says");
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(pos), page.bits.size(), page.bits.begin());
  const int spare = page.RowBytes() * 8 - width;
  // Clears the padding after each row's last pixel.
  for (int y = 0; y < height; ++y) page.Row(y)[page.RowBytes() - 1] &= static_cast<uint8_t>(0xFF << spare);
  return true;
}

bool ReadPbm(const std::string& path, bool fine, FaxBitmap& page, std::string& error) {
  // Binary mode keeps P4 bytes as they are.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open " + path);
  std::stringstream content;
  content << in.rdbuf();
  const std::string data = content.str();
  return ParsePbm(data, fine, page, error);
}

bool WritePbm(const std::string& path, const FaxBitmap& page, std::string& error) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << page.width << ' ' << page.height << '\n';
  // Rows go out as stored, which matches P4's packing of (width + 7) / 8 bytes per row.
  out.write(reinterpret_cast<const char*>(page.bits.data()), static_cast<std::streamsize>(page.bits.size()));
  // The stream state also covers a file that could not be opened.
  if (!out) return Fail(error, "cannot write " + path);
  return true;
}

bool WriteTiffF(const std::string& path, const std::vector<FaxBitmap>& pages, std::string& error) {
  QuietTiff();
  TiffFile tif(TIFFOpen(path.c_str(), "w"));
  if (!tif) return Fail(error, "cannot create " + path + ": " + LastTiffError());
  const int count = static_cast<int>(pages.size());
  // Each page becomes its own TIFF directory.
  for (int i = 0; i < count; ++i)
    if (!WriteTiffPage(tif.get(), pages[static_cast<size_t>(i)], i, count))
      return Fail(error, "writing page " + std::to_string(i + 1) + ": " + LastTiffError());
  return true;
}

bool ReadTiffPages(const std::string& path, std::vector<FaxBitmap>& pages, std::string& error) {
  QuietTiff();
  pages.clear();
  TiffFile tif(TIFFOpen(path.c_str(), "r"));
  if (!tif) return Fail(error, "cannot open " + path + ": " + LastTiffError());
  // After opening, the first directory is current; TIFFReadDirectory moves to the next and returns
  // false after the last.
  do {
    FaxBitmap page;
    if (!ReadTiffPage(tif.get(), page, error))
      return Fail(error, path + " page " + std::to_string(pages.size() + 1) + ": " + error);
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(tif.get()));
  return true;
}

bool RawMhPagesToTiffF(const std::vector<std::string>& rawPages, bool fine, bool msbFirst,
                       const std::string& path, std::string& error) {
  // Nine fixed arguments end with the output path; the trimmed page files follow them.
  std::vector<std::string> argv = {"fax2tiff", "-1", msbFirst ? "-M" : "-L", "-R",
                                   fine ? "196" : "98", "-5", "-a", "-o", path};
  for (size_t i = 0; i < rawPages.size(); ++i) {
    std::ifstream in(rawPages[i], std::ios::binary);
    if (!in) return Fail(error, "cannot open " + rawPages[i]);
    std::stringstream content;
    content << in.rdbuf();
    const std::string trimmed = path + ".page" + std::to_string(i + 1);
    std::ofstream out(trimmed, std::ios::binary);
    // Each raw page is written to path + ".pageN" with its RTC cut off.
    out << WithoutRtc(content.str(), msbFirst);
    if (!out) return Fail(error, "cannot write " + trimmed);
    argv.push_back(trimmed);
  }
  std::string output;
  const int status = RunProgram(argv, 60, output);
  // Starting at index 9 deletes only the temporary page files, never the output.
  for (size_t i = 9; i < argv.size(); ++i) std::filesystem::remove(argv[i]);
  if (status != 0) return Fail(error, "fax2tiff failed (" + std::to_string(status) + "): " + output);
  return true;
}

std::string ComparePages(const std::vector<FaxBitmap>& got, const std::vector<FaxBitmap>& want) {
  // A page-count mismatch is reported first; an empty result means every page matched.
  if (got.size() != want.size())
    return std::to_string(got.size()) + " pages, expected " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const std::string page = "page " + std::to_string(i + 1) + ": ";
    const FaxBitmap& g = got[i];
    const FaxBitmap& w = want[i];
    if (g.width != w.width || g.height != w.height || g.fine != w.fine)
      return page + Size(g) + ", expected " + Size(w);
    int row = 0, column = 0;
    const int different = CountDifferentPixels(g, w, row, column);
    if (different > 0)
      return page + std::to_string(different) + " pixels differ, the first at row " +
             std::to_string(row) + " column " + std::to_string(column);
  }
  return {};
}

FaxBitmap WithTopRows(const FaxBitmap& page, int rows) {
  // The added rows at the top stay zero, that is white; the page's bits are copied below them at
  // offset rows * RowBytes.
  FaxBitmap out(page.width, page.height + rows, page.fine);
  std::copy(page.bits.begin(), page.bits.end(),
            out.bits.begin() + static_cast<std::ptrdiff_t>(rows) * page.RowBytes());
  return out;
}

FaxBitmap MakeTestPage(int pageNumber, int height, bool fine) {
  FaxBitmap page(kFaxWidth, height, fine);
  page.FillRect(0, 0, kFaxWidth, 3);                   // a full black row: the longest run
  page.FillRect(0, height - 3, kFaxWidth, 3);
  page.FillRect(0, 0, 4, height);
  page.FillRect(kFaxWidth - 4, 0, 4, height);
  for (int y = 8; y < height - 8; ++y) {
    // A staircase of runs 1..63 (terminating codes) and a long makeup run.
    const int run = 1 + (y * 7 + pageNumber * 13) % 63;
    // On page 1 at y = 8, (56 + 13) % 63 = 6, so the run is 7 pixels.
    page.FillRect(16, y, run, 1);
    // At y = 8 the long run starts at x 107 and is 64 * 9 + 7 = 583 pixels long.
    page.FillRect(100 + run, y, 64 * (1 + y % 9) + run, 1);
  }
  // At most 24 rows of 8x8 squares; pageNumber flips the parity, so neighbouring pages differ.
  for (int y = 16; y < std::min(height - 16, 16 + 8 * 24); y += 8)  // checkerboard
    for (int x = 1200; x < 1600; x += 8)
      if (((x / 8) + (y / 8) + pageNumber) % 2 == 0) page.FillRect(x, y, 8, 8);
  for (int i = 0; i < pageNumber; ++i)  // tally marks tell the pages apart
    page.FillRect(1640 + i * 12, 20, 6, 40);
  // At most 600 rows with one pixel each, moving right one column every four rows and shifted by
  // (pageNumber * 3) % 16.
  for (int d = 0; d < std::min(height - 20, 600); ++d)  // a diagonal line
    page.SetBlack(1100 + d / 4 + (pageNumber * 3) % 16, 10 + d);
  return page;
}

std::vector<FaxBitmap> MakeTestPages(const std::vector<bool>& fine) {
  std::vector<FaxBitmap> pages;
  for (size_t i = 0; i < fine.size(); ++i)
    pages.push_back(MakeTestPage(static_cast<int>(i) + 1, fine[i] ? 320 : 180, fine[i]));
  return pages;
}

}  // namespace orv::peer
