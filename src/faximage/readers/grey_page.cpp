/*
 * Turns greyscale pages, one byte a pixel with 255 as white, into one-bit fax pages. ParsePgm
 * reads a binary graymap, ScaleGreyPage box-averages a page to a new size, FitGreyPage shrinks it
 * to a page width and CentreGreyPage pads it out to one. GreyToMono has ClassifyBlocks sort square
 * blocks into dithered blocks, which are rich in smooth mid-tones, and thresholded blocks, so
 * pictures keep their shading while text stays sharp.
 */
#include "faximage/readers/grey_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/error_codes.h"

namespace orv {

// Negative sizes are clamped to 0, which gives an empty page.
void TGreyPage::Resize(int width, int height, uint8_t fill) {
  Width = std::max(0, width);
  Height = std::max(0, height);
  Pixels.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height), fill);
}

namespace {

inline bool AllWhite(const uint8_t* eight) {
  uint64_t v;
  std::memcpy(&v, eight, sizeof v);
  return v == ~uint64_t{0};
}

// Eight grey pixels to one byte of black pixels (1 = below the threshold).
inline uint8_t ThresholdByte(const uint8_t* eight) {
  if (AllWhite(eight)) return 0;
  uint8_t bits = 0;
  // The leftmost of the eight pixels lands in the most significant bit.
  for (int i = 0; i < 8; ++i) bits = static_cast<uint8_t>((bits << 1) | (eight[i] < kTextThreshold));
  return bits;
}

// Mid-tones: neither black nor white, light tints included (a picture's
// highlights are dithered with it, not dropped).
inline bool Mid(uint8_t v) { return v >= 16 && v < 240; }

// A pixel counts as smooth when it and its four neighbours are all mid-tones; the outermost rows
// and columns of the page are never counted.
TToneMap ClassifyBlocks(const TGreyPage& page) {
  TToneMap map;
  map.Columns = (page.Width + kToneBlock - 1) / kToneBlock;
  map.Rows = (page.Height + kToneBlock - 1) / kToneBlock;
  std::vector<uint32_t> smooth(static_cast<size_t>(map.Columns) * static_cast<size_t>(map.Rows), 0);
  for (int y = 1; y + 1 < page.Height; ++y) {
    const uint8_t* up = page.Row(y - 1);
    const uint8_t* row = page.Row(y);
    const uint8_t* down = page.Row(y + 1);
    uint32_t* counts = smooth.data() + static_cast<size_t>(y / kToneBlock) * static_cast<size_t>(map.Columns);
    for (int x = 1; x + 1 < page.Width; ++x) {
      // Runs of white, most of a text page, eight pixels at a time.
      if (x + 8 < page.Width && AllWhite(row + x)) {
        // The eight skipped pixels are white, not mid-tones, so no count is lost.
        x += 7;
        continue;
      }
      if (!Mid(row[x])) continue;
      if (Mid(row[x - 1]) && Mid(row[x + 1]) && Mid(up[x]) && Mid(down[x])) ++counts[x / kToneBlock];
    }
  }
  map.Blocks.resize(smooth.size());
  for (int by = 0; by < map.Rows; ++by) {
    const int h = std::min(kToneBlock, page.Height - by * kToneBlock);
    for (int bx = 0; bx < map.Columns; ++bx) {
      const int w = std::min(kToneBlock, page.Width - bx * kToneBlock);
      const size_t at = static_cast<size_t>(by) * static_cast<size_t>(map.Columns) + static_cast<size_t>(bx);
      // A block dithers when at least a quarter of its real pixels are smooth, so a cut 10 x 20
      // edge block needs 50.
      map.Blocks[at] = 4 * smooth[at] >= static_cast<uint32_t>(w * h) ? TToneMethod::Dither
                                                                       : TToneMethod::Threshold;
    }
  }
  return map;
}

inline void SetBlack(uint8_t* row, int x) { row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }

}  // namespace

TMonoPage GreyToMono(const TGreyPage& page, TToneMap* mapOut) {
  TMonoPage out;
  out.Width = page.Width;
  out.Height = page.Height;
  out.BytesPerRow = (page.Width + 7) / 8;
  out.Bits.assign(static_cast<size_t>(out.BytesPerRow) * static_cast<size_t>(out.Height), 0);
  TToneMap map = ClassifyBlocks(page);
  // When no block dithers, no error buffers exist and next stays null; every later use of them is
  // guarded by anyDither.
  const bool anyDither =
      std::find(map.Blocks.begin(), map.Blocks.end(), TToneMethod::Dither) != map.Blocks.end();

  // Error of the diffusion in sixteenths of a grey level, for this row and
  // the next, with a spare entry at both ends.
  std::vector<int32_t> errors(anyDither ? 2 * (static_cast<size_t>(page.Width) + 2) : 0, 0);
  int32_t* current = errors.data();
  int32_t* next = anyDither ? errors.data() + page.Width + 2 : nullptr;
  std::vector<uint8_t> dithered(static_cast<size_t>(page.Width), 0);

  for (int y = 0; y < page.Height; ++y) {
    const uint8_t* src = page.Row(y);
    uint8_t* dst = out.Bits.data() + static_cast<size_t>(y) * static_cast<size_t>(out.BytesPerRow);
    bool rowDithers = false;
    if (anyDither) {
      const TToneMethod* blocks =
          map.Blocks.data() + static_cast<size_t>(y / kToneBlock) * static_cast<size_t>(map.Columns);
      for (int x = 0; x < page.Width; ++x) {
        dithered[static_cast<size_t>(x)] = blocks[x / kToneBlock] == TToneMethod::Dither;
        rowDithers |= dithered[static_cast<size_t>(x)] != 0;
      }
    }
    // A row with no dithered pixel takes this plain threshold path.
    if (!rowDithers) {
      const int whole = page.Width / 8 * 8;
      for (int x = 0; x < whole; x += 8) dst[x / 8] = ThresholdByte(src + x);
      for (int x = whole; x < page.Width; ++x)
        if (src[x] < kTextThreshold) SetBlack(dst, x);
      // Clearing next means the row after a thresholded row starts with no carried error.
      if (anyDither) std::fill(next, next + page.Width + 2, 0);
    } else {
      std::fill(next, next + page.Width + 2, 0);
      for (int x = 0; x < page.Width; ++x) {
        if (!dithered[static_cast<size_t>(x)]) {
          if (src[x] < kTextThreshold) SetBlack(dst, x);
          continue;
        }
        // Entry x + 1 belongs to pixel x.
        const int32_t value = int32_t(src[x]) * 16 + current[x + 1];
        // Levels are kept in sixteenths so the diffusion stays in integers; the carried error
        // shifts the cut at level 128.
        const bool black = value < 128 * 16;
        if (black) SetBlack(dst, x);
        // Floyd–Steinberg weights spread the miss. Grey 100 with no carried error gives 1600,
        // which is black, and passes 700 to the right and 300, 500 and 100 to the row below; grey
        // 200 gives 3200, which is white, with an error of -880.
        const int32_t e = value - (black ? 0 : 255 * 16);
        current[x + 2] += e * 7 / 16;
        next[x] += e * 3 / 16;
        next[x + 1] += e * 5 / 16;
        next[x + 2] += e / 16;
      }
    }
    // The filled next row becomes the current one; the old current buffer is zeroed before it is
    // reused.
    if (anyDither) std::swap(current, next);
  }
  if (mapOut) *mapOut = std::move(map);
  return out;
}

TGreyPage ScaleGreyPage(const TGreyPage& page, int width, int height) {
  TGreyPage out;
  out.Resize(width, height);
  // A zero size on either side returns the page Resize made, without reading the source.
  if (width <= 0 || height <= 0 || page.Width <= 0 || page.Height <= 0) return out;
  // Source columns [from[x], to[x]) make result column x.
  std::vector<int> from(static_cast<size_t>(width)), to(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    from[size_t(x)] = std::min(page.Width - 1, int(int64_t(x) * page.Width / width));
    // Each result column averages at least one source column: 10 columns into 4 gives [0,2),
    // [2,5), [5,7) and [7,10).
    to[size_t(x)] = std::max(from[size_t(x)] + 1, int(int64_t(x + 1) * page.Width / width));
  }
  std::vector<uint32_t> columns(static_cast<size_t>(page.Width));
  for (int y = 0; y < height; ++y) {
    const int y0 = std::min(page.Height - 1, int(int64_t(y) * page.Height / height));
    const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * page.Height / height));
    // Each source column is summed over the band of rows first, then the sums are grouped per
    // result column.
    std::fill(columns.begin(), columns.end(), 0);
    for (int sy = y0; sy < y1; ++sy) {
      const uint8_t* src = page.Row(sy);
      for (int x = 0; x < page.Width; ++x) columns[size_t(x)] += src[x];
    }
    uint8_t* dst = out.Row(y);
    const uint32_t rows = static_cast<uint32_t>(y1 - y0);
    for (int x = 0; x < width; ++x) {
      uint32_t sum = 0;
      for (int sx = from[size_t(x)]; sx < to[size_t(x)]; ++sx) sum += columns[size_t(sx)];
      const uint32_t count = rows * static_cast<uint32_t>(to[size_t(x)] - from[size_t(x)]);
      dst[x] = static_cast<uint8_t>((sum + count / 2) / count);
    }
  }
  return out;
}

TGreyPage FitGreyPage(TGreyPage page, int pageWidth, double rowScale) {
  // Only a page wider than pageWidth is shrunk, keeping its aspect; rowScale then scales the
  // height alone. For example, 2000 x 1000 at width 1728 with rowScale 0.5 gives 1728 x 432.
  const double scale = page.Width > pageWidth ? double(pageWidth) / page.Width : 1.0;
  const int width = page.Width > pageWidth ? pageWidth : page.Width;
  const int height = std::max(1, static_cast<int>(std::lround(page.Height * scale * rowScale)));
  // Returns the page itself when no size changes, which skips a rescale.
  if (width == page.Width && height == page.Height) return page;
  return ScaleGreyPage(page, width, height);
}

TGreyPage CentreGreyPage(TGreyPage page, int pageWidth) {
  if (page.Width >= pageWidth) return page;
  TGreyPage out;
  out.Resize(pageWidth, page.Height);
  // An odd margin leaves the extra column on the right: 1701 pixels in 1728 gives 13 on the left
  // and 14 on the right.
  const int left = (pageWidth - page.Width) / 2;
  for (int y = 0; y < page.Height; ++y)
    std::memcpy(out.Row(y) + left, page.Row(y), static_cast<size_t>(page.Width));
  return out;
}

namespace {

// Header fields of a portable graymap: whitespace and comments between.
class TPnmHeader {
 public:
  explicit TPnmHeader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  // Values above 1,000,000 are refused while they are read, so the 64-bit accumulator cannot
  // overflow.
  bool Number(uint32_t& value) {
    SkipSpace();
    if (at_ >= bytes_.size() || bytes_[at_] < '0' || bytes_[at_] > '9') return false;
    uint64_t v = 0;
    while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
      v = v * 10 + (bytes_[at_++] - '0');
      if (v > 1'000'000) return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
  }
  // The single whitespace byte before the samples.
  bool EndOfHeader() {
    // Consumes exactly one whitespace byte, so a first sample byte that looks like whitespace is
    // kept.
    if (at_ >= bytes_.size() || !IsSpace(bytes_[at_])) return false;
    ++at_;
    return true;
  }
  size_t At() const { return at_; }

 private:
  static bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
  void SkipSpace() {
    while (at_ < bytes_.size()) {
      // A comment runs to the newline, which the next pass skips as whitespace.
      if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
      } else if (IsSpace(bytes_[at_])) {
        ++at_;
      } else {
        break;
      }
    }
  }
  std::span<const uint8_t> bytes_;
  size_t at_ = 2;
};

}  // namespace

int ParsePgm(std::span<const uint8_t> bytes, TGreyPage& page) {
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') return ecBadGraphicsFormat;
  TPnmHeader header(bytes);
  uint32_t width = 0, height = 0, maxval = 0;
  if (!header.Number(width) || !header.Number(height) || !header.Number(maxval) || !header.EndOfHeader())
    return ecBadGraphicsFormat;
  if (width == 0 || height == 0 || maxval == 0 || maxval > 255) return ecBadGraphicsFormat;
  const uint64_t pixels = uint64_t(width) * height;
  // The size is checked against the limit and against the bytes left before anything is allocated;
  // trailing bytes are ignored.
  if (pixels > kMaxGreyPixels || bytes.size() - header.At() < pixels) return ecBadGraphicsFormat;
  page.Resize(static_cast<int>(width), static_cast<int>(height));
  const uint8_t* src = bytes.data() + header.At();
  if (maxval == 255) {
    std::memcpy(page.Pixels.data(), src, static_cast<size_t>(pixels));
  } else {
    // Samples are clamped to maxval and stretched to 0–255: with maxval 15, sample 7 becomes 119
    // and sample 15 becomes 255.
    for (size_t i = 0; i < pixels; ++i) page.Pixels[i] = static_cast<uint8_t>(std::min<uint32_t>(src[i], maxval) * 255 / maxval);
  }
  return 0;
}

}  // namespace orv
