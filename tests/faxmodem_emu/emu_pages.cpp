/*
 * Builds deterministic test pages and moves them between raster form, T.4 coded bytes and OFA
 * files, so tests can compare what arrived with what was sent. MakePage draws a bitmap, and
 * CodePage codes it into a byte stream. DecodePage and ReadOfaPages turn data back into bitmaps
 * through TCollect, a row sink that fills a TRasterBitmap. WriteOfa codes each row into its own
 * line record. ComparePages reports the first difference between two page lists.
 */
#include "emu_pages.h"

#include "faximage/ofa_file.h"
#include "faximage/t4_coder.h"
#include "faximage/t4_decoder.h"

namespace orv::emu::test {
namespace {

// Row sink that appends each decoded row to a caller-owned bitmap, which must outlive it.
class TCollect : public TRowSink {
 public:
  explicit TCollect(TRasterBitmap& b) : b_(b) {}
  bool PutRow(std::span<const uint8_t> row) override {
    // The width is taken from the first row, in pixels: a 216-byte row gives 1728. The height
    // starts at 0 and grows with each appended row.
    if (b_.width == 0) b_.Resize(static_cast<int>(row.size() * 8), 0);
    b_.AppendRow(row);
    return true;
  }

 private:
  TRasterBitmap& b_;
};

}  // namespace

TRasterBitmap MakePage(int n, int rows) {
  TRasterBitmap page;
  page.Resize(kFaxWidthNormal, rows);
  for (int y = 0; y < rows; ++y) {
    auto row = page.Row(y);
    for (int x = 0; x < 216; ++x) {
      // Bar pattern that shifts with n. For n=1, y=0, bytes 2, 5, 8, 9 … are set to 0xFF, because
      // (0 + x/4 + 1) % 3 == 0 for x/4 = 2, 5, ….
      if ((y / 8 + x / 4 + n) % 3 == 0) row[x] = 0xFF;
      if (y % 16 < 8 && x % 2 == 0 && x > 100) row[x] ^= 0xAA;
      // For n=1 the marked byte moves one to the right per row (13, 14, …), wrapping at 216.
      if (x == (n * 13 + y) % 216) row[x] = static_cast<uint8_t>(0x10 + n);  // DLE-looking bytes in the code
    }
  }
  return page;
}

Bytes CodePage(const TRasterBitmap& page) {
  Bytes out;
  uint8_t buf[kMaxCodedLineBytes];
  TCodeLineOptions options;
  for (int y = 0; y < page.height; ++y) {
    // One buffer is reused for every row; only the first n bytes of each coded line are copied
    // out.
    const size_t n = CodeRasterLine(page.Row(y), options, buf);
    out.insert(out.end(), buf, buf + n);
  }
  out.insert(out.end(), std::begin(kT4EndOfPage), std::end(kT4EndOfPage));
  return out;
}

TRasterBitmap DecodePage(const Bytes& coded) {
  TRasterBitmap page;
  TCollect sink(page);
  TT4Decoder decoder(sink);
  // The whole page is fed at once; Finish is called after Feed so the decoder ends the page.
  decoder.Feed(coded);
  decoder.Finish();
  return page;
}

bool WriteOfa(const std::string& path, const std::vector<TRasterBitmap>& pages, bool fine) {
  TOfaWriter writer;
  if (writer.Create(path) != 0) return false;
  uint8_t buf[kMaxCodedLineBytes];
  for (const TRasterBitmap& page : pages) {
    // Any nonzero status aborts the whole write, leaving whatever was already written to the file.
    if (writer.StartPage(static_cast<uint16_t>(pfLineRecords | (fine ? pfFine : 0))) != 0) return false;
    for (int y = 0; y < page.height; ++y) {
      const size_t n = CodeRasterLine(page.Row(y), TCodeLineOptions{}, buf);
      if (writer.WriteLineRecord(std::span<const uint8_t>(buf, n)) != 0) return false;
    }
    if (writer.EndPage() != 0) return false;
  }
  return writer.Finish("test") == 0;
}

std::vector<TRasterBitmap> ReadOfaPages(const std::string& path) {
  std::vector<TRasterBitmap> pages;
  TOfaReader reader;
  if (reader.Open(path) != 0) return pages;
  // Pages are numbered from 1. The first page that fails to decode ends the loop, so the result
  // holds only the pages before it. A file that fails to open gives an empty list.
  for (int n = 1; n <= reader.Header().pageCount; ++n) {
    TRasterBitmap page;
    TCollect sink(page);
    if (reader.DecodePage(n, sink) != 0) break;
    pages.push_back(page);
  }
  return pages;
}

std::string ComparePages(const std::vector<TRasterBitmap>& got, const std::vector<TRasterBitmap>& want) {
  // Count, then height, then bitmap bits are checked, in that order. Example: 2 pages against 3
  // gives "2 pages, expected 3".
  if (got.size() != want.size())
    return std::to_string(got.size()) + " pages, expected " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i].height != want[i].height)
      return "page " + std::to_string(i + 1) + ": " + std::to_string(got[i].height) + " rows, expected " +
             std::to_string(want[i].height);
    if (got[i].bits != want[i].bits) return "page " + std::to_string(i + 1) + " differs";
  }
  return {};
}

}  // namespace orv::emu::test
