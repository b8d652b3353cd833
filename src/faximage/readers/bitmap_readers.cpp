#include "faximage/readers/bitmap_readers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "faximage/readers/byte_reader.h"

namespace orv {

void TRasterLine::Clear(int bytes) {
  std::memset(Data, 0, static_cast<size_t>(std::clamp(bytes, 0, kRasterLineBytes)));
  Length = 0;
}

int ReadWholeFile(const std::string& fileName, std::vector<uint8_t>& bytes) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return errno ? -errno : -ENOENT;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return -EIO;
  return 0;
}

namespace {

// Pages wider than a raster line, or absurdly large, are refused.
constexpr int kMaxWidth = kRasterLineBytes * 8;
constexpr int kMaxHeight = 65535;
constexpr uint64_t kMaxPixels = 256ull << 20;

bool ValidPageSize(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxWidth && height <= kMaxHeight &&
         static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPixels;
}

bool AllocatePage(TMonoPage& page, int64_t width, int64_t height) {
  if (!ValidPageSize(width, height)) return false;
  page.Width = static_cast<int>(width);
  page.Height = static_cast<int>(height);
  page.BytesPerRow = static_cast<int>((width + 7) / 8);
  page.Bits.assign(static_cast<size_t>(page.BytesPerRow) * page.Height, 0);
  return true;
}

uint8_t* MutableRow(TMonoPage& page, int y) {
  return page.Bits.data() + static_cast<size_t>(y) * page.BytesPerRow;
}

// Clears the bits of the last byte that lie beyond the image width.
void ClearPadding(TMonoPage& page, int y) {
  if (page.Width % 8) MutableRow(page, y)[page.BytesPerRow - 1] &= uint8_t(0xFF00 >> (page.Width % 8));
}

// ---------------------------------------------------------------- TIFF
//
// Header: offset 0 "II" or "MM" (byte order), 2 version (16 bit), 4 offset of
// the first image directory (32 bit). Directory: 16-bit entry count, then
// 12-byte entries: tag (16), type (16), count (32), value or offset (32).

enum TiffTag : uint32_t {
  kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258, kCompression = 259,
  kPhotometric = 262, kStripOffsets = 273, kRowsPerStrip = 278, kStripByteCounts = 279,
};
constexpr uint32_t kTiffShort = 3, kTiffLong = 4;
constexpr uint32_t kCompressionNone = 1, kCompressionPackBits = 32773;
constexpr size_t kMaxStrips = 1 << 20;

struct TiffEntry {
  uint32_t type = 0, count = 0, valueOffset = 0;  // valueOffset: where the values are
};

bool TiffValues(const TByteReader& r, const TiffEntry& e, std::vector<uint32_t>& out) {
  if (e.type != kTiffShort && e.type != kTiffLong) return false;
  if (e.count == 0 || e.count > kMaxStrips) return false;
  const size_t size = e.type == kTiffShort ? 2 : 4;
  out.resize(e.count);
  for (uint32_t i = 0; i < e.count; ++i) {
    const size_t at = e.valueOffset + i * size;
    if (!(size == 2 ? r.U16(at, out[i]) : r.U32(at, out[i]))) return false;
  }
  return true;
}

bool TiffValue(const TByteReader& r, const std::map<uint32_t, TiffEntry>& entries, uint32_t tag,
               uint32_t& value) {
  auto it = entries.find(tag);
  std::vector<uint32_t> values;
  if (it == entries.end() || !TiffValues(r, it->second, values)) return false;
  value = values[0];
  return true;
}

// PackBits: a control byte n below 128 copies the next n + 1 bytes; otherwise
// the next byte is repeated 257 - n times.
bool UnpackBits(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) {
  size_t in = 0, out = 0;
  while (out < dstSize) {
    if (in >= srcSize) return false;
    const uint8_t n = src[in++];
    if (n < 128) {
      const size_t count = n + 1u;
      if (srcSize - in < count) return false;
      const size_t take = std::min(count, dstSize - out);
      std::memcpy(dst + out, src + in, take);
      in += count;
      out += take;
    } else {
      if (in >= srcSize) return false;
      const size_t count = 257u - n;
      const size_t take = std::min(count, dstSize - out);
      std::memset(dst + out, src[in++], take);
      out += take;
    }
  }
  return true;
}

}  // namespace

int DecodeTiff(const std::vector<uint8_t>& file, TMonoPage& page) {
  if (file.size() < 8) return ecBadGraphicsFormat;
  bool bigEndian;
  if (file[0] == 'I' && file[1] == 'I') bigEndian = false;
  else if (file[0] == 'M' && file[1] == 'M') bigEndian = true;
  else return ecBadGraphicsFormat;
  TByteReader r(file.data(), file.size(), bigEndian);
  uint32_t ifd = 0, count = 0;
  if (!r.U32(4, ifd) || !r.U16(ifd, count)) return ecBadGraphicsFormat;
  std::map<uint32_t, TiffEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = ifd + 2 + size_t(i) * 12;
    uint32_t tag = 0;
    TiffEntry e;
    if (!r.U16(at, tag) || !r.U16(at + 2, e.type) || !r.U32(at + 4, e.count))
      return ecBadGraphicsFormat;
    const size_t valueBytes = size_t(e.count) * (e.type == kTiffShort ? 2 : 4);
    if (valueBytes <= 4) {
      e.valueOffset = static_cast<uint32_t>(at + 8);
    } else if (!r.U32(at + 8, e.valueOffset)) {
      return ecBadGraphicsFormat;
    }
    entries[tag] = e;
  }
  uint32_t width = 0, length = 0, bits = 1, compression = kCompressionNone, photometric = 0;
  if (!TiffValue(r, entries, kImageWidth, width) || !TiffValue(r, entries, kImageLength, length))
    return ecBadGraphicsFormat;
  TiffValue(r, entries, kBitsPerSample, bits);
  TiffValue(r, entries, kCompression, compression);
  TiffValue(r, entries, kPhotometric, photometric);
  if (bits != 1 || (compression != kCompressionNone && compression != kCompressionPackBits))
    return ecBadGraphicsFormat;
  std::vector<uint32_t> offsets, byteCounts;
  if (!entries.count(kStripOffsets) || !TiffValues(r, entries[kStripOffsets], offsets))
    return ecBadGraphicsFormat;
  if (entries.count(kStripByteCounts)) TiffValues(r, entries[kStripByteCounts], byteCounts);
  uint32_t rowsPerStrip = length;
  TiffValue(r, entries, kRowsPerStrip, rowsPerStrip);
  if (rowsPerStrip == 0 || rowsPerStrip > length) rowsPerStrip = length;
  if (!AllocatePage(page, width, length)) return ecBadGraphicsFormat;

  int row = 0;
  for (size_t s = 0; s < offsets.size() && row < page.Height; ++s) {
    const int rows = std::min<int>(static_cast<int>(rowsPerStrip), page.Height - row);
    const size_t need = size_t(rows) * page.BytesPerRow;
    const size_t offset = offsets[s];
    if (offset > file.size()) return ecBadGraphicsFormat;
    size_t available = file.size() - offset;
    if (s < byteCounts.size()) available = std::min<size_t>(available, byteCounts[s]);
    uint8_t* dst = MutableRow(page, row);
    if (compression == kCompressionNone) {
      if (available < need) return ecBadGraphicsFormat;
      std::memcpy(dst, file.data() + offset, need);
    } else if (!UnpackBits(file.data() + offset, available, dst, need)) {
      return ecBadGraphicsFormat;
    }
    row += rows;
  }
  if (row < page.Height) return ecBadGraphicsFormat;
  for (int y = 0; y < page.Height; ++y) {
    if (photometric != 0)
      for (int i = 0; i < page.BytesPerRow; ++i) MutableRow(page, y)[i] ^= 0xFF;
    ClearPadding(page, y);
  }
  return 0;
}

// ---------------------------------------------------------------- PCX
//
// Header (128 bytes): 0 manufacturer (10), 1 version, 2 encoding (1 = RLE),
// 3 bits a pixel, 4 xmin, 6 ymin, 8 xmax, 10 ymax (16 bit each),
// 65 planes, 66 bytes a line (16 bit). Data: a byte of 192 or more gives a
// count (its low 6 bits) for the next byte; other bytes stand for themselves.
// In PCX 1 is white, so every data byte is inverted.

int DecodePcx(const uint8_t* data, size_t size, TMonoPage& page) {
  constexpr size_t kHeaderSize = 128;
  TByteReader r(data, size);
  uint32_t maker, encoding, bits, xmin, ymin, xmax, ymax, planes, bytesPerLine;
  if (!r.U8(0, maker) || !r.U8(2, encoding) || !r.U8(3, bits) || !r.U16(4, xmin) ||
      !r.U16(6, ymin) || !r.U16(8, xmax) || !r.U16(10, ymax) || !r.U8(65, planes) ||
      !r.U16(66, bytesPerLine) || size < kHeaderSize)
    return ecBadGraphicsFormat;
  if (maker != 10 || encoding != 1 || bits != 1 || planes > 1 || xmax < xmin || ymax < ymin)
    return ecBadGraphicsFormat;
  // The header's size is checked first; the page is allocated only for the
  // rows the data fills, so a damaged header cannot claim memory the file
  // does not hold.
  const int64_t width = int64_t(xmax) - xmin + 1, height = int64_t(ymax) - ymin + 1;
  if (!ValidPageSize(width, height)) return ecBadGraphicsFormat;
  const size_t lineBytes = std::max<size_t>(bytesPerLine, size_t((width + 7) / 8));
  // Decode the run-length data until it is used up or the header's height is
  // filled; runs may cross line ends.
  // One data byte expands to at most 63, which bounds the buffer for any
  // header a damaged file may carry.
  std::vector<uint8_t> decoded(std::min(lineBytes * size_t(height), (size - kHeaderSize) * 63));
  size_t in = kHeaderSize, out = 0;
  while (out < decoded.size() && in < size) {
    uint8_t b = data[in++];
    size_t count = 1;
    if (b >= 192) {
      if (in >= size) break;
      count = b & 0x3F;
      b = data[in++];
    }
    count = std::min(count, decoded.size() - out);
    std::memset(decoded.data() + out, static_cast<uint8_t>(~b), count);
    out += count;
  }
  const int64_t rows = std::max<int64_t>(1, static_cast<int64_t>((out + lineBytes - 1) / lineBytes));
  if (!AllocatePage(page, width, std::min(rows, height))) return ecBadGraphicsFormat;
  decoded.resize(lineBytes * size_t(page.Height), 0);  // the last row may be partial
  for (int y = 0; y < page.Height; ++y) {
    std::memcpy(MutableRow(page, y), decoded.data() + size_t(y) * lineBytes,
                size_t(page.BytesPerRow));
    ClearPadding(page, y);
  }
  return 0;
}

// ---------------------------------------------------------------- DCX
//
// 0: the number 987654321 (32 bit); then up to 1024 offsets (32 bit) of PCX
// images, ended by 0. An image runs to the next image in file order, the
// last to the end of the file.

int DecodeDcx(const std::vector<uint8_t>& file, std::vector<TMonoPage>& pages) {
  constexpr uint32_t kDcxMagic = 987654321;
  constexpr int kMaxPages = 1024;
  TByteReader r(file.data(), file.size());
  uint32_t magic = 0;
  if (!r.U32(0, magic) || magic != kDcxMagic) return ecBadGraphicsFormat;
  std::vector<uint32_t> offsets;
  for (int i = 0; i < kMaxPages; ++i) {
    uint32_t offset = 0;
    if (!r.U32(4 + size_t(i) * 4, offset) || offset == 0) break;
    if (offset >= file.size()) return ecBadGraphicsFormat;
    offsets.push_back(offset);
  }
  if (offsets.empty()) return ecBadGraphicsFormat;
  std::vector<uint32_t> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  // Every page is an image of its own: a list that names one image many
  // times would multiply the memory a small file takes.
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return ecBadGraphicsFormat;
  pages.clear();
  for (uint32_t offset : offsets) {
    auto next = std::upper_bound(sorted.begin(), sorted.end(), offset);
    const size_t end = next == sorted.end() ? file.size() : *next;
    TMonoPage page;
    if (int rc = DecodePcx(file.data() + offset, end - offset, page); rc < 0) return rc;
    pages.push_back(std::move(page));
  }
  return 0;
}

// ---------------------------------------------------------------- BMP
//
// File header (14 bytes): 0 "BM", 10 offset of the pixel data (32 bit).
// Info header: 14 its size; 12 (core: 16-bit width/height at 18/20, bit
// count at 24) or 40 and more (32-bit width/height at 18/22, a negative
// height meaning top-down, bit count at 28, compression at 30, colours used
// at 46). The colour table follows the info header (3 bytes an entry for
// core headers, else 4). Rows are padded to 4 bytes.

int DitherThreshold(int a, int b) {
  a &= 31;
  b &= 31;
  int r = 0;
  for (int round = 0; round < 4; ++round) {
    r = (2 * r) | (((a ^ b) & 1) * 2) | (b & 1);
    a >>= 1;
    b >>= 1;
  }
  return 10 * r;
}

namespace {

struct BmpLayout {
  int64_t width = 0, height = 0;
  bool topDown = false;
  uint32_t bitCount = 0, compression = 0, dataOffset = 0;
  std::vector<uint32_t> palette;  // R + G + B of each colour table entry
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};  // 32-bit bit fields
};

int ReadBmpLayout(const std::vector<uint8_t>& file, BmpLayout& b) {
  TByteReader r(file.data(), file.size());
  uint32_t headerSize = 0;
  if (file.size() < 26 || file[0] != 'B' || file[1] != 'M') return ecBadGraphicsFormat;
  if (!r.U32(10, b.dataOffset) || !r.U32(14, headerSize)) return ecBadGraphicsFormat;
  size_t entrySize = 4;
  if (headerSize == 12) {
    uint32_t w, h;
    if (!r.U16(18, w) || !r.U16(20, h) || !r.U16(24, b.bitCount)) return ecBadGraphicsFormat;
    b.width = w;
    b.height = h;
    entrySize = 3;
  } else if (headerSize >= 40) {
    uint32_t w, h, used = 0;
    if (!r.U32(18, w) || !r.U32(22, h) || !r.U16(28, b.bitCount) || !r.U32(30, b.compression) ||
        !r.U32(46, used))
      return ecBadGraphicsFormat;
    b.width = static_cast<int32_t>(w);
    b.height = static_cast<int32_t>(h);
    if (b.height < 0) {
      b.topDown = true;
      b.height = -b.height;
    }
    if (b.compression == 3) {  // bit fields: masks in the header (v4+) or after it
      for (int i = 0; i < 3; ++i)
        if (!r.U32(54 + size_t(i) * 4, b.masks[i])) return ecBadGraphicsFormat;
    } else if (b.compression != 0) {
      return ecBadGraphicsFormat;  // run-length coded bitmaps are not read
    }
    if (b.bitCount <= 8) {
      const uint32_t entries = used ? used : (1u << b.bitCount);
      if (entries > 256) return ecBadGraphicsFormat;
      b.palette.resize(entries);
    }
  } else {
    return ecBadGraphicsFormat;
  }
  if (b.bitCount == 16 || (b.bitCount != 1 && b.bitCount != 4 && b.bitCount != 8 &&
                           b.bitCount != 24 && b.bitCount != 32))
    return ecBadGraphicsFormat;
  if (b.bitCount <= 8 && b.palette.empty()) b.palette.resize(size_t(1) << b.bitCount);
  const size_t tableAt = 14 + headerSize + (b.compression == 3 && headerSize == 40 ? 12 : 0);
  for (size_t i = 0; i < b.palette.size(); ++i) {
    uint32_t blue, green, red;
    const size_t at = tableAt + i * entrySize;
    if (!r.U8(at, blue) || !r.U8(at + 1, green) || !r.U8(at + 2, red)) return ecBadGraphicsFormat;
    b.palette[i] = red + green + blue;
  }
  return 0;
}

uint32_t MaskedChannel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = __builtin_ctz(mask);
  const uint32_t max = mask >> shift;
  return ((pixel & mask) >> shift) * 255 / max;
}

// R + G + B of pixel x of a stored row.
uint32_t BmpPixelSum(const BmpLayout& b, const uint8_t* row, int64_t x) {
  switch (b.bitCount) {
    case 1: case 4: case 8: {
      const int64_t bit = x * b.bitCount;
      const uint32_t index = (row[bit / 8] >> (8 - b.bitCount - bit % 8)) & ((1u << b.bitCount) - 1);
      return index < b.palette.size() ? b.palette[index] : 0;
    }
    case 24:
      return uint32_t(row[x * 3]) + row[x * 3 + 1] + row[x * 3 + 2];
    default: {  // 32
      const uint32_t pixel = LoadLe32(row + x * 4);
      return MaskedChannel(pixel, b.masks[0]) + MaskedChannel(pixel, b.masks[1]) +
             MaskedChannel(pixel, b.masks[2]);
    }
  }
}

}  // namespace

int DecodeBmp(const std::vector<uint8_t>& file, TMonoPage& page) {
  BmpLayout b;
  if (int rc = ReadBmpLayout(file, b); rc < 0) return rc;
  if (!AllocatePage(page, b.width, b.height)) return ecBadGraphicsFormat;
  const size_t stride = size_t((b.width * b.bitCount + 31) / 32) * 4;
  if (b.dataOffset > file.size() || (file.size() - b.dataOffset) / stride < size_t(b.height))
    return ecBadGraphicsFormat;
  const bool monochrome = b.bitCount == 1;
  for (int y = 0; y < page.Height; ++y) {
    const int64_t stored = b.topDown ? y : page.Height - 1 - y;
    const uint8_t* src = file.data() + b.dataOffset + size_t(stored) * stride;
    uint8_t* dst = MutableRow(page, y);
    for (int x = 0; x < page.Width; ++x) {
      const uint32_t sum = BmpPixelSum(b, src, x);
      // A monochrome bitmap is copied: black where its colour is the darker
      // one. Others are dithered against the ordered threshold matrix; pure
      // black stays black where the threshold is 0, so solid black areas get
      // no white dots.
      const bool black =
          monochrome ? sum < 383 : (sum == 0 || int(sum) < DitherThreshold(x, y));
      if (black) dst[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return 0;
}

namespace {

class TBitmapReader : public TInputReader {
 public:
  explicit TBitmapReader(TBitmapKind kind) : kind_(kind) {}

  int Open(const std::string& fileName) override {
    std::vector<uint8_t> file;
    if (int rc = ReadWholeFile(fileName, file); rc < 0) return rc;
    pages_.clear();
    int rc = 0;
    if (kind_ == TBitmapKind::Dcx) {
      rc = DecodeDcx(file, pages_);
    } else {
      pages_.emplace_back();
      rc = kind_ == TBitmapKind::Tiff  ? DecodeTiff(file, pages_[0])
           : kind_ == TBitmapKind::Pcx ? DecodePcx(file.data(), file.size(), pages_[0])
                                       : DecodeBmp(file, pages_[0]);
    }
    if (rc < 0) return rc;
    for (const TMonoPage& p : pages_) total_ += int64_t(p.Height) * p.BytesPerRow;
    page_ = 0;
    row_ = 0;
    return 0;
  }

  int ReadLine(TRasterLine& line, bool& endOfPage, bool& morePages) override {
    const TMonoPage& page = pages_[page_];
    endOfPage = row_ >= page.Height;
    morePages = false;
    if (endOfPage) {
      morePages = page_ + 1 < pages_.size();
      if (morePages) ++page_;
      row_ = 0;
      line.Length = 0;
      return 0;
    }
    std::memcpy(line.Data, page.Row(row_), size_t(page.BytesPerRow));
    line.Length = page.BytesPerRow;
    ++row_;
    done_ += page.BytesPerRow;
    return 0;
  }

  int ImageWidth() const override { return pages_.empty() ? 0 : pages_[page_].Width; }
  int64_t BytesToConvert() const override { return total_; }
  int64_t BytesConverted() const override { return done_; }

 private:
  TBitmapKind kind_;
  std::vector<TMonoPage> pages_;
  size_t page_ = 0;
  int row_ = 0;
  int64_t total_ = 0, done_ = 0;
};

}  // namespace

std::unique_ptr<TInputReader> MakeBitmapReader(TBitmapKind kind) {
  return std::make_unique<TBitmapReader>(kind);
}

}  // namespace orv
