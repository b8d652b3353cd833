// Fax pages as plain 1-bit bitmaps for the peer tests: reading and writing
// PBM, writing the TIFF-F files a far end sends, reading the TIFF files a far
// end received, and comparing pages pixel for pixel. Independent of the
// program's own image code, so that a fault there cannot hide in both sides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::peer {

constexpr int kFaxWidth = 1728;

// One page: rows of (width + 7) / 8 bytes, leftmost pixel in the most
// significant bit, 1 = black. `fine` is 196 lines per inch, else 98.
struct FaxBitmap {
  int width = 0;
  int height = 0;
  bool fine = false;
  std::vector<uint8_t> bits;

  FaxBitmap() = default;
  FaxBitmap(int w, int h, bool isFine);
  int RowBytes() const { return (width + 7) / 8; }
  uint8_t* Row(int y) { return bits.data() + static_cast<size_t>(y) * RowBytes(); }
  const uint8_t* Row(int y) const { return bits.data() + static_cast<size_t>(y) * RowBytes(); }
  bool Black(int x, int y) const { return (Row(y)[x / 8] >> (7 - x % 8)) & 1; }
  void SetBlack(int x, int y) { Row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }
  void FillRect(int x, int y, int w, int h);
};

// PBM, raw (P4) or plain (P1). PBM carries no resolution: `fine` is given.
bool ParsePbm(std::string_view data, bool fine, FaxBitmap& page, std::string& error);
bool ReadPbm(const std::string& path, bool fine, FaxBitmap& page, std::string& error);
bool WritePbm(const std::string& path, const FaxBitmap& page, std::string& error);

// A TIFF-F file (1-D MH, 204 dpi across, 98 or 196 lpi, one strip a page).
bool WriteTiffF(const std::string& path, const std::vector<FaxBitmap>& pages, std::string& error);
// Every page of a bilevel TIFF file, whatever its compression.
bool ReadTiffPages(const std::string& path, std::vector<FaxBitmap>& pages, std::string& error);
// Raw MH pages (one file per page, as a modem delivers or an encoder writes
// them) into one TIFF-F file, through libtiff's fax2tiff.
bool RawMhPagesToTiffF(const std::vector<std::string>& rawPages, bool fine, bool msbFirst,
                       const std::string& path, std::string& error);

// Empty when the pages are identical in count, size, resolution and every
// pixel; otherwise what differs first, for a test failure message.
std::string ComparePages(const std::vector<FaxBitmap>& got, const std::vector<FaxBitmap>& want);

// A page with white rows added on top (where a sender put its header band).
FaxBitmap WithTopRows(const FaxBitmap& page, int rows);

// A deterministic page with long and short runs, all run lengths a row can
// hold, a checkerboard and a page-number mark, so pages differ from each other.
FaxBitmap MakeTestPage(int pageNumber, int height, bool fine);
// Test pages 1, 2, ... of a fax, page i fine when fine[i] (320 rows fine,
// 180 standard).
std::vector<FaxBitmap> MakeTestPages(const std::vector<bool>& fine);

}  // namespace orv::peer
