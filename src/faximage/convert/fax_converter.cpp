/*
 * Converts one input document into coded fax lines, starting from file-name helpers that derive
 * the input and output names. Convert gets a reader for the input type from MakeReader and a
 * TCodedOutput that writes an OFA file or calls OnOutputLine. Once the input is open, it fixes the
 * line geometry and loops pages and lines, coding each raster line. OnStatus can abort and Yield
 * can quit at set points. On any failure, fail closes an open input and abandons the output.
 */
#include "faximage/convert/fax_converter.h"

#include <algorithm>
#include <cstring>

#include "faximage/ofa_file.h"
#include "faximage/readers/bitmap_readers.h"
#include "faximage/readers/postscript_reader.h"
#include "faximage/readers/tiff_fax_reader.h"
#include "faximage/t4_coder.h"
#include "base/error_codes.h"
#include "base/fx_exception.h"

namespace orv {

// ---------------------------------------------------------------- names

namespace {

// Index just after the last '/', or 0 for a bare name.
size_t NameStart(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

// Dots in directory names are ignored: "a.b/c" has no extension.
bool HasExtension(const std::string& fileName) {
  return fileName.find('.', NameStart(fileName)) != std::string::npos;
}

// Only the last dot of the last component is replaced: "a.b.txt" becomes "a.b.OFA", while
// "dir.x/file" becomes "dir.x/file.OFA".
std::string ReplaceExtension(const std::string& fileName, const std::string& extension) {
  const size_t dot = fileName.find_last_of('.');
  const std::string stem =
      dot != std::string::npos && dot >= NameStart(fileName) ? fileName.substr(0, dot) : fileName;
  return stem + "." + extension;
}

std::string AddExtensionWhenMissing(const std::string& fileName, const std::string& extension) {
  // An empty extension leaves the name as it is, with no trailing dot.
  return HasExtension(fileName) || extension.empty() ? fileName : fileName + "." + extension;
}

// ---------------------------------------------------------------- component

void TFxFaxConverter::SetOptions(TFaxCvtOptions o) {
  // The every-16-lines yield in Convert tests both bits, so coYieldOften alone would otherwise do
  // nothing.
  if ((o & coYieldOften) && !(o & coYield)) o |= coYield;
  options_ = o;
}

void TFxFaxConverter::SetDocumentFile(const std::string& v) {
  // Setting the same name keeps an OutFileName set since; a new name replaces it.
  if (v == documentFile_) return;
  documentFile_ = v;
  outFileName_ = v.empty() ? std::string() : ReplaceExtension(v, "OFA");
}

std::string TFxFaxConverter::ResolvedOutFileName() const {
  // An empty OutFileName falls back to the document name with ".OFA".
  if (outFileName_.empty()) return ReplaceExtension(documentFile_, "OFA");
  return AddExtensionWhenMissing(outFileName_, "OFA");
}

std::string TFxFaxConverter::ResolvedDocumentFile() const {
  const char* extension = "";
  switch (inputType_) {
    case idText: case idTextEx: extension = "TXT"; break;
    case idTiff: extension = "TIF"; break;
    case idPcx: extension = "PCX"; break;
    case idDcx: extension = "DCX"; break;
    case idBmp: extension = "BMP"; break;
    case idPdf: extension = "PDF"; break;
    case idPostScript: extension = "PS"; break;
    case idRtf: extension = "RTF"; break;
    // Caller-supplied lines take DefUserExtension as their default extension.
    case idUser: return AddExtensionWhenMissing(documentFile_, defUserExtension_);
    // Image, PDF and the other types get no default extension, so their name is used unchanged.
    default: break;
  }
  return AddExtensionWhenMissing(documentFile_, extension);
}

void TFxFaxConverter::ConvertDocument() { CheckFx(Convert()); }

namespace {

// The caller's own lines (idUser) through the three user events.
class TUserReader : public TInputReader {
 public:
  explicit TUserReader(TFxFaxConverter& owner) : owner_(owner) {}
  int Open(const std::string& fileName) override {
    if (owner_.OnOpenUserFile) owner_.OnOpenUserFile(owner_, fileName);
    return 0;
  }
  // Without OnReadUserLine, the first read ends both the page and the document, giving one empty
  // page.
  int ReadLine(TRasterLine& line, bool& endOfPage, bool& morePages) override {
    if (!owner_.OnReadUserLine) {
      endOfPage = true;
      morePages = false;
      return 0;
    }
    int len = 0;
    owner_.OnReadUserLine(owner_, line.Data, len, endOfPage, morePages);
    // Whatever length the callback reports is clamped to 0..kRasterLineBytes.
    line.Length = std::clamp(len, 0, kRasterLineBytes);
    return 0;
  }
  void Close() override {
    if (owner_.OnCloseUserFile) owner_.OnCloseUserFile(owner_);
  }

 private:
  TFxFaxConverter& owner_;
};

// Where coded lines go: an OFA file, or the OnOutputLine event.
class TCodedOutput {
 public:
  TCodedOutput(TFxFaxConverter& owner, uint16_t pageFlags) : owner_(owner), flags_(pageFlags) {}
  // Event mode is decided on each call by whether OnOutputLine is set.
  bool ToEvent() const { return static_cast<bool>(owner_.OnOutputLine); }

  int Create(const std::string& fileName) { return ToEvent() ? 0 : writer_.Create(fileName); }
  int Line(const uint8_t* data, size_t len) {
    if (ToEvent()) {
      owner_.OnOutputLine(owner_, data, static_cast<int>(len), false, false);
      return 0;
    }
    // The page header is written lazily, before the first line of the page.
    if (!writer_.InPage())
      if (int rc = writer_.StartPage(flags_); rc < 0) return rc;
    return writer_.WriteLineRecord({data, len});
  }
  int EndPage(bool morePages) {
    if (ToEvent()) {
      owner_.OnOutputLine(owner_, kT4EndOfPage, sizeof kT4EndOfPage, true, morePages);
      return 0;
    }
    // A page with no lines still gets its header before the end-of-page record.
    if (!writer_.InPage())
      if (int rc = writer_.StartPage(flags_); rc < 0) return rc;
    return writer_.EndPage();
  }
  int Finish(const std::string& stationId) { return ToEvent() ? 0 : writer_.Finish(stationId); }
  void Abandon() {
    if (!ToEvent()) writer_.Abandon();
  }

 private:
  TFxFaxConverter& owner_;
  uint16_t flags_;
  TOfaWriter writer_;
};

// Geometry decided when the input is open, from the image width.
struct TGeometry {
  bool doubleWidth = false;
  bool halfHeight = false;
  int centerBytes = 0;
};

TGeometry DecideGeometry(TFaxCvtOptions options, bool fine, int width, int leftMargin,
                         int imageWidth, bool squarePixels) {
  TGeometry g;
  if (imageWidth <= 0) return g;  // text and the caller's own lines
  // Only at normal resolution, and only when the doubled image fits past the left margin. Example:
  // width 1728, margin 50, image 800 gives 1600 <= 1678, so it is doubled; image 850 needs 1700
  // and is not.
  g.doubleWidth = (options & coDoubleWidth) && !fine && 2 * imageWidth <= width - leftMargin;
  // Half height is never combined with fine resolution or double width.
  g.halfHeight = ((options & coHalfHeight) || squarePixels) && !fine && !g.doubleWidth;
  // Half the spare width, in bytes. Doubled: (1728 - 1600) / 32 = 4 source bytes, which is 64
  // output pixels per side. Otherwise: image 1000 gives 728 / 16 = 45.
  if ((options & coCenterImage) && width - imageWidth > 15)
    g.centerBytes = g.doubleWidth ? (width - 2 * imageWidth) / 32 : (width - imageWidth) / 16;
  return g;
}

}  // namespace

std::unique_ptr<TInputReader> TFxFaxConverter::MakeReader(int& rc) {
  const bool fine = resolution_ == frHigh;
  rc = 0;
  switch (inputType_) {
    case idText:
      return std::make_unique<TTextReader>(
          std::make_unique<TBitmapFontDrawer>(LoadBuiltInFont(fontType_, fine), PixelWidth(),
                                              leftMargin_),
          linesPerPage_, tabStop_);
    case idTextEx: {
      std::unique_ptr<TTextDrawer> drawer = MakeEnhancedFontDrawer(
          EnhFontRasteriser ? EnhFontRasteriser(fine) : nullptr, PixelWidth(), leftMargin_, fine);
      if (!drawer) {
        rc = ecFontFileNotFound;
        return nullptr;
      }
      return std::make_unique<TTextReader>(std::move(drawer), linesPerPage_, tabStop_);
    }
    case idTiff: return MakeTiffReader(PixelWidth(), fine);
    case idPcx: return MakeBitmapReader(TBitmapKind::Pcx);
    case idDcx: return MakeBitmapReader(TBitmapKind::Dcx);
    case idBmp: return MakeBitmapReader(TBitmapKind::Bmp);
    case idUser: return std::make_unique<TUserReader>(*this);
    case idPostScript: return MakePostScriptReader(PixelWidth(), fine, InterpreterTimeLimit);
    case idImage: case idPdf: case idRtf: {
      std::unique_ptr<TInputReader> reader =
          DocumentReader ? DocumentReader(inputType_, PixelWidth(), fine) : nullptr;
      if (!reader) rc = ecNoDocumentReader;
      return reader;
    }
    default:
      rc = ecBadArgument;
      return nullptr;
  }
}

int TFxFaxConverter::Convert() {
  // These types are rejected before any output file is created.
  if (inputType_ == idNone || inputType_ == idBitmap) return ecBadArgument;
  int rc = 0;
  std::unique_ptr<TInputReader> reader = MakeReader(rc);
  if (!reader) return rc;

  const bool fine = resolution_ == frHigh;
  const int width = PixelWidth();
  // The page flags are fixed once and used for every page.
  const uint16_t flags = uint16_t(pfLineRecords | (fine ? pfFine : 0) | (width_ == fwWide ? pfWide : 0));
  TCodedOutput output(*this, flags);
  if ((rc = output.Create(ResolvedOutFileName())) < 0) return rc;

  TConvertStatus status;
  // Refreshes the status from the reader and returns the abort flag OnStatus may set.
  auto report = [&](bool starting, bool ending) {
    bool abort = false;
    status.Starting = starting;
    status.Ending = ending;
    status.BytesConverted = reader->BytesConverted();
    status.BytesToConvert = reader->BytesToConvert();
    if (OnStatus) OnStatus(*this, status, abort);
    return abort;
  };
  // With inputOpen false the reader was never opened, so there is no ending status and no Close.
  auto fail = [&](int code, bool inputOpen) {
    if (inputOpen) {
      report(false, true);
      reader->Close();
    }
    output.Abandon();
    return code;
  };

  if (report(true, false)) return fail(ecConvertAbort, false);
  if ((rc = reader->Open(ResolvedDocumentFile())) < 0) return fail(rc, false);
  // Pages already at fax width get no centring, doubling or left margin.
  const bool faxPages = reader->FaxWidthPages();
  const TGeometry geometry =
      faxPages ? TGeometry{}
               : DecideGeometry(options_, fine, width, leftMargin_, reader->ImageWidth(),
                                reader->SquarePixels());
  const TCodeLineOptions coding{width, faxPages ? 0 : leftMargin_, geometry.doubleWidth};

  // One coded-line buffer per thread, reused for every line.
  static thread_local uint8_t coded[kMaxCodedLineBytes];
  TRasterLine line;
  bool morePages = true;
  while (morePages) {
    ++status.PagesConverted;
    status.LinesConverted = 0;
    // The same precoded white line is used for either page width.
    for (int i = 0; i < topMargin_; ++i)
      if ((rc = output.Line(kT4WhiteLine1728, sizeof kT4WhiteLine1728)) < 0) return fail(rc, true);
    for (;;) {
      // Cleared for the page width plus room for the centring shift.
      line.Clear(width / 8 + geometry.centerBytes);
      bool endOfPage = false;
      // Reset before each read, so a reader that leaves it alone ends the document at the end of
      // the page.
      morePages = false;
      if ((rc = reader->ReadLine(line, endOfPage, morePages)) < 0) return fail(rc, true);
      // Counts every read, including the end-of-page read and lines dropped for half height.
      ++status.LinesConverted;
      if (report(false, false)) return fail(ecConvertAbort, true);
      if (endOfPage) break;
      // Even-numbered reads are dropped: reads 1, 3, 5… are coded.
      if (geometry.halfHeight && status.LinesConverted % 2 == 0) continue;
      int length = line.Length;
      // The line is centred only when the shifted line still fits the raster buffer; otherwise it
      // stays uncentred.
      if (geometry.centerBytes > 0 && geometry.centerBytes + length < kRasterLineBytes) {
        std::memmove(line.Data + geometry.centerBytes, line.Data, static_cast<size_t>(length));
        std::memset(line.Data, 0, static_cast<size_t>(geometry.centerBytes));
        length += geometry.centerBytes;
      }
      const size_t codedLength =
          CodeRasterLine({line.Data, static_cast<size_t>(length)}, coding, coded);
      if ((rc = output.Line(coded, codedLength)) < 0) return fail(rc, true);
      // Checked every 16 reads, and only when both yield bits are set.
      if ((options_ & coYield) && (options_ & coYieldOften) && status.LinesConverted % 16 == 0 &&
          Yield && !Yield())
        return fail(ecGotQuitMsg, true);
    }
    if ((rc = output.EndPage(morePages)) < 0) return fail(rc, true);
    // Once per page with coYield alone.
    if ((options_ & coYield) && Yield && !Yield()) return fail(ecGotQuitMsg, true);
  }
  // On success the ending status and Close come before Finish writes the station id.
  report(false, true);
  reader->Close();
  return output.Finish(stationId_);
}

}  // namespace orv
