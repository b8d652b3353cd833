/*
 * Decodes a TIFF file for fax conversion, either through the converter's own TIFF bitmap reader
 * or, for other files, through libtiff reading the whole file from memory via the Mem callbacks.
 * Each libtiff page becomes a 1-bit TMonoPage (1 = black). Bilevel strip pages are copied scanline
 * by scanline; all others go through RGBA and are dithered. Width, height, page count and total
 * decoded bytes are limited. FitTiffPage then fits each page to the fax width and resolution, and
 * TTiffReader hands out the fitted rows one line at a time after Open; when the own reader is
 * chosen, most calls are forwarded to it.
 */
#include "faximage/readers/tiff_fax_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "faximage/readers/byte_reader.h"

namespace orv {

namespace {

// Together with the width check in ReadPage, this keeps BytesPerRow at most kRasterLineBytes, so
// ReadLine's copy fits a TRasterLine.
constexpr int kMaxWidth = kRasterLineBytes * 8;
constexpr int kMaxHeight = 65535;
// All pages of a file together, decoded at 1 bit a pixel.
constexpr uint64_t kMaxTotalBytes = 512ull << 20;
// The largest single allocation libtiff may make for one file.
constexpr tmsize_t kMaxLibtiffAlloc = 256 << 20;

// libtiff reads the file from memory through these.
struct TMemoryFile {
  const std::vector<uint8_t>* bytes;
  uint64_t at = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<TMemoryFile*>(h);
  if (size <= 0 || f->at >= f->bytes->size()) return 0;
  // Clamped to what is left: with 10 bytes, at = 8 and size = 4, two bytes are copied.
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), f->bytes->size() - f->at);
  std::memcpy(buf, f->bytes->data() + f->at, n);
  f->at += n;
  return static_cast<tmsize_t>(n);
}
// The handle is opened read-only ("r"), so writes always fail.
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<TMemoryFile*>(h);
  uint64_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->bytes->size() : 0;
  f->at = base + offset;  // reads past the end return nothing
  return f->at;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<TMemoryFile*>(h)->bytes->size(); }
// Returning 0 offers no mapping; the "m" in OpenMemory's mode also turns mapping off.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages are dropped: a bad file is reported by the return code.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffCloser>;

// mem must outlive the returned handle, because libtiff keeps its address for the callbacks. A
// null handle means libtiff could not open the file.
TTiffHandle OpenMemory(TMemoryFile& mem) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  TIFF* tif = TIFFClientOpenExt("input.tif", "rm", &mem, MemRead, MemWrite, MemSeek, MemClose,
                                MemSize, MemMap, MemUnmap, options);
  TIFFOpenOptionsFree(options);
  return TTiffHandle(tif);
}

float VerticalDpi(TIFF* tif) {
  float y = 0;
  uint16_t unit = RESUNIT_INCH;
  // !(y > 0) also rejects NaN. A missing, non-positive or huge resolution gives 0, "unknown".
  if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) || !(y > 0) || y > 100000) return 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Centimetres become inches: 77 lines a centimetre give about 195.6 lines an inch.
  if (unit == RESUNIT_CENTIMETER) return y * 2.54f;
  if (unit == RESUNIT_NONE) return 0;
  return y;
}

uint8_t* RowOf(TMonoPage& page, int y) {
  return page.Bits.data() + static_cast<size_t>(y) * static_cast<size_t>(page.BytesPerRow);
}

void ClearPadding(TMonoPage& page, int y) {
  // Clears the bits past the width in the last byte. Width 1725: 1725 % 8 = 5, and 0xFF00 >> 5 =
  // 0x07F8 truncates to 0xF8, keeping the five real pixels.
  if (page.Width % 8) RowOf(page, y)[page.BytesPerRow - 1] &= uint8_t(0xFF00 >> (page.Width % 8));
}

// A bilevel page, strip by strip through the scanline interface.
int ReadBilevel(TIFF* tif, uint16_t photometric, TMonoPage& page) {
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  // The copy below takes BytesPerRow bytes from line, so line must be at least that long.
  if (lineSize < page.BytesPerRow) return ecBadGraphicsFormat;
  std::vector<uint8_t> line(static_cast<size_t>(lineSize));
  for (int y = 0; y < page.Height; ++y) {
    // Rows are asked for in increasing order, as the scanline interface needs for compressed
    // strips.
    if (TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) return ecBadGraphicsFormat;
    uint8_t* dst = RowOf(page, y);
    std::memcpy(dst, line.data(), static_cast<size_t>(page.BytesPerRow));
    // 1 = black in the fax convention, which is min-is-white.
    if (photometric != PHOTOMETRIC_MINISWHITE)
      for (int i = 0; i < page.BytesPerRow; ++i) dst[i] ^= 0xFF;
    // Needed after the inversion of a min-is-black page, which turns the padding bits to 1.
    ClearPadding(page, y);
  }
  return 0;
}

// Any other page: RGBA through libtiff, then the ordered dither the BMP
// reader uses, on the pixel's grey level (transparent counts as white).
int ReadColour(TIFF* tif, TMonoPage& page) {
  // Checked before allocating 4 bytes a pixel: the cap allows about 160 MB.
  if (uint64_t(page.Width) * uint64_t(page.Height) > kMaxTiffColourPixels) return ecBadGraphicsFormat;
  std::vector<uint32_t> rgba(size_t(page.Width) * size_t(page.Height));
  // TOPLEFT puts the top row first in rgba; the final 0 stops on the first error.
  if (!TIFFReadRGBAImageOriented(tif, static_cast<uint32_t>(page.Width), static_cast<uint32_t>(page.Height),
                                 rgba.data(), ORIENTATION_TOPLEFT, 0))
    return ecBadGraphicsFormat;
  for (int y = 0; y < page.Height; ++y) {
    uint8_t* dst = RowOf(page, y);
    const uint32_t* src = rgba.data() + size_t(y) * size_t(page.Width);
    for (int x = 0; x < page.Width; ++x) {
      const uint32_t p = src[x];
      const uint32_t a = TIFFGetA(p);
      // R + G + B over white by alpha, 0..765 as DitherThreshold expects.
      const uint32_t sum = (TIFFGetR(p) + TIFFGetG(p) + TIFFGetB(p)) * a / 255 + 3 * (255 - a);
      // Bits were zeroed in ReadPage, so only black pixels are set. A sum of 0 (opaque pure black)
      // is black whatever the threshold.
      if (sum == 0 || int(sum) < DitherThreshold(x, y)) dst[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return 0;
}

// Missing tags default to 1 bit, 1 sample and no compression; a missing photometric tag counts as
// min-is-white.
int ReadPage(TIFF* tif, TTiffPage& out, uint64_t& totalBytes) {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, compression = COMPRESSION_NONE;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
    return ecBadGraphicsFormat;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
  if (!TIFFIsCODECConfigured(compression)) return ecBadGraphicsFormat;
  if (width == 0 || height == 0 || width > uint32_t(kMaxWidth) || height > uint32_t(kMaxHeight))
    return ecBadGraphicsFormat;
  TMonoPage& page = out.page;
  page.Width = static_cast<int>(width);
  page.Height = static_cast<int>(height);
  page.BytesPerRow = (page.Width + 7) / 8;
  const uint64_t bytes = uint64_t(page.BytesPerRow) * height;
  // The sum covers all pages so far and is checked before adding, so a rejected page is not
  // counted. A 1728 x 2200 page adds 216 * 2200 = 475200 bytes.
  if (totalBytes + bytes > kMaxTotalBytes) return ecBadGraphicsFormat;
  totalBytes += bytes;
  page.Bits.assign(static_cast<size_t>(bytes), 0);
  out.yDpi = VerticalDpi(tif);
  // Tiled or multi-sample 1-bit pages take the RGBA path too.
  const bool bilevel = bits == 1 && samples == 1 && !TIFFIsTiled(tif) &&
                       (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
  return bilevel ? ReadBilevel(tif, photometric, page) : ReadColour(tif, page);
}

// True for a file of one page that the converter's own TIFF decoder reads.
bool OwnDecoderReads(const std::vector<uint8_t>& file) {
  // DecodeTiff must succeed, and the file must have exactly one directory. Byte 0 is 'M' for
  // big-endian ("MM") files, the first directory offset is at byte 4, and a directory holds a
  // 2-byte count, 12-byte entries and a next offset that is 0 on the last page.
  TMonoPage page;
  if (DecodeTiff(file, page) < 0) return false;
  TByteReader r(file.data(), file.size(), file[0] == 'M');
  uint32_t ifd = 0, count = 0, next = 0;
  return r.U32(4, ifd) && r.U16(ifd, count) && r.U32(ifd + 2 + size_t(count) * 12, next) && next == 0;
}

}  // namespace

// On any page error, pages is cleared, so the caller gets all pages or none. On success there is
// at least one page, because the loop runs once before reading the next directory.
int DecodeTiffPages(const std::vector<uint8_t>& file, std::vector<TTiffPage>& pages) {
  pages.clear();
  TMemoryFile mem{&file};
  TTiffHandle tif = OpenMemory(mem);
  if (!tif) return ecBadGraphicsFormat;
  uint64_t totalBytes = 0;
  do {
    // Checked before decoding, so at most kMaxTiffPages pages are decoded.
    if (pages.size() >= size_t(kMaxTiffPages)) return ecBadGraphicsFormat;
    TTiffPage page;
    if (int rc = ReadPage(tif.get(), page, totalBytes); rc < 0) {
      pages.clear();
      return rc;
    }
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(tif.get()) == 1);
  return 0;
}

TMonoPage FitTiffPage(const TTiffPage& in, int pageWidth, bool fine) {
  const TMonoPage& src = in.page;
  TMonoPage out;
  out.Width = std::min(src.Width, pageWidth);
  out.BytesPerRow = (out.Width + 7) / 8;
  // Rows of the source that make one row of the result, or rows made of one.
  const bool standardSource = in.yDpi > 0 && in.yDpi < 150;
  const bool fineSource = in.yDpi >= 150;
  const int repeat = fine && standardSource ? 2 : 1;
  const int join = !fine && fineSource ? 2 : 1;
  // A fine source of 2201 rows in a standard conversion gives (2201 + 1) / 2 = 1101 rows; a
  // standard 1100-row source in a fine one gives 2200.
  out.Height = (src.Height + join - 1) / join * repeat;
  out.Bits.assign(size_t(out.BytesPerRow) * size_t(out.Height), 0);
  std::vector<uint8_t> joined(static_cast<size_t>(src.BytesPerRow));
  int y = 0;
  for (int sy = 0; sy < src.Height; sy += join) {
    std::memcpy(joined.data(), src.Row(sy), joined.size());
    // An odd last row of a joined page stands alone.
    for (int k = 1; k < join && sy + k < src.Height; ++k)
      for (size_t i = 0; i < joined.size(); ++i) joined[i] |= src.Row(sy + k)[i];
    for (int r = 0; r < repeat; ++r, ++y) {
      uint8_t* dst = RowOf(out, y);
      // Equal widths mean equal BytesPerRow, so the joined row is copied as it is.
      if (src.Width == out.Width) {
        std::memcpy(dst, joined.data(), size_t(out.BytesPerRow));
        continue;
      }
      // Scaled down: result pixel x covers source pixels [x * sw / dw, (x + 1) * sw / dw).
      for (int x = 0; x < out.Width; ++x) {
        const int from = int(int64_t(x) * src.Width / out.Width);
        // Scaling 2048 to 1728: x = 5 covers 10240 / 1728 = 5 up to 12288 / 1728 = 7, that is
        // source pixels 5 and 6.
        const int to = std::max(from + 1, int(int64_t(x + 1) * src.Width / out.Width));
        bool black = false;
        // Pixel s is bit 7 - s % 8 of byte s / 8, leftmost first.
        for (int s = from; s < to && !black; ++s) black = (joined[size_t(s) / 8] >> (7 - s % 8)) & 1;
        if (black) dst[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
  return out;
}

namespace {

class TTiffReader : public TInputReader {
 public:
  TTiffReader(int pageWidth, bool fine) : pageWidth_(pageWidth), fine_(fine) {}

  int Open(const std::string& fileName) override {
    std::vector<uint8_t> file;
    if (int rc = ReadWholeFile(fileName, file); rc < 0) return rc;
    // The size check comes first, since OwnDecoderReads reads file[0] and the 8-byte header.
    if (file.size() >= 8 && OwnDecoderReads(file)) {
      own_ = MakeBitmapReader(TBitmapKind::Tiff);
      return own_->Open(fileName);
    }
    std::vector<TTiffPage> decoded;
    if (int rc = DecodeTiffPages(file, decoded); rc < 0) return rc;
    pages_.clear();
    total_ = 0;
    for (const TTiffPage& p : decoded) {
      pages_.push_back(FitTiffPage(p, pageWidth_, fine_));
      // The bytes of the fitted pages, the total that BytesConverted counts up to.
      total_ += int64_t(pages_.back().Height) * pages_.back().BytesPerRow;
    }
    page_ = 0;
    row_ = 0;
    return 0;
  }

  int ReadLine(TRasterLine& line, bool& endOfPage, bool& morePages) override {
    if (own_) return own_->ReadLine(line, endOfPage, morePages);
    // Each page yields its rows, then one call with endOfPage set and Length 0, which also moves
    // to the next page when morePages is true.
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

  void Close() override {
    if (own_) own_->Close();
  }
  int ImageWidth() const override {
    if (own_) return own_->ImageWidth();
    // The width of the page now being read, which changes at each page end.
    return pages_.empty() ? 0 : pages_[page_].Width;
  }
  bool FaxWidthPages() const override {
    // With pageWidth 1728, every page must be at least 1664 pixels wide; with the own reader, this
    // is always false.
    if (own_ || pages_.empty()) return false;
    return std::all_of(pages_.begin(), pages_.end(),
                       [this](const TMonoPage& p) { return p.Width >= pageWidth_ - 64; });
  }
  int64_t BytesToConvert() const override { return own_ ? own_->BytesToConvert() : total_; }
  int64_t BytesConverted() const override { return own_ ? own_->BytesConverted() : done_; }

 private:
  int pageWidth_;
  bool fine_;
  std::unique_ptr<TInputReader> own_;
  std::vector<TMonoPage> pages_;
  // page_ indexes pages_, row_ is the next row of that page, and done_ counts the bytes handed out
  // so far.
  size_t page_ = 0;
  int row_ = 0;
  int64_t total_ = 0, done_ = 0;
};

}  // namespace

std::unique_ptr<TInputReader> MakeTiffReader(int pageWidth, bool fine) {
  return std::make_unique<TTiffReader>(pageWidth, fine);
}

}  // namespace orv
