/*
 * Parses PBM images held in memory, raw "P4" or plain "P1", into a packed raster bitmap. It also
 * loads a whole file for that parser and writes bitmaps back as raw PBM. A small cursor class
 * skips whitespace and comments and reads the two dimensions; the format then decides whether the
 * bits are copied in one block or read pixel by pixel. Both paths clear the pad bits at the end of
 * each row.
 */
#include "faximage/pbm_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "faximage/fax_errors.h"

namespace orv {

namespace {

// A cursor over the bytes after the two magic characters.
class TPbmParser {
 public:
  explicit TPbmParser(std::span<const uint8_t> b) : b_(b) {}

  void SkipSpaceAndComments() {
    while (i_ < b_.size()) {
      // A comment runs to the newline, which the next pass skips as whitespace.
      if (b_[i_] == '#') {
        while (i_ < b_.size() && b_[i_] != '\n') ++i_;
      } else if (b_[i_] == ' ' || b_[i_] == '\t' || b_[i_] == '\r' || b_[i_] == '\n') {
        ++i_;
      } else {
        return;
      }
    }
  }
  // A decimal number 1..kPbmMaxDimension, or -1.
  int Number() {
    SkipSpaceAndComments();
    long v = 0;
    size_t digits = 0;
    // Accumulation stops once the value exceeds the limit, so long cannot overflow: "70000" stops
    // at 70000 and yields -1, as does "0".
    while (i_ < b_.size() && b_[i_] >= '0' && b_[i_] <= '9' && v <= kPbmMaxDimension) {
      v = v * 10 + (b_[i_++] - '0');
      ++digits;
    }
    return digits == 0 || v < 1 || v > kPbmMaxDimension ? -1 : static_cast<int>(v);
  }
  size_t pos() const { return i_; }
  void Advance() { ++i_; }
  bool AtEnd() const { return i_ >= b_.size(); }
  uint8_t Peek() const { return b_[i_]; }

 private:
  std::span<const uint8_t> b_;
  size_t i_ = 0;
};

}  // namespace

int ParsePbm(std::span<const uint8_t> bytes, TRasterBitmap& bitmap) {
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '4' && bytes[1] != '1')) return ecBadFormat;
  const bool raw = bytes[1] == '4';
  TPbmParser p(bytes.subspan(2));
  const int width = p.Number();
  const int height = p.Number();
  if (width < 0 || height < 0) return ecBadFormat;
  const size_t stride = static_cast<size_t>(LineBytes(width));
  if (raw) {
    // Exactly one whitespace byte separates the header from the bits.
    if (p.AtEnd()) return ecBadFormat;
    p.Advance();
    // The cursor counts from the subspan, so the two magic bytes are added back.
    const size_t start = 2 + p.pos();
    if (bytes.size() - start < stride * static_cast<size_t>(height)) return ecBadFormat;
    bitmap.Resize(width, height);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), bitmap.bits.size(), bitmap.bits.begin());
  } else {
    // Each plain pixel needs at least one byte, so an image larger than the file is rejected
    // before Resize allocates it.
    if (static_cast<size_t>(width) * static_cast<size_t>(height) > bytes.size()) return ecBadFormat;
    bitmap.Resize(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        p.SkipSpaceAndComments();
        if (p.AtEnd() || (p.Peek() != '0' && p.Peek() != '1')) return ecBadFormat;
        if (p.Peek() == '1') bitmap.Row(y)[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        p.Advance();
      }
  }
  // Pad bits at the end of each row are not part of the image.
  if (width % 8)
    for (int y = 0; y < height; ++y) bitmap.Row(y)[stride - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
  return 0;
}

int ReadPbmFile(const std::string& path, TRasterBitmap& bitmap) {
  std::ifstream in(path, std::ios::binary);
  // errno may not be set by the stream, so 0 falls back to -ENOENT.
  if (!in) return errno ? -errno : -ENOENT;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParsePbm(bytes, bitmap);
}

int WritePbmFile(const std::string& path, const TRasterBitmap& bitmap) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -errno;
  std::fprintf(f, "P4\n%d %d\n", bitmap.width, bitmap.height);
  const bool ok = std::fwrite(bitmap.bits.data(), 1, bitmap.bits.size(), f) == bitmap.bits.size();
  const int err = errno;
  // A short write or a failed close both fail, using the errno captured after fwrite, or EIO when
  // that is 0.
  if (std::fclose(f) != 0 || !ok) return -(err ? err : EIO);
  return 0;
}

}  // namespace orv
