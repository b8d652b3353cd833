// File: faximage/t4_2d_reference_decoder.h
//
// The MR/MMR page decoder written as the rules of t4_2d_decoder.h read: one
// bit at a time (codes walked through the code trees, mode codes bit by
// bit), one pixel at a time (b1 and b2 found by looking at the pixels of the
// line above). It takes a whole page at once and is slow and obviously right;
// tests and a fuzz target hold TT4TwoDimDecoder to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "faximage/t4_2d_coder.h"
#include "faximage/t4_decoder.h"

namespace orv {

class TT4TwoDimReferenceDecoder {
 public:
  TT4TwoDimReferenceDecoder(TRowSink& sink, TT4Coding coding, int width)
      : sink_(sink), coding_(coding), width_(width) {}

  // Decodes the whole page; returns 0 or the error that ended it.
  int Decode(std::span<const uint8_t> data);
  int RowsDecoded() const { return rows_; }
  bool SawEndCode() const { return endCode_; }

 private:
  int Bit(size_t at) const {
    return at < data_.size() * 8 ? (data_[at >> 3] >> (at & 7)) & 1 : 0;
  }
  // The unit at pos_: 1 = a line in cur_, 2 = the page ended, or an error.
  int Unit();
  int OneDimRow();
  int TwoDimRow();
  int Run(int colour, int start);
  int ChangeRightOf(int a0, int colour) const;

  TRowSink& sink_;
  TT4Coding coding_;
  int width_;
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  size_t examined_ = 0;  // the end of the bits an error looked at
  int rows_ = 0;
  bool endCode_ = false;
  std::vector<uint8_t> ref_;  // pixels of the line above, 0 or 1
  std::vector<uint8_t> cur_;
};

}  // namespace orv
