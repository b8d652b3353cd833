/*
 * Decodes one page of an OFA file into a raster bitmap and wraps that in the unpacker component,
 * which names output files, builds decode options from its properties and writes PCX, DCX or BMP
 * files. DecodeOfaPage reads the page's coded data and feeds it to the T.4 decoder in 4096-byte
 * blocks. The decoder passes lines through the unpack pipeline into a line store, and the page is
 * then optionally stretched and inverted. Every component method goes through BuildOptions and
 * DecodeOfaPage, and negative results are error codes.
 */
#include "faximage/unpack/fax_unpacker.h"

#include <strings.h>

#include <algorithm>
#include <new>

#include "faximage/convert/fax_converter.h"
#include "faximage/ofa_file.h"
#include "faximage/t4_decoder.h"
#include "faximage/unpack/image_writers.h"
#include "base/error_codes.h"
#include "base/fx_exception.h"

namespace orv {

int DecodeOfaPage(const std::string& fileName, int page, const TDecodeOptions& options,
                  TDecodedPage& out) {
  // An empty name is reported as not found without opening anything.
  if (fileName.empty()) return ecFileNotFound;
  TOfaReader reader;
  if (int rc = reader.Open(fileName); rc < 0) return rc;
  std::vector<uint8_t> coded;
  TOfaPageHeader header;
  if (int rc = reader.ReadPageCodedData(page, coded, &header); rc < 0) return rc;

  TPipelineOptions pipelineOptions = options.pipeline;
  // Resolution always comes from the page header, never from the caller's options.
  pipelineOptions.fineResolution = header.Fine();
  // Lines are stored with 1 = black; a bitmap for windows is inverted once
  // complete, which gives the same bits as inverting each line.
  pipelineOptions.convention = TBitConvention::Fax;
  TLineStore store;
  bool quit = false, outOfMemory = false;
  int delivered = 0;
  // Runs once per decoded line. It returns false when the store cannot take the line or the yield
  // handler asks to quit, and a flag records which case it was.
  TUnpackPipeline pipeline(pipelineOptions, [&](std::span<const uint8_t> line) {
    if (!store.Add(line)) {
      outOfMemory = true;
      return false;
    }
    // The yield handler is asked only on every 16th line (16, 32, ...) and only when yielding is
    // on.
    if (options.yield && ++delivered % 16 == 0 && options.yieldHandler && !options.yieldHandler()) {
      quit = true;
      return false;
    }
    return true;
  });
  TT4Decoder decoder(pipeline);
  constexpr size_t kBlock = 4096;
  TUnpackProgress progress{page, 0, static_cast<int64_t>(coded.size())};
  // Stops at the end of the data, when the decoder sees the page end, or when the progress
  // callback sets abort. An aborted page is still finished and returned as far as it got.
  for (size_t at = 0; at < coded.size() && !decoder.PageEnded();) {
    const size_t n = std::min(kBlock, coded.size() - at);
    decoder.Feed({coded.data() + at, n});
    at += n;
    progress.BytesUnpacked = static_cast<int64_t>(at);
    bool abort = false;
    if (options.progress) options.progress(progress, abort);
    if (abort) break;
  }
  decoder.Finish();
  // Running out of memory takes precedence over a quit request, and neither case finishes the
  // pipeline.
  if (outOfMemory) return ecOutOfMemory;
  if (quit) return ecGotQuitMsg;
  pipeline.FinishPage();

  try {
    out.bitmap = store.TakeBitmap();
    // Stretches only when a ratio is not 1:1. 64-bit products keep the sizes from overflowing:
    // 1728 wide with 1/2 gives 864. Results outside 1 to kMaxLinePixels*8 wide or 1 to 1048576
    // high fail.
    if (options.scaling && (options.horizMult != options.horizDiv || options.vertMult != options.vertDiv)) {
      const int64_t w = int64_t(out.bitmap.width) * options.horizMult / options.horizDiv;
      const int64_t h = int64_t(out.bitmap.height) * options.vertMult / options.vertDiv;
      if (w <= 0 || h <= 0 || w > kMaxLinePixels * 8 || h > 1 << 20) return ecApiFailure;
      out.bitmap = StretchBitmap(out.bitmap, static_cast<int>(w), static_cast<int>(h));
    }
  } catch (const std::bad_alloc&) {
    return ecOutOfMemory;
  }
  // The pipeline always ran with 1 = black, so the caller's requested convention is applied here
  // by one inversion.
  if (options.pipeline.convention == TBitConvention::Windows) InvertBitmap(out.bitmap);
  out.fine = header.Fine();
  out.wide = header.Wide();
  return 0;
}

// ---------------------------------------------------------------- component

void TFxFaxUnpacker::SetInFileName(const std::string& name) {
  // The output base is reset only when the name changes other than in case. A dot after the last
  // slash is cut: "/tmp/fax.ofa" gives "/tmp/fax", while "/tmp/a.b/fax" is kept whole.
  if (strcasecmp(name.c_str(), inFileName_.c_str()) != 0) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    outFileName_ = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                       ? name.substr(0, dot)
                       : name;
  }
  inFileName_ = name;
}

int TFxFaxUnpacker::PageCount() const {
  TOfaReader reader;
  // A missing or unreadable file counts as 0 pages.
  if (inFileName_.empty() || reader.Open(inFileName_) < 0) return 0;
  return reader.Header().pageCount;
}

namespace {

uint16_t FirstPageFlags(const std::string& fileName) {
  TOfaReader reader;
  TOfaPageHeader header;
  // Any failure yields flags 0, so both FirstPageFine and FirstPageWide then read false.
  if (fileName.empty() || reader.Open(fileName) < 0 || reader.LocatePage(1, &header) < 0) return 0;
  return header.flags;
}

}  // namespace

bool TFxFaxUnpacker::FirstPageFine() const { return FirstPageFlags(inFileName_) & pfFine; }
bool TFxFaxUnpacker::FirstPageWide() const { return FirstPageFlags(inFileName_) & pfWide; }

int TFxFaxUnpacker::BuildOptions(TBitConvention convention, TDecodeOptions& o) {
  // From below To is rejected only with compression on; equal values pass.
  if (WhitespaceCompression && WhitespaceFrom < WhitespaceTo) return ecBadArgument;
  o.pipeline.whitespaceCompression = WhitespaceCompression;
  o.pipeline.whitespaceFrom = WhitespaceFrom;
  o.pipeline.whitespaceTo = WhitespaceTo;
  o.pipeline.autoScale = AutoScaleMode;
  o.pipeline.convention = convention;
  o.scaling = Scaling;
  o.horizMult = horizMult_;
  o.horizDiv = horizDiv_;
  o.vertMult = vertMult_;
  o.vertDiv = vertDiv_;
  o.yield = options_ & uoYield;
  o.yieldHandler = Yield;
  // uoAbort is read after each block, so setting it during a decode stops at the next block.
  o.progress = [this](const TUnpackProgress& p, bool& abort) {
    if (OnStatus) OnStatus(*this, inFileName_, p.PageNum, p.BytesUnpacked, p.BytesToUnpack);
    abort = options_ & uoAbort;
  };
  return 0;
}

int TFxFaxUnpacker::DecodePage(int page, TBitConvention convention, TRasterBitmap& bitmap) {
  TDecodeOptions options;
  if (int rc = BuildOptions(convention, options); rc < 0) return rc;
  TDecodedPage decoded;
  if (int rc = DecodeOfaPage(inFileName_, page, options, decoded); rc < 0) return rc;
  bitmap = std::move(decoded.bitmap);
  return 0;
}

std::string TFxFaxUnpacker::OutputName(const std::string& extension) const {
  // Without an output base, the input name's extension is replaced; otherwise the extension is
  // added only when missing.
  if (outFileName_.empty()) return ReplaceExtension(inFileName_, extension);
  return AddExtensionWhenMissing(outFileName_, extension);
}

int TFxFaxUnpacker::ExportPage(int page, const std::string& extension) {
  TRasterBitmap bitmap;
  if (int rc = DecodePage(page, TBitConvention::Fax, bitmap); rc < 0) return rc;
  const std::string name = OutputName(extension);
  // Extensions are compared case-sensitively, and anything other than "PCX" or "DCX" is written as
  // BMP.
  if (extension == "PCX") return WritePcxFile(bitmap, name);
  if (extension == "DCX") return WriteDcxFile(bitmap, name);
  return WriteBmpFile(bitmap, name);
}

TRasterBitmap TFxFaxUnpacker::PageToBitmap(int page) {
  TRasterBitmap bitmap;
  // Decoded with the Windows convention, so the bits come back inverted. The result code goes to
  // CheckFx rather than being returned.
  CheckFx(DecodePage(page, TBitConvention::Windows, bitmap));
  return bitmap;
}

void TFxFaxUnpacker::PageToPcx(int page) { CheckFx(ExportPage(page, "PCX")); }
void TFxFaxUnpacker::PageToDcx(int page) { CheckFx(ExportPage(page, "DCX")); }
void TFxFaxUnpacker::PageToBmp(int page) { CheckFx(ExportPage(page, "BMP")); }

}  // namespace orv
