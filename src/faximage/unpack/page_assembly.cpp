/*
 * Carries each decoded row through blank-line squeezing, half-width merging or line doubling and
 * the bit convention into a TLineOutput, and collects lines in TLineStore's 256-byte slots until
 * TakeBitmap compacts them. Blank runs are held as a count until the next ink row or FinishPage,
 * so FinishPage must follow the last PutRow of a page.
 */
#include "faximage/unpack/page_assembly.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orv {

namespace {

bool AllWhite(std::span<const uint8_t> row) {
  return std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

TUnpackPipeline::TUnpackPipeline(const TPipelineOptions& options, TLineOutput output)
    : options_(options), output_(std::move(output)) {}

bool TUnpackPipeline::SqueezingOn() const {
  return options_.whitespaceCompression && options_.whitespaceFrom != 0 &&
         options_.whitespaceTo != 0;
}

// With From 3 and To 1, a run of 5 blanks becomes 1 and a run of 2 stays 2; the emitted blanks
// take the width of the last blank row.
bool TUnpackPipeline::PutRow(std::span<const uint8_t> row) {
  if (SqueezingOn()) {
    if (AllWhite(row)) {
      ++pendingBlank_;
      blankBytes_ = row.size();
      return true;
    }
    const int count =
        pendingBlank_ >= options_.whitespaceFrom ? options_.whitespaceTo : pendingBlank_;
    pendingBlank_ = 0;
    if (!DeliverBlanks(count, blankBytes_)) return false;
  }
  return Deliver(row);
}

void TUnpackPipeline::FinishPage() {
  if (!SqueezingOn() || pendingBlank_ == 0) return;
  int count = pendingBlank_ >= options_.whitespaceFrom ? options_.whitespaceTo : pendingBlank_;
  // A trailing run is dropped when From equals To, e.g. 4 blanks with From 2 and To 2 give none.
  if (options_.whitespaceFrom == options_.whitespaceTo) count = 0;
  pendingBlank_ = 0;
  DeliverBlanks(count, blankBytes_);
}

// Each blank goes through Deliver, so it is doubled, halved or inverted like any other row.
bool TUnpackPipeline::DeliverBlanks(int count, size_t bytes) {
  const std::vector<uint8_t> blank(bytes, 0);
  for (int i = 0; i < count; ++i)
    if (!Deliver(blank)) return false;
  return true;
}

bool TUnpackPipeline::Deliver(std::span<const uint8_t> row) {
  scratch_.assign(row.begin(), row.end());
  const bool standard = !options_.fineResolution;
  if (standard && options_.autoScale == TAutoScaleMode::asHalfWidth) {
    // Each two neighbouring pixels become one, black when either is black.
    std::vector<uint8_t> half((scratch_.size() + 1) / 2, 0);
    const int pixels = static_cast<int>(scratch_.size()) * 8;
    // Pixel x and pixel x + 1 land together at x / 2, so a 216-byte row becomes 108 bytes.
    for (int x = 0; x < pixels; x += 2)
      if (PixelAt(scratch_, x) || PixelAt(scratch_, x + 1))
        half[static_cast<size_t>(x / 16)] |= uint8_t(0x80 >> ((x / 2) % 8));
    scratch_.swap(half);
  }
  // Inversion follows the half-width merge, so the merge still reads 1 as black.
  if (options_.convention == TBitConvention::Windows)
    for (uint8_t& b : scratch_) b = static_cast<uint8_t>(~b);
  if (!output_(scratch_)) return false;
  if (standard && options_.autoScale == TAutoScaleMode::asDoubleHeight) return output_(scratch_);
  return true;
}

// ---------------------------------------------------------------- store

TLineStore::TLineStore() { slots_.reserve(kSlotBytes * kLinesPerGrowth); }

bool TLineStore::Add(std::span<const uint8_t> line) {
  const size_t needed = (static_cast<size_t>(lines_) + 1) * kSlotBytes;
  try {
    // Grows by 1024 slots only when the next slot would not fit; on bad_alloc the line count is
    // unchanged.
    if (needed > slots_.capacity()) slots_.reserve(slots_.capacity() + kSlotBytes * kLinesPerGrowth);
    slots_.resize(needed, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint8_t* slot = slots_.data() + static_cast<size_t>(lines_) * kSlotBytes;
  // Bytes past 256 are cut off.
  const size_t n = std::min(line.size(), kSlotBytes);
  std::memcpy(slot, line.data(), n);
  ++lines_;
  // The widest line counts up to its last byte that is not white.
  for (size_t i = n; i > 0; --i)
    if (slot[i - 1] != 0) {
      widest_ = std::max(widest_, static_cast<int>(i));
      break;
    }
  return true;
}

TRasterBitmap TLineStore::TakeBitmap() {
  // At least 2 because widest_ starts at 1; a widest line of 215 bytes gives 216-byte rows, 1728
  // pixels wide.
  const int rowBytes = (widest_ + 1) / 2 * 2;
  TRasterBitmap bitmap;
  bitmap.width = rowBytes * 8;
  bitmap.height = lines_;
  bitmap.bits.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(lines_));
  for (int y = 0; y < lines_; ++y)
    std::memcpy(bitmap.bits.data() + static_cast<size_t>(y) * rowBytes,
                slots_.data() + static_cast<size_t>(y) * kSlotBytes, static_cast<size_t>(rowBytes));
  slots_.clear();
  slots_.shrink_to_fit();
  lines_ = 0;
  return bitmap;
}

// ---------------------------------------------------------------- stretch

TRasterBitmap StretchBitmap(const TRasterBitmap& source, int width, int height) {
  // Sizes below 1 become 1; an empty source leaves every target pixel untouched here.
  TRasterBitmap target;
  target.Resize(std::max(1, width), std::max(1, height));
  if (source.width <= 0 || source.height <= 0) return target;
  for (int y = 0; y < target.height; ++y) {
    // Each target row covers source rows y0 to y1 - 1, at least one: shrinking 200 rows to 100
    // maps row 0 to rows 0 and 1, while enlarging 100 rows to 200 maps rows 0 and 1 both to source
    // row 0.
    const int y0 = static_cast<int>(int64_t(y) * source.height / target.height);
    const int y1 = std::max(y0 + 1, static_cast<int>(int64_t(y + 1) * source.height / target.height));
    auto out = target.Row(y);
    for (int x = 0; x < target.width; ++x) {
      const int x0 = static_cast<int>(int64_t(x) * source.width / target.width);
      const int x1 = std::max(x0 + 1, static_cast<int>(int64_t(x + 1) * source.width / target.width));
      bool black = false;
      for (int sy = y0; sy < y1 && !black; ++sy) {
        auto in = source.Row(sy);
        for (int sx = x0; sx < x1 && !black; ++sx) black = PixelAt(in, sx);
      }
      if (black) out[static_cast<size_t>(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return target;
}

void InvertBitmap(TRasterBitmap& bitmap) {
  for (uint8_t& b : bitmap.bits) b = static_cast<uint8_t>(~b);
}

}  // namespace orv
