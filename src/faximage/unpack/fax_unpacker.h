// File: faximage/unpack/fax_unpacker.h
//
// The fax unpacker decodes pages of an OFA file into bitmaps, and writes them
// as PCX, DCX or BMP files. DecodeOfaPage is the engine operation the viewer
// and printer use directly; TFxFaxUnpacker is the component over it.
//
// Progress is reported after each block of coded data (4096 bytes) rather
// than each byte: the figures are the same at block ends and the status
// callback stays off the decoder's hot path. An abort request takes effect at
// the next block end; the lines decoded so far make the page.
//
// Lines are not offered one by one to the caller (no OnOutputLine mode): the
// program only uses bitmaps and files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "faximage/raster.h"
#include "faximage/unpack/page_assembly.h"

namespace orv {

struct TUnpackProgress {
  int PageNum = 0;
  int64_t BytesUnpacked = 0;
  int64_t BytesToUnpack = 0;
};

struct TDecodeOptions {
  TPipelineOptions pipeline;  // fineResolution is taken from the page
  bool scaling = false;
  int horizMult = 1, horizDiv = 1, vertMult = 1, vertDiv = 1;
  bool yield = false;
  // Lets the event loop run (every 16 lines with yield); false on a quit request.
  std::function<bool()> yieldHandler;
  // After each block of coded data; setting abort stops decoding.
  std::function<void(const TUnpackProgress&, bool& abort)> progress;
};

struct TDecodedPage {
  TRasterBitmap bitmap;  // in the convention of options.pipeline.convention
  bool fine = false;
  bool wide = false;
};

// Decodes page `page` (1-based) of an OFA file: 0 or a negative code (-8001
// for a damaged file or a page beyond the count, -1003 on a quit request).
int DecodeOfaPage(const std::string& fileName, int page, const TDecodeOptions& options,
                  TDecodedPage& out);

enum TUnpackerOption : unsigned { uoYield = 1, uoAbort = 2 };

class TFxFaxUnpacker {
 public:
  unsigned Options() const { return options_; }
  void SetOptions(unsigned o) { options_ = o; }
  bool WhitespaceCompression = false;
  int WhitespaceFrom = 0;
  int WhitespaceTo = 0;
  bool Scaling = false;
  int HorizMult() const { return horizMult_; }
  int HorizDiv() const { return horizDiv_; }
  int VertMult() const { return vertMult_; }
  int VertDiv() const { return vertDiv_; }
  // Setting a factor to 0 is ignored.
  void SetHorizMult(int v) { if (v) horizMult_ = v; }
  void SetHorizDiv(int v) { if (v) horizDiv_ = v; }
  void SetVertMult(int v) { if (v) vertMult_ = v; }
  void SetVertDiv(int v) { if (v) vertDiv_ = v; }
  TAutoScaleMode AutoScaleMode = TAutoScaleMode::asDoubleHeight;
  const std::string& InFileName() const { return inFileName_; }
  // A name that differs other than in letter case also sets OutFileName to
  // the same name without its extension.
  void SetInFileName(const std::string& name);
  const std::string& OutFileName() const { return outFileName_; }
  void SetOutFileName(const std::string& name) { outFileName_ = name; }

  std::function<void(TFxFaxUnpacker&, const std::string& fileName, int pageNum,
                     int64_t bytesUnpacked, int64_t bytesToUnpack)>
      OnStatus;
  std::function<bool()> Yield;

  // 0 when the file header cannot be read.
  int PageCount() const;
  bool FirstPageFine() const;
  bool FirstPageWide() const;
  // The decoded page, 1 = white (the convention windows use).
  TRasterBitmap PageToBitmap(int page);
  void PageToPcx(int page);
  void PageToDcx(int page);
  void PageToBmp(int page);
  // The file name a page export writes, for the given extension.
  std::string OutputName(const std::string& extension) const;

  // Engine forms of the operations: 0 or a negative code.
  int DecodePage(int page, TBitConvention convention, TRasterBitmap& bitmap);
  int ExportPage(int page, const std::string& extension);

 private:
  int BuildOptions(TBitConvention convention, TDecodeOptions& o);
  unsigned options_ = uoYield;
  int horizMult_ = 1, horizDiv_ = 1, vertMult_ = 1, vertDiv_ = 1;
  std::string inFileName_, outFileName_;
};

}  // namespace orv
