// File: faximage/convert/fax_converter.h
//
// The fax converter turns a document (text, enhanced text drawn with a real
// font, TIFF, PCX, DCX, BMP, or lines supplied by the caller) into an OFA
// fax file, page by page and line by line:
//
//   1. create the output file; status "starting"; open the input;
//   2. for each page: TopMargin all-white lines, then every line the reader
//      gives (every second one with half height), coded with the left
//      margin, double width and centring decided for the input;
//   3. at the reader's end of page: the end-of-page record; with coYield the
//      event loop runs; the next page if the reader says there is one;
//   4. status "ending", close the input, write the final header (station id,
//      date) and close the file.
// Any error closes and deletes the output file and closes the input.
//
// Decisions where the rules leave a choice:
//  - With double width the left margin is not doubled: every line starts
//    with LeftMargin white pixels and its pixels count twice after that, the
//    last run ending exactly at the page width. One rule for every line keeps
//    a picture's left edge straight.
//  - Text after a form feed on the same line starts the next page; a line
//    holding only a form feed adds no blank line (see text_reader.h).
//  - A page for which the reader ends before any line still gets its page
//    header before its end-of-page record, so the page count always matches
//    the page headers.
//  - The station id is the StationId property (at most 20 characters).
//  - OnOutputLine mode is offered: when OnOutputLine is set, the coded lines
//    go to it (the end-of-page record with EndOfPage set) and no file is
//    written.
//  - Documents (idImage, idPdf, idRtf) are read by readers of the user
//    interface layer, which it supplies through DocumentReader; without one
//    the conversion fails with ecNoDocumentReader. PostScript goes through
//    Ghostscript as a child process (postscript_reader.h), stopped after
//    InterpreterTimeLimit seconds.
//  - Enhanced text needs a rasteriser of a real font, which the user
//    interface layer supplies through EnhFontRasteriser; without one the
//    conversion fails with -8052.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "faximage/fax_font.h"
#include "faximage/readers/input_reader.h"
#include "faximage/readers/text_reader.h"

namespace orv {

// Beyond the bitmap and text inputs: idImage (PNG, JPEG, GIF, WebP, ... through
// the image readers of the user interface layer), idPdf, idPostScript (through
// Ghostscript) and idRtf (the rich-text pages the fax editor sends).
enum TFaxInputDocumentType {
  idNone, idText, idTextEx, idTiff, idPcx, idDcx, idBmp, idBitmap, idUser,
  idImage, idPdf, idPostScript, idRtf
};

// Options are a set: a bitwise OR of these values.
enum TFaxCvtOption : unsigned {
  coDoubleWidth = 1 << 0,
  coHalfHeight = 1 << 1,
  coCenterImage = 1 << 2,
  coYield = 1 << 3,
  coYieldOften = 1 << 4,
};
using TFaxCvtOptions = unsigned;

enum TFaxResolution { frNormal, frHigh };
enum TFaxWidth { fwNormal, fwWide };

class TFxFaxConverter;

struct TConvertStatus {
  bool Starting = false;
  bool Ending = false;
  int PagesConverted = 0;
  int LinesConverted = 0;
  int64_t BytesConverted = 0;
  int64_t BytesToConvert = 0;
};

class TFxFaxConverter {
 public:
  static constexpr TFaxCvtOptions kDefaultOptions = coDoubleWidth | coCenterImage | coYield;
  static constexpr size_t kMaxStationId = 20;

  TFxFaxConverter() = default;

  TFaxInputDocumentType InputDocumentType() const { return inputType_; }
  void SetInputDocumentType(TFaxInputDocumentType t) { inputType_ = t; }
  TFaxCvtOptions Options() const { return options_; }
  // Asking to yield often implies yielding.
  void SetOptions(TFaxCvtOptions o);
  TFaxResolution Resolution() const { return resolution_; }
  void SetResolution(TFaxResolution r) { resolution_ = r; }
  TFaxWidth Width() const { return width_; }
  void SetWidth(TFaxWidth w) { width_ = w; }
  int TopMargin() const { return topMargin_; }
  void SetTopMargin(int v) { topMargin_ = v; }
  int LeftMargin() const { return leftMargin_; }
  void SetLeftMargin(int v) { leftMargin_ = v; }
  int LinesPerPage() const { return linesPerPage_; }
  void SetLinesPerPage(int v) { linesPerPage_ = v; }
  int TabStop() const { return tabStop_; }
  void SetTabStop(int v) { tabStop_ = v; }
  const std::string& FontFile() const { return fontFile_; }
  void SetFontFile(const std::string& v) { fontFile_ = v; }
  TFaxFont FontType() const { return fontType_; }
  void SetFontType(TFaxFont v) { fontType_ = v; }
  const std::string& DocumentFile() const { return documentFile_; }
  // Also sets OutFileName to the same name with the extension ".OFA".
  void SetDocumentFile(const std::string& v);
  const std::string& OutFileName() const { return outFileName_; }
  void SetOutFileName(const std::string& v) { outFileName_ = v; }
  const std::string& DefUserExtension() const { return defUserExtension_; }
  void SetDefUserExtension(const std::string& v) { defUserExtension_ = v; }
  const std::string& StationId() const { return stationId_; }
  void SetStationId(const std::string& v) { stationId_ = v.substr(0, kMaxStationId); }

  // Makes the rasteriser of the enhanced-text font for a resolution (the
  // font's size is doubled at fine resolution). Supplied by the user
  // interface layer.
  std::function<std::unique_ptr<TTextLineRasteriser>(bool fine)> EnhFontRasteriser;

  // Makes the reader of a document type the engine does not read itself
  // (images, PDF, rich text) for the fax line width and resolution; null for
  // a type it does not know either. Supplied by the user interface layer.
  std::function<std::unique_ptr<TInputReader>(TFaxInputDocumentType, int pageWidth, bool fine)>
      DocumentReader;
  // Seconds a PostScript document may take to render before Ghostscript is
  // stopped and the conversion fails.
  int InterpreterTimeLimit = 120;

  // Events.
  std::function<void(TFxFaxConverter&, const TConvertStatus&, bool& abort)> OnStatus;
  std::function<void(TFxFaxConverter&, const uint8_t* data, int len, bool endOfPage,
                     bool morePages)>
      OnOutputLine;
  std::function<void(TFxFaxConverter&, const std::string& fileName)> OnOpenUserFile;
  std::function<void(TFxFaxConverter&)> OnCloseUserFile;
  std::function<void(TFxFaxConverter&, uint8_t* data, int& len, bool& endOfPage, bool& morePages)>
      OnReadUserLine;
  // Lets the event loop run; returns false when a quit request arrived.
  std::function<bool()> Yield;

  // Converts DocumentFile into the output file; raises the library's
  // exception for a negative result.
  void ConvertDocument();
  // The same, returning 0 or the negative code.
  int Convert();

  // The output file name the conversion uses.
  std::string ResolvedOutFileName() const;
  // The input file name, with the input type's default extension when the
  // name has none.
  std::string ResolvedDocumentFile() const;
  int PixelWidth() const { return width_ == fwWide ? 2048 : 1728; }

 private:
  std::unique_ptr<TInputReader> MakeReader(int& rc);

  TFaxInputDocumentType inputType_ = idNone;
  TFaxCvtOptions options_ = kDefaultOptions;
  TFaxResolution resolution_ = frNormal;
  TFaxWidth width_ = fwNormal;
  int topMargin_ = 0;
  int leftMargin_ = 50;
  int linesPerPage_ = 60;
  int tabStop_ = 4;
  std::string fontFile_ = "FAXFONT.FNT";
  TFaxFont fontType_ = TFaxFont::ffStandard;
  std::string documentFile_, outFileName_, defUserExtension_, stationId_;
};

// File name helpers: whether the last path component has an extension, and
// replacing or adding one ("OFA", "BMP").
bool HasExtension(const std::string& fileName);
std::string ReplaceExtension(const std::string& fileName, const std::string& extension);
std::string AddExtensionWhenMissing(const std::string& fileName, const std::string& extension);

}  // namespace orv
