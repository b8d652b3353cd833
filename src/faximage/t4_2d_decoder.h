// File: faximage/t4_2d_decoder.h
//
// The page decoder for two-dimensional T.4 (MR) and T.6 (MMR) data (see
// t4_2d_coder.h for the two forms). It is fed bytes as they come (Feed) and
// writes each finished line to a row sink, keeping only the line above as
// its reference. The data is hostile until proven otherwise: every line is
// checked against the page width and every error ends the page with a code.
//
// The rules (TT4TwoDimReferenceDecoder spells them out one bit and one pixel
// at a time; both decoders give the same rows and result on every input):
//  1. MR: each unit is fill zeros, an EOL (at least eleven 0 bits and a 1),
//     a tag bit, then a line: one-dimensional runs (tag 1) or coded against
//     the line above (tag 0). An EOL right after the tag bit (eleven 0 bits
//     at the start of the line) ends the page (RTC). Fewer than eleven zeros
//     before the 1 of an EOL is ecT4BadCode.
//     MMR: each unit is a line coded against the one above; at a line start,
//     seven or more 0 bits must be EOFB (EOL EOL, exactly twelve bits each),
//     which ends the page, or ecT4BadCode.
//  2. The line above the first line is white. A line ends when a0 reaches the
//     page width exactly; a run or a vertical step past the width, a vertical
//     step left of a0, or an EOL (eleven 0 bits) where a run code should be
//     is ecT4BadRow; a bit pattern that is no code is ecT4BadCode; the
//     extension code 0000001111 (uncompressed mode) is ecT4Uncompressed.
//  3. Bits past the end of the data read as 0. A code or line that needed
//     them waits for the next Feed; at Finish it is ecT4Truncated. The data
//     may end without RTC/EOFB where a unit would start (only fill zeros,
//     an EOL or EOL and tag after the last line): the page ends without error.
//  4. The page also ends when the sink's PutRow returns false.
// A line whose unit fails is not delivered; the lines before it are.
//
// A code that leaves a0 where it was (runs of length 0, a vertical step onto
// a0) after the line has taken more than T4MaxLineBits(width) bits is
// ecT4BadRow, so such codes cannot keep a line open for ever.
//
// How it is fast: lines are held as their changing elements (t4_2d_coder.h),
// so finding b1 and b2 is a step along a list; mode codes are looked up 7
// bits at a time and runs through the one-dimensional decoder's tables; a
// line is painted from its changing elements with whole-byte fills, and not
// at all when it repeats the line above (a line of V0 codes only is taken as
// its run of 1 bits at once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "faximage/t4_2d_coder.h"
#include "faximage/t4_decoder.h"

namespace orv {

class TT4TwoDimDecoder {
 public:
  explicit TT4TwoDimDecoder(TRowSink& sink);

  // Starts a page: coding Mr or Mmr, width 1..kMaxLinePixels; returns 0 or
  // ecBadArgument.
  int Reset(TT4Coding coding, int width);
  // Decodes the lines the bytes complete. Returns 0, or the error that ended
  // the page (then and after the page's end further bytes are ignored).
  int Feed(std::span<const uint8_t> bytes);
  // The data is complete: decodes what is left and ends the page; returns
  // the page's result (0 or an error).
  int Finish();

  bool PageEnded() const { return ended_; }
  bool SawEndCode() const { return endCode_; }  // RTC or EOFB read
  int Result() const { return result_; }
  int RowsDecoded() const { return rows_; }
  int Width() const { return width_; }

  struct TBitSource;  // the bit reader of t4_2d_decoder.cpp
  struct TTables;     // its lookup tables

 private:
  int Decode(const uint8_t* data, size_t size, size_t bitPos, bool final, size_t& stopPos);
  int DecodeUnit(TBitSource& s, size_t end, bool final);

  TRowSink& sink_;
  const TTables* tables_;
  TT4Coding coding_ = TT4Coding::Mr;
  int width_ = kFaxWidthNormal;
  int result_ = 0;
  int rows_ = 0;
  bool ended_ = false;
  bool endCode_ = false;
  std::vector<uint8_t> held_;  // bytes from the start of an unfinished unit
  size_t heldBit_ = 0;         // where in held_[0] that unit starts
  int ref_ = 0;
  bool sameAsRef_ = false;  // the last line decoded repeats the one above
  int counts_[2] = {0, 0};
  int changes_[2][kMaxChanges] = {};
  alignas(8) uint8_t row_[kMaxLineBytes + 8] = {};
};

}  // namespace orv
