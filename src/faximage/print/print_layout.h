// File: faximage/print/print_layout.h
//
// Where the fax printer puts things on a sheet, without any drawing: when a
// new sheet starts, which part of the sheet a page takes with four (portrait)
// or two (landscape) pages to a sheet, the header and footer lines, the size
// of the page image on paper, and the header and footer macros.
//
// All rectangles are in printer pixels; right and bottom are exclusive.
#pragma once

#include <string>

namespace orv {

struct TPrintArea {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const TPrintArea&) const = default;
};

enum TFaxPrintScale { psNone, psFitToPage };

// Status codes of a print job and the words the status window shows.
enum TFaxPrintProgress { ppIdle = 0, ppComposing = 1, ppRendering = 2, ppSubmitting = 3, ppConverting = 4 };
const char* FaxPrintStatusWord(int status);

// Log codes of a print job.
enum TFaxPLCode { lcStart = 0, lcFinish = 1, lcAborted = 2, lcFailed = 3 };

// Pages on one sheet: 1 without multi-page, else 4 on portrait and 2 on
// landscape sheets.
int PagesPerSheet(bool multiPage, bool landscape);

// True when page p starts a new sheet (the first page printed never does).
bool StartsNewSheet(int page, int firstPage, bool multiPage, bool landscape);

// The part of the printable area `sheet` that page p takes, shrunk by 2
// pixels on each side. Multi-page portrait: quarters by (p - first) mod 4 in
// the order top left, top right, bottom left, bottom right; landscape:
// halves, even offsets left and odd right.
TPrintArea PagePart(const TPrintArea& sheet, int page, int firstPage, bool multiPage, bool landscape);

// A header or footer line inside an area: the text's top, the y of the rule
// 2 pixels beyond the text, and what remains of the area (1 pixel past the
// rule).
struct TMarginPlacement {
  int textTop = 0;
  int lineY = 0;
  TPrintArea rest;
};
TMarginPlacement PlaceHeader(const TPrintArea& area, int textHeight);
TMarginPlacement PlaceFooter(const TPrintArea& area, int textHeight);

// Size of a page image on paper, drawn at the area's top left.
// psFitToPage: the fax line (1728 pixels, or the bitmap's width when wider)
// spans 93 % of the area's width, so a narrower bitmap keeps its share of
// the line, and the page's length fills the area's height. psNone: 200
// pixels to the inch at the printer's resolution; neither side beyond the
// area.
struct TPaperSize {
  int width = 0, height = 0;
  bool operator==(const TPaperSize&) const = default;
};
TPaperSize PageSizeOnPaper(TFaxPrintScale scale, const TPrintArea& area, int bitmapWidth,
                           int bitmapHeight, int printerDpi);

// Values the header and footer macros stand for.
struct TMarginMacroValues {
  std::string date;      // $D
  std::string fileName;  // $F
  int pageCount = 0;     // $N
  int page = 0;          // $P
  std::string time;      // $T
};

// Replaces each word that starts with "$" (up to the next space or the end)
// by the value its second character names, either case; any other letter,
// or none, gives an empty string. One scan from left to right: text a macro
// puts in is not scanned again.
std::string ExpandMarginMacros(const std::string& caption, const TMarginMacroValues& values);

}  // namespace orv
