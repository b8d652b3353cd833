// File: faximage/raster.h
//
// 1-bit raster lines and bitmaps as the fax engine holds them: one bit a
// pixel, the leftmost pixel in the most significant bit of byte 0, 1 = black.
// (Bitmaps handed to windows use 1 = white; that inversion happens at the
// window edge, not here.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orv {

inline constexpr int kFaxWidthNormal = 1728;  // pixels a line, 216 bytes
inline constexpr int kFaxWidthWide = 2048;    // pixels a line, 256 bytes
inline constexpr int kMaxLinePixels = 4096;   // the longest line a decoder builds
inline constexpr int kMaxLineBytes = kMaxLinePixels / 8;

constexpr int LineBytes(int pixels) { return (pixels + 7) / 8; }

// True when pixel x (0 = left edge) of a line is black.
inline bool PixelAt(std::span<const uint8_t> line, int x) {
  return (line[static_cast<size_t>(x) >> 3] >> (7 - (x & 7))) & 1;
}

// A page bitmap: rows of LineBytes(width) bytes one after another.
struct TRasterBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bits;

  size_t Stride() const { return static_cast<size_t>(LineBytes(width)); }
  std::span<uint8_t> Row(int y) { return {bits.data() + Stride() * static_cast<size_t>(y), Stride()}; }
  std::span<const uint8_t> Row(int y) const {
    return {bits.data() + Stride() * static_cast<size_t>(y), Stride()};
  }
  void Resize(int w, int h) {
    width = w;
    height = h;
    bits.assign(Stride() * static_cast<size_t>(h), 0);
  }
  // Appends a row; bytes beyond the given line are white, extra bytes cut.
  void AppendRow(std::span<const uint8_t> line) {
    const size_t stride = Stride();
    bits.resize(bits.size() + stride, 0);
    const size_t n = line.size() < stride ? line.size() : stride;
    std::copy(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(n),
              bits.end() - static_cast<std::ptrdiff_t>(stride));
    ++height;
  }
  bool operator==(const TRasterBitmap&) const = default;
};

}  // namespace orv
