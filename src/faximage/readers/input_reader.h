// File: faximage/readers/input_reader.h
//
// The converter reads every kind of input through one interface: open a
// file, read one raster line at a time, close. A raster line is 1 bit a
// pixel, leftmost pixel in bit 7 of byte 0, 1 = black.
//
// ReadLine answers EndOfPage on the read after a page's last line (that
// read's line is not part of the page) and MorePages when another page
// follows. Errors are negative codes: -8002 for a file of the wrong kind or a
// damaged one, the negated system error for I/O failures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error_codes.h"

namespace orv {

inline constexpr int kRasterLineBytes = 4096;

struct TRasterLine {
  uint8_t Data[kRasterLineBytes] = {};
  int Length = 0;  // bytes in use
  void Clear(int bytes);
};

class TInputReader {
 public:
  virtual ~TInputReader() = default;
  virtual int Open(const std::string& fileName) = 0;
  virtual int ReadLine(TRasterLine& line, bool& endOfPage, bool& morePages) = 0;
  virtual void Close() {}
  // Width in pixels of the image being read (bitmap inputs), for the
  // converter's geometry decisions; 0 for text.
  virtual int ImageWidth() const { return 0; }
  // True when every page is already a fax page (a fax TIFF file): its lines
  // are coded as they are, without left margin, double width or centring.
  virtual bool FaxWidthPages() const { return false; }
  // True when the image's pixels are square (a photo): at standard
  // resolution, where its width is not doubled, the converter keeps every
  // second row so the picture keeps its shape.
  virtual bool SquarePixels() const { return false; }
  virtual int64_t BytesToConvert() const { return 0; }
  virtual int64_t BytesConverted() const { return 0; }
};

// Reads a whole file; 0 or the negated system error.
int ReadWholeFile(const std::string& fileName, std::vector<uint8_t>& bytes);

}  // namespace orv
