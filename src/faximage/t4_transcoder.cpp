/*
 * Each direction joins a decoder to a coder through the private row-sink callback: the decoder
 * hands each finished raster line to PutRow, which codes it onto the caller's string. That string
 * is reached through out_, which is set only around Put, and also around Finish for the
 * two-dimensional-to-MH direction.
 */
#include "faximage/t4_transcoder.h"

#include "faximage/t4_coder.h"

namespace orv {

TT4MhToTwoDim::TT4MhToTwoDim(TT4Coding coding, int width, int k, int minRowBits)
    : decoder_(*this), coder_(coding, width, k, minRowBits) {}

void TT4MhToTwoDim::Put(std::span<const uint8_t> mh, std::string& out) {
  out_ = &out;
  decoder_.Feed(mh);
  out_ = nullptr;
}

void TT4MhToTwoDim::Finish(std::string& out) {
  decoder_.Finish();
  coder_.Finish(out);
}

bool TT4MhToTwoDim::PutRow(std::span<const uint8_t> row) {
  coder_.PutRow(row, *out_);
  ++rows_;
  return true;
}

TT4TwoDimToMh::TT4TwoDimToMh(TT4Coding coding, int width) : decoder_(*this) {
  decoder_.Reset(coding, width);
  options_.width = width;
}

int TT4TwoDimToMh::Put(std::span<const uint8_t> data, std::string& out) {
  out_ = &out;
  const int r = decoder_.Feed(data);
  out_ = nullptr;
  return r;
}

int TT4TwoDimToMh::Finish(std::string& out) {
  out_ = &out;
  const int r = decoder_.Finish();
  out_ = nullptr;
  // The end-of-page record goes after every line, including any that the decoder's Finish
  // delivered just above.
  out.append(reinterpret_cast<const char*>(kT4EndOfPage), sizeof kT4EndOfPage);
  return r;
}

bool TT4TwoDimToMh::PutRow(std::span<const uint8_t> row) {
  uint8_t coded[kMaxCodedLineBytes];
  const size_t n = CodeRasterLine(row, options_, coded);
  out_->append(reinterpret_cast<const char*>(coded), n);
  return true;
}

}  // namespace orv
