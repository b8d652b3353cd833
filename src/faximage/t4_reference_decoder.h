// File: faximage/t4_reference_decoder.h
//
// The T.4 page decoder written as the rules read (see t4_decoder.h): one bit
// at a time through the code tree, one pixel at a time into the line. It is
// slow and obviously right; tests and fuzz targets hold TT4Decoder to it.
#pragma once

#include <cstdint>
#include <span>

#include "faximage/t4_decoder.h"

namespace orv {

class TT4ReferenceDecoder {
 public:
  explicit TT4ReferenceDecoder(TRowSink& sink) : sink_(sink) {}

  bool Feed(std::span<const uint8_t> bytes);
  void Finish() { ended_ = true; }
  bool PageEnded() const { return ended_; }
  const TT4DecodeStats& Stats() const { return stats_; }

 private:
  void PutBit(int bit);
  void OnRun(TT4CodeKind kind, int run);
  void OnEol();

  TRowSink& sink_;
  TT4DecodeStats stats_;
  TFaxColour colour_ = TFaxColour::White;
  int node_ = TT4CodeTree::kRoot;
  bool skippingOnes_ = false;
  bool seenEol_ = false;
  int eolCount_ = 0;
  bool ended_ = false;
  int pos_ = 0;
  uint8_t line_[kMaxLineBytes] = {};
};

}  // namespace orv
