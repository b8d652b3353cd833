// File: faximage/unpack/page_assembly.h
//
// What happens to each decoded line of a page on its way into a bitmap:
//
//   decoder -> blank-line squeezing -> bit convention -> aspect correction
//           -> line store (256-byte slots) -> compaction -> optional stretch
//
// Blank-line squeezing: with From and To both set, a run of at least From
// blank lines becomes To blank lines; shorter runs stay as they are. A run
// at the page end is treated the same, except that it is dropped when From
// equals To.
//
// Aspect correction applies to standard-resolution pages only: double height
// delivers every line twice; half width merges each two neighbouring pixels
// into one, black when either is black.
//
// The line store holds 256-byte slots (2048 pixels), 1024 lines at first and
// 1024 more each time it fills. At the page end the rows are cut to the widest
// line seen (counting up to its last non-white byte) rounded up to an even
// number of bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "faximage/raster.h"
#include "faximage/t4_decoder.h"

namespace orv {

enum class TAutoScaleMode { asNone, asDoubleHeight, asHalfWidth };

// Fax convention: 1 = black (the file writers). Windows convention: 1 = white
// (bitmaps handed to windows).
enum class TBitConvention { Fax, Windows };

struct TPipelineOptions {
  bool whitespaceCompression = false;
  int whitespaceFrom = 0, whitespaceTo = 0;
  TAutoScaleMode autoScale = TAutoScaleMode::asDoubleHeight;
  TBitConvention convention = TBitConvention::Fax;
  bool fineResolution = false;  // aspect correction applies only when false
};

// Lines arrive here after the pipeline; returning false stops the page.
using TLineOutput = std::function<bool(std::span<const uint8_t> line)>;

class TUnpackPipeline : public TRowSink {
 public:
  TUnpackPipeline(const TPipelineOptions& options, TLineOutput output);
  bool PutRow(std::span<const uint8_t> row) override;
  // Delivers blank lines still pending at the page end.
  void FinishPage();

 private:
  bool Deliver(std::span<const uint8_t> row);
  bool DeliverBlanks(int count, size_t bytes);
  bool SqueezingOn() const;

  TPipelineOptions options_;
  TLineOutput output_;
  int pendingBlank_ = 0;
  size_t blankBytes_ = 0;
  std::vector<uint8_t> scratch_;
};

// The growing page store of 256-byte line slots. Lines are kept with
// 1 = black; a bitmap for windows is inverted once it is complete.
class TLineStore {
 public:
  static constexpr size_t kSlotBytes = 256;
  static constexpr size_t kLinesPerGrowth = 1024;

  TLineStore();
  // Copies a line into the next slot; false when memory ran out.
  bool Add(std::span<const uint8_t> line);
  int Lines() const { return lines_; }
  int WidestBytes() const { return widest_; }
  // Compacts the slots into a bitmap (1 = black) of the widest line rounded
  // up to even bytes, and empties the store.
  TRasterBitmap TakeBitmap();

 private:
  std::vector<uint8_t> slots_;
  int lines_ = 0;
  int widest_ = 1;
};

// Stretches a 1-bit bitmap (1 = black) to the given size with integer
// arithmetic. Each target pixel covers a span of source pixels and is black
// when any of them is, so shrinking never loses a thin black line.
TRasterBitmap StretchBitmap(const TRasterBitmap& source, int width, int height);

// Inverts every bit of a bitmap (switching conventions).
void InvertBitmap(TRasterBitmap& bitmap);

}  // namespace orv
