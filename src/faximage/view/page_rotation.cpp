#include "faximage/view/page_rotation.h"

#include <new>

#include "base/error_codes.h"

namespace orv {

namespace {

inline void SetPixel(TRasterBitmap& b, int x, int y, bool one) {
  uint8_t& byte = b.bits[b.Stride() * static_cast<size_t>(y) + static_cast<size_t>(x >> 3)];
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
  if (one)
    byte |= mask;
  else
    byte &= static_cast<uint8_t>(~mask);
}

// Fills a bitmap of the given size with white.
void MakeWhite(TRasterBitmap& b, int width, int height, TWhiteBit white) {
  b.width = width;
  b.height = height;
  b.bits.assign(b.Stride() * static_cast<size_t>(height), white == TWhiteBit::One ? 0xFF : 0x00);
}

}  // namespace

int RotatePage(const TRasterBitmap& page, int quarters, TWhiteBit white, TRasterBitmap& out) {
  quarters = ((quarters % 4) + 4) % 4;
  const bool whiteOne = white == TWhiteBit::One;
  try {
    if (quarters == 0) {
      out = page;
      return 0;
    }
    const int w = page.width, h = page.height;
    TRasterBitmap result;
    if (quarters == 2) {
      MakeWhite(result, w, h, white);
      for (int y = 0; y < h; ++y) {
        const auto row = page.Row(y);
        const int ty = h - 1 - y;
        for (int x = 0; x < w; ++x) {
          const bool bit = PixelAt(row, x);
          if (bit != whiteOne) SetPixel(result, w - 1 - x, ty, bit);
        }
      }
    } else {
      // The new height is the old row length; rows from beyond the old
      // width stay white because only the old width is copied.
      const int rows = RotatedRowLength(w);
      MakeWhite(result, h, rows, white);
      for (int y = 0; y < h; ++y) {
        const auto row = page.Row(y);
        // Clockwise: old (x, y) goes to (h - 1 - y, x); the top row becomes
        // the rightmost column. Counter-clockwise: to (y, rows - 1 - x).
        const int tx = quarters == 1 ? h - 1 - y : y;
        for (int x = 0; x < w; ++x) {
          const bool bit = PixelAt(row, x);
          if (bit == whiteOne) continue;
          SetPixel(result, tx, quarters == 1 ? x : rows - 1 - x, bit);
        }
      }
    }
    out = std::move(result);
    return 0;
  } catch (const std::bad_alloc&) {
    out = TRasterBitmap{};
    return ecOutOfMemory;
  }
}

}  // namespace orv
