// File: faximage/t4_transcoder.h
//
// Page transcoding between the stored form and the coding negotiated for the
// line, one raster line at a time with only the line above kept:
//
//   TT4MhToTwoDim  MH page data as stored in OFA files (coded lines with
//                  byte-aligned EOLs and fill, decoded by TT4Decoder) in,
//                  MR or MMR page data (TT4TwoDimCoder) out, for sending.
//   TT4TwoDimToMh  MR or MMR page data (TT4TwoDimDecoder) in, MH coded lines
//                  in OFA form (CodeRasterLine) out, then the end-of-page
//                  record, for storing a received page.
//
// Both take their input in pieces of any size and append to a string.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "faximage/t4_2d_coder.h"
#include "faximage/t4_2d_decoder.h"
#include "faximage/t4_coder.h"
#include "faximage/t4_decoder.h"

namespace orv {

class TT4MhToTwoDim : private TRowSink {
 public:
  // coding Mr or Mmr; width of the page; k and minRowBits as for
  // TT4TwoDimCoder.
  TT4MhToTwoDim(TT4Coding coding, int width, int k = 2, int minRowBits = 0);

  // Transcodes the next stored bytes of the page.
  void Put(std::span<const uint8_t> mh, std::string& out);
  // Ends the page (RTC or EOFB).
  void Finish(std::string& out);
  // MR: the output so far is made whole bytes (TT4TwoDimCoder::PadToByte).
  void PadToByte(std::string& out) { coder_.PadToByte(out); }
  int RowsCoded() const { return rows_; }

 private:
  bool PutRow(std::span<const uint8_t> row) override;

  TT4Decoder decoder_;
  TT4TwoDimCoder coder_;
  std::string* out_ = nullptr;
  int rows_ = 0;
};

class TT4TwoDimToMh : private TRowSink {
 public:
  TT4TwoDimToMh(TT4Coding coding, int width);

  // Transcodes the next received bytes; returns 0 or the decoder's error
  // (the page then ends; the lines before the error are in out).
  int Put(std::span<const uint8_t> data, std::string& out);
  // The data is complete: finishes the last lines, appends the end-of-page
  // record and returns the page's result.
  int Finish(std::string& out);
  int RowsStored() const { return decoder_.RowsDecoded(); }

 private:
  bool PutRow(std::span<const uint8_t> row) override;

  TT4TwoDimDecoder decoder_;
  TCodeLineOptions options_;
  std::string* out_ = nullptr;
};

}  // namespace orv
