// File: faximage/t4_coder.h
//
// The T.4 one-dimensional (Modified Huffman) coder. It codes one raster line
// (1 bit a pixel, leftmost pixel in bit 7 of byte 0, 1 = black) into the
// coded-line form of an OFA line record:
//
//   1. the byte-aligned EOL, the two bytes 00 80;
//   2. the run codes of the line: runs of white and black alternate starting
//      with white (of length 0 when the line starts black); a run of 64 or
//      more is a make-up code and then the terminating code of the rest;
//   3. zero bits up to the next byte boundary and one more zero byte, so the
//      length is L = floor(B / 8) + 2 for the B bits of steps 1 and 2.
//
// Bits are packed least significant first. The run ends are found 64 pixels
// at a time (the set bits of w ^ (w << 1 | carry), taken with
// count-trailing-zeros), and each run is written as one pre-built make-up +
// terminating code pair.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "faximage/raster.h"

namespace orv {

// Room a coded line may need, with the coder's 16 bytes of scratch past its
// end (at most 2048 pixels: well under 4096 bytes).
inline constexpr size_t kMaxCodedLineBytes = 4096;

// The byte-aligned EOL that starts every coded line.
inline constexpr uint8_t kT4AlignedEol[2] = {0x00, 0x80};
// The all-white 1728-pixel line in coded-line form.
inline constexpr uint8_t kT4WhiteLine1728[6] = {0x00, 0x80, 0xB2, 0x59, 0x01, 0x00};
// The last line record of a page: the byte-aligned EOL, six more EOLs and a
// zero byte.
inline constexpr uint8_t kT4EndOfPage[12] = {0x00, 0x80, 0x00, 0x08, 0x80, 0x00,
                                             0x08, 0x80, 0x00, 0x08, 0x80, 0x00};

struct TCodeLineOptions {
  int width = kFaxWidthNormal;  // page width in pixels, 1..2048 (1728 or 2048 for pages)
  int leftMargin = 0;           // white pixels put in front of the raster line
  // Each pixel of the raster line counts twice; the margin does not. The last
  // run is cut or stretched to end exactly at the page width.
  bool doubleWidth = false;
};

// Codes a raster line into out (at least kMaxCodedLineBytes bytes) and
// returns L, the number of bytes of the coded line. Pixels of the raster line
// beyond its span are white; pixels that do not fit the page width are cut.
size_t CodeRasterLine(std::span<const uint8_t> line, const TCodeLineOptions& options, uint8_t* out);

// The run codes of one colour (false = white) for runs 0..2560: the make-up
// code (for runs of 64 or more) followed by the terminating code as one bit
// string in packed order, with the bit count above bit kT4RunCodeLengthShift.
inline constexpr int kT4RunCodeLengthShift = 27;
const uint32_t* T4RunCodeTable(bool black);

// Packs codes least significant bit first into a byte buffer.
class TT4BitWriter {
 public:
  explicit TT4BitWriter(uint8_t* out) : out_(out), start_(out) {}

  // Appends up to 32 bits (already in packed order).
  void Put(uint32_t bits, int length) {
    acc_ |= uint64_t{bits} << count_;
    count_ += length;
    if (count_ >= 32) {
      Store32(static_cast<uint32_t>(acc_));
      acc_ >>= 32;
      count_ -= 32;
    }
  }
  // A run of one colour (make-up codes as needed, then the terminating code).
  void PutRun(bool black, int run);
  // One entry of T4RunCodeTable.
  void PutRunCode(uint32_t code) {
    Put(code & ((1u << kT4RunCodeLengthShift) - 1), static_cast<int>(code >> kT4RunCodeLengthShift));
  }
  void PutEol();
  // Bits written so far.
  size_t BitCount() const { return static_cast<size_t>(out_ - start_) * 8 + static_cast<size_t>(count_); }
  // Writes out the pending bits and the zero fill of the coded-line form;
  // returns floor(B / 8) + 2.
  size_t FinishCodedLine();

 private:
  void Store32(uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(out_, &v, 4);
    out_ += 4;
  }

  uint8_t* out_;
  uint8_t* start_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

}  // namespace orv
