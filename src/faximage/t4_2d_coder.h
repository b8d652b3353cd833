// File: faximage/t4_2d_coder.h
//
// The two-dimensional coders: T.4 two-dimensional coding (Modified READ,
// "MR") and T.6 (Modified Modified READ, "MMR"). Both take a page one raster
// line at a time (1 bit a pixel, leftmost pixel in bit 7 of byte 0,
// 1 = black) and keep the previous line as the reference line, so a page is
// never held whole.
//
//   MR   every line starts with an EOL and a tag bit: 1 when the line is coded
//        one-dimensionally (Modified Huffman runs), 0 when it is coded against
//        the line above. Every K-th line (K = 2 at standard and 4 at fine
//        resolution) is one-dimensional, so an error on the line spreads over
//        at most K lines. Fill zeros before an EOL pad a line to the
//        receiver's minimum scan-line time. The page ends with RTC (six EOLs,
//        each with tag 1).
//   MMR  no EOLs and no fill: every line is coded against the one above, the
//        first against an all-white line. The page ends with EOFB (two EOLs).
//
// Bits are packed least significant first, as on the line and in OFA files.
// A line is coded from its changing elements (the pixels whose colour
// differs from the one to their left; the pixel before the line counts as
// white), found 64 pixels at a time; the coder then walks the changing
// elements of the line and of the reference line together (T.4 figure 7).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "faximage/raster.h"

namespace orv {

enum class TT4Coding : uint8_t { Mh, Mr, Mmr };

// K for MR at a vertical resolution (T.4 4.2.1): 2 at standard, 4 at fine.
constexpr int T4MrK(bool fine) { return fine ? 4 : 2; }

// Room for the changing elements of a line: one per pixel at most, and the
// three copies of the width that end every list.
inline constexpr int kMaxChanges = kMaxLinePixels + 4;

// The bits after which a decoder refuses a code that does not move a0 on
// (without EOL and fill): any coder needs at most about 9 bits a pixel, and
// runs of length 0 or vertical steps onto a0 could otherwise make a line
// endless.
constexpr size_t T4MaxLineBits(int width) { return static_cast<size_t>(width) * 16 + 256; }

// The changing elements of the first `width` pixels of a line (pixels past
// the span's end are white), in increasing order, followed by three copies
// of `width`. Returns the number of changing elements (without the three).
// Even entries are white-to-black changes, odd ones black-to-white.
int FindChanges(std::span<const uint8_t> line, int width, int* changes);

// Sets the pixels of a line from its changing elements: black from each even
// entry to the next entry (or to the width). row has LineBytes(width) bytes.
void FillFromChanges(const int* changes, int count, int width, uint8_t* row);

class TT4TwoDimCoder {
 public:
  // coding: Mr or Mmr; width 1..kMaxLinePixels; k >= 1 (MR only);
  // minRowBits: the fewest bits a line may take from the start of its EOL to
  // the start of the next one (MR only; 0 = no minimum).
  TT4TwoDimCoder(TT4Coding coding, int width, int k = 2, int minRowBits = 0) {
    Reset(coding, width, k, minRowBits);
  }

  // Starts a new page (the reference line is white again).
  void Reset(TT4Coding coding, int width, int k = 2, int minRowBits = 0);

  // Bytes PutRow and Finish may write at most: a line takes at most 16 bits
  // a pixel (a vertical code is 7 bits a change, a horizontal pair with its
  // make-up codes under 27 bits for two changes, a pass code 4 bits for two
  // changes of the reference line), plus fill, EOLs and 8 bytes of scratch.
  size_t MaxRowBytes() const {
    return static_cast<size_t>(width_) * 2 + static_cast<size_t>(minRowBits_) / 8 + 64;
  }

  // Codes one line into out (room for MaxRowBytes()) and returns the number
  // of whole bytes written; the bits of a last partial byte are held until
  // the next call.
  size_t PutRow(std::span<const uint8_t> row, uint8_t* out);
  // Ends the page (RTC or EOFB, then zero bits to the byte boundary); returns
  // the bytes written.
  size_t Finish(uint8_t* out);

  // The same, appending to a string.
  void PutRow(std::span<const uint8_t> row, std::string& out);
  void Finish(std::string& out);
  // MR: appends the bits held of a last partial byte, padded with zero fill
  // to the byte boundary, so that whole zero bytes (more fill before the
  // next EOL) may follow the output. Nothing for MMR, which has no fill.
  void PadToByte(std::string& out);

  int Width() const { return width_; }
  TT4Coding Coding() const { return coding_; }

  struct TModeCodes;  // the mode codes in packed order (t4_2d_coder.cpp)

 private:
  const TModeCodes* modes_ = nullptr;
  const uint32_t* runs_[2] = {nullptr, nullptr};  // T4RunCodeTable of each colour
  TT4Coding coding_ = TT4Coding::Mr;
  int width_ = kFaxWidthNormal;
  int k_ = 2;
  int minRowBits_ = 0;
  int rowInBlock_ = 0;    // MR: lines since the last one-dimensional line
  uint32_t pending_ = 0;  // bits of the last partial byte, first in bit 0
  int pendingCount_ = 0;
  int ref_ = 0;                     // which of changes_ holds the reference line
  int changes_[2][kMaxChanges] = {};  // changing elements of two lines
};

}  // namespace orv
