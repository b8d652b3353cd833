/*
 * Reads an OFA fax file's pages as T.4 coded lines and writes them as a TIFF-F or PDF file.
 * ReadPage keeps a page's stored line records when a counting decode finds one full-width,
 * error-free row per record; otherwise Recode decodes the data and codes each row again.
 * WriteTiffF and WriteFaxPdf take the same TExportPage list and code one white line for a page
 * without rows. Both write under the ".part" name and let Publish rename it over the target,
 * removing the scratch file on any failure. ExportOfaFile chains reading and writing, carrying the
 * file's DOS date and station id.
 */
#include "faximage/export/fax_export.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "base/error_codes.h"
#include "faximage/ofa_file.h"
#include "faximage/t4_coder.h"
#include "faximage/t4_decoder.h"

namespace orv {

namespace {

// Collects decoded rows, or only counts them and checks their width.
struct TRowCollector : TRowSink {
  int width = 0;
  bool keep = false;
  int rows = 0;
  bool otherWidth = false;
  std::vector<uint8_t> bits;
  bool PutRow(std::span<const uint8_t> row) override {
    // A row whose byte count times 8 differs from the page width flags otherWidth but is still
    // counted.
    if (int(row.size()) * 8 != width) otherWidth = true;
    if (keep) {
      // Each kept row takes exactly width/8 bytes: a shorter row is padded with zero bytes and a
      // longer one is cut, so bits always holds stride * rows bytes for Recode to index.
      const size_t stride = size_t(width / 8);
      const size_t at = bits.size();
      bits.resize(at + stride, 0);
      std::memcpy(bits.data() + at, row.data(), std::min(stride, row.size()));
    }
    ++rows;
    return true;
  }
};

// The page's rows coded again, one coded line each.
void Recode(std::span<const uint8_t> stream, TExportPage& page) {
  TRowCollector rows;
  rows.width = page.width;
  rows.keep = true;
  TT4Decoder decoder(rows);
  decoder.Feed(stream);
  decoder.Feed(kT4AlignedEol);  // closes a last line that has no EOL after it
  decoder.Finish();
  page.coded.clear();
  page.rows = rows.rows;
  page.recoded = true;
  // One coded line's scratch buffer, reused by every call on the same thread instead of being
  // allocated per row.
  static thread_local uint8_t line[kMaxCodedLineBytes];
  const TCodeLineOptions options{page.width, 0, false};
  const size_t stride = size_t(page.width / 8);
  for (int y = 0; y < rows.rows; ++y) {
    const size_t n = CodeRasterLine({rows.bits.data() + stride * size_t(y), stride}, options, line);
    page.coded.insert(page.coded.end(), line, line + n);
  }
}

// A record equal byte for byte to kT4EndOfPage ends the page's records; it is neither added to the
// stream nor counted.
bool IsEndOfPageRecord(const std::vector<uint8_t>& record) {
  return record.size() == sizeof kT4EndOfPage &&
         std::memcmp(record.data(), kT4EndOfPage, sizeof kT4EndOfPage) == 0;
}

int ReadPage(TOfaReader& reader, int n, TExportPage& page) {
  TOfaPageHeader header;
  if (int rc = reader.LocatePage(n, &header); rc < 0) return rc;
  page.width = header.Wide() ? kFaxWidthWide : kFaxWidthNormal;
  page.fine = header.Fine();
  std::vector<uint8_t> stream;
  int records = 0;
  if (header.LineRecords()) {
    std::vector<uint8_t> record;
    int rc;
    // ReadLineRecord gives 1 for each record read; any other value ends the loop, and a negative
    // one is returned as the page's error.
    while ((rc = reader.ReadLineRecord(record)) == 1) {
      if (IsEndOfPageRecord(record)) break;
      stream.insert(stream.end(), record.begin(), record.end());
      ++records;
    }
    if (rc < 0) return rc;
    // The stored lines are used as they are when each decodes to one whole
    // line of the page's width and nothing is wrong with them.
    TRowCollector count;
    count.width = page.width;
    TT4Decoder decoder(count);
    decoder.Feed(stream);
    decoder.Feed(kT4AlignedEol);  // the EOL that ends the last stored line
    decoder.Finish();
    const TT4DecodeStats& stats = decoder.Stats();
    // The record count must match the decoded rows, so a record holding two lines (for example 2
    // records decoding to 3 rows) sends the page to Recode.
    if (count.rows == records && !count.otherWidth && stats.codingErrors == 0 && stats.badLines == 0) {
      page.rows = records;
      page.coded = std::move(stream);
      page.recoded = false;
      return 0;
    }
  } else {
    std::vector<uint8_t> block;
    int rc;
    while ((rc = reader.ReadBlock(block)) == 1) stream.insert(stream.end(), block.begin(), block.end());
    if (rc < 0) return rc;
  }
  Recode(stream, page);
  return 0;
}

// A DOS date-time packs years since 1980 in bits 25-31, month 21-24, day 16-20, hour 11-15, minute
// 5-10 and seconds/2 in 0-4; year 44, month 3, day 15, 10:30 and 21 give "2024:03:15 10:30:42".
// Zero means no date: the local time now is used.
std::string TiffDateTime(uint32_t dos) {
  char text[32];
  if (dos != 0) {
    std::snprintf(text, sizeof text, "%04u:%02u:%02u %02u:%02u:%02u", (dos >> 25) + 1980, (dos >> 21) & 15,
                  (dos >> 16) & 31, (dos >> 11) & 31, (dos >> 5) & 63, (dos & 31) * 2);
    return text;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
  return text;
}

// The scratch name a file is written under until it is complete.
std::string PartName(const std::string& out) { return out + ".part"; }

int Publish(const std::string& out) {
  if (std::rename(PartName(out).c_str(), out.c_str()) != 0) {
    // errno is taken before unlink, which may change it; the scratch file is removed and the
    // target left as it was.
    const int rc = -errno;
    ::unlink(PartName(out).c_str());
    return rc;
  }
  return 0;
}

// Returning nonzero marks libtiff's message as handled, so nothing is printed.
int QuietTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

int ReadExportPages(const std::string& ofaFile, std::vector<TExportPage>& pages, uint32_t* dosDateTime,
                    std::string* stationId) {
  pages.clear();
  TOfaReader reader;
  if (int rc = reader.Open(ofaFile); rc < 0) return rc;
  const int count = reader.Header().pageCount;
  // A file without pages is refused as a bad fax format.
  if (count == 0) return ecFaxBadFormat;
  if (dosDateTime) *dosDateTime = reader.Header().dateTime;
  if (stationId) *stationId = reader.Header().stationId;
  for (int n = 1; n <= count; ++n) {
    TExportPage page;
    if (int rc = ReadPage(reader, n, page); rc < 0) return rc;
    pages.push_back(std::move(page));
  }
  return 0;
}

int WriteTiffF(const std::vector<TExportPage>& pages, const TExportInfo& info, const std::string& outFile) {
  // TIFF's PageNumber tag holds 16-bit values, so more than 65535 pages cannot be numbered.
  if (pages.empty() || pages.size() > 65535) return ecBadArgument;
  const std::string part = PartName(outFile);
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiff, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiff, nullptr);
  TIFF* tif = TIFFOpenExt(part.c_str(), "w", options);
  TIFFOpenOptionsFree(options);
  // libtiff may fail without setting errno; -EIO is returned then.
  if (!tif) return errno ? -errno : -EIO;
  const std::string dateTime = info.dateTime.empty() ? TiffDateTime(0) : info.dateTime;
  bool ok = true;
  for (size_t i = 0; i < pages.size() && ok; ++i) {
    const TExportPage& p = pages[i];
    // A page without rows still needs one: TIFF has no empty image.
    static const std::vector<uint8_t> kWhite1728(std::begin(kT4WhiteLine1728), std::end(kT4WhiteLine1728));
    std::vector<uint8_t> white;
    const std::vector<uint8_t>* coded = &p.coded;
    int rows = p.rows;
    // A zeroed raster line of the page's width is coded as the single row.
    if (rows == 0) {
      uint8_t line[kMaxCodedLineBytes];
      const uint8_t blank[kMaxLineBytes] = {};
      const size_t n = CodeRasterLine({blank, size_t(p.width / 8)}, {p.width, 0, false}, line);
      white.assign(line, line + n);
      coded = &white;
      rows = 1;
    }
    // The && chain stops at the first field libtiff refuses; ok then false also ends the page
    // loop.
    ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
         TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width)) &&
         TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rows)) &&
         TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1)) &&
         TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1)) &&
         TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3) &&
         TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
         TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB) &&
         TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_FILLBITS)) &&
         TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
         TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rows)) &&
         TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0f) &&
         TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.fine ? 196.0f : 98.0f) &&
         TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
         TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(pages.size())) &&
         TIFFSetField(tif, TIFFTAG_SOFTWARE, info.software.c_str()) &&
         TIFFSetField(tif, TIFFTAG_DATETIME, dateTime.c_str()) &&
         TIFFSetField(tif, TIFFTAG_CLEANFAXDATA, uint16_t(p.recoded ? CLEANFAXDATA_REGENERATED : CLEANFAXDATA_CLEAN));
    if (ok && !info.stationId.empty()) ok = TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, info.stationId.c_str());
    // The coded lines go in unchanged as strip 0; TIFFWriteDirectory then closes this page's
    // directory so the next page starts a new one.
    ok = ok && TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(coded->data()), tmsize_t(coded->size())) >= 0 &&
         TIFFWriteDirectory(tif);
  }
  // The file is always closed, but flushed only when every page was written; on failure the
  // scratch file is removed and -EIO returned.
  const bool flushed = ok && TIFFFlush(tif);
  TIFFClose(tif);
  if (!flushed) {
    ::unlink(part.c_str());
    return -EIO;
  }
  return Publish(outFile);
}

namespace {

// Swaps nibbles, then bit pairs, then single bits: 0x01 becomes 0x10, 0x40, then 0x80.
uint8_t Reversed(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

struct TBitReverseTable {
  uint8_t map[256];
  TBitReverseTable() {
    for (int i = 0; i < 256; ++i) map[i] = Reversed(uint8_t(i));
  }
};

// A page size in points with 4 decimals, cut rather than rounded: a
// renderer at the fax resolution then gets exactly the fax's pixels (a size
// a hair above them would be rounded up to one pixel more).
std::string Real(double v) {
  char text[32];
  // 1728 pixels give 1728 * 72 / 204 = 609.88235...; cut to "609.8823". Trailing zeros and a bare
  // point are then stripped: 72.5000 gives "72.5", 100.0000 gives "100".
  std::snprintf(text, sizeof text, "%.4f", std::floor(v * 10000.0) / 10000.0);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// Joins pieces of text (instead of "literal" + std::string chains).
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// Text for a PDF literal string: only printable ASCII, with \ ( ) escaped.
std::string PdfText(const std::string& in) {
  std::string out;
  for (char c : in) {
    // Bytes outside 32..126, including any non-ASCII byte, become '?', so the string never needs
    // an encoding.
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += (c >= 32 && c < 127) ? c : '?';
  }
  return out;
}

}  // namespace

int WriteFaxPdf(const std::vector<TExportPage>& pages, const TExportInfo& info, const std::string& outFile) {
  if (pages.empty()) return ecBadArgument;
  static const TBitReverseTable kReverse;
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;  // of objects 1, 2, ...
  // Records where object `number` starts, for the xref table; offsets is indexed by number - 1.
  auto begin = [&](size_t number) {
    if (offsets.size() < number) offsets.resize(number, 0);
    offsets[number - 1] = pdf.size();
    pdf += std::to_string(number);
    pdf += " 0 obj\n";
  };
  // Objects: 1 catalog, 2 page tree, 3 info, then per page: page, contents, image.
  const size_t n = pages.size();
  // Page i takes objects 4 + 3i (page), 5 + 3i (contents) and 6 + 3i (image): page 0 uses 4, 5, 6
  // and page 1 uses 7, 8, 9.
  auto pageObject = [](size_t i) { return 4 + 3 * i; };
  begin(1);
  pdf += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  begin(2);
  pdf += "<< /Type /Pages /Count ";
  pdf += std::to_string(n);
  pdf += " /Kids [";
  for (size_t i = 0; i < n; ++i) {
    pdf += std::to_string(pageObject(i));
    pdf += " 0 R ";
  }
  pdf += "] >>\nendobj\n";
  std::string date = info.dateTime.empty() ? TiffDateTime(0) : info.dateTime;  // YYYY:MM:DD HH:MM:SS
  std::string pdfDate = "D:";
  // Only the digits are kept: "2024:03:15 10:30:42" becomes "D:20240315103042".
  for (char c : date)
    if (c >= '0' && c <= '9') pdfDate += c;
  begin(3);
  pdf += "<< /Producer (";
  pdf += PdfText(info.software);
  pdf += ") /Creator (";
  pdf += PdfText(info.software);
  pdf += ") /CreationDate (";
  pdf += pdfDate;
  pdf += ")";
  if (!info.stationId.empty()) {
    pdf += " /Subject (";
    pdf += PdfText(info.stationId);
    pdf += ")";
  }
  pdf += " >>\nendobj\n";
  for (size_t i = 0; i < n; ++i) {
    const TExportPage& p = pages[i];
    // A page without rows is drawn as one white line, so its height is never zero.
    const int rows = std::max(p.rows, 1);
    // The page's size in points at 72 a inch: 204 pixels a inch across and 98 or 196 lines a inch
    // down.
    const double w = p.width * 72.0 / 204.0, h = rows * 72.0 / (p.fine ? 196.0 : 98.0);
    const size_t po = pageObject(i);
    begin(po);
    pdf += Cat({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ", Real(w), " ", Real(h),
                "] /Resources << /XObject << /Im0 ", std::to_string(po + 2), " 0 R >> >> /Contents ",
                std::to_string(po + 1), " 0 R >>\nendobj\n"});
    // Scales the image's unit square to the whole MediaBox.
    const std::string content = Cat({"q ", Real(w), " 0 0 ", Real(h), " 0 0 cm /Im0 Do Q\n"});
    begin(po + 1);
    pdf += Cat({"<< /Length ", std::to_string(content.size()), " >>\nstream\n", content, "endstream\nendobj\n"});
    begin(po + 2);
    std::string image;
    if (p.rows == 0) {
      // One white line: a page without rows still shows as a page.
      uint8_t line[kMaxCodedLineBytes];
      const uint8_t blank[kMaxLineBytes] = {};
      const size_t len = CodeRasterLine({blank, size_t(p.width / 8)}, {p.width, 0, false}, line);
      image.assign(line, line + len);
    } else {
      image.assign(p.coded.begin(), p.coded.end());
    }
    // The stored bits run least significant first, while CCITTFaxDecode reads each byte from its
    // most significant bit, so every byte is reversed.
    for (char& c : image) c = static_cast<char>(kReverse.map[static_cast<uint8_t>(c)]);
    // K 0 selects pure 1-D coding; Rows gives the row count, so no end-of-block sequence is
    // needed.
    pdf += Cat({"<< /Type /XObject /Subtype /Image /Width ", std::to_string(p.width), " /Height ",
                std::to_string(rows),
                " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns ",
                std::to_string(p.width), " /Rows ", std::to_string(rows),
                " /EndOfBlock false /BlackIs1 false >> /Length ", std::to_string(image.size()), " >>\nstream\n"});
    pdf += image;
    pdf += "\nendstream\nendobj\n";
  }
  const size_t xref = pdf.size();
  // Entry 0 is the free list head, then one 20-byte entry per object; objects are numbered 1 to 3
  // + 3n without gaps, so every offset is set.
  pdf += Cat({"xref\n0 ", std::to_string(offsets.size() + 1), "\n0000000000 65535 f \n"});
  for (size_t off : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    pdf += entry;
  }
  pdf += Cat({"trailer\n<< /Size ", std::to_string(offsets.size() + 1), " /Root 1 0 R /Info 3 0 R >>\nstartxref\n",
              std::to_string(xref), "\n%%EOF\n"});

  const std::string part = PartName(outFile);
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return errno ? -errno : -EIO;
  const bool written = std::fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
  const int closed = std::fclose(f);
  // fclose is checked as well, since buffered data may only fail to reach the file when it is
  // closed.
  if (!written || closed != 0) {
    ::unlink(part.c_str());
    return -EIO;
  }
  return Publish(outFile);
}

int ExportOfaFile(const std::string& ofaFile, TExportFormat format, const std::string& outFile) {
  std::vector<TExportPage> pages;
  uint32_t dos = 0;
  TExportInfo info;
  if (int rc = ReadExportPages(ofaFile, pages, &dos, &info.stationId); rc < 0) return rc;
  info.dateTime = TiffDateTime(dos);
  // Any format other than Tiff is written as PDF.
  return format == TExportFormat::Tiff ? WriteTiffF(pages, info, outFile) : WriteFaxPdf(pages, info, outFile);
}

}  // namespace orv
