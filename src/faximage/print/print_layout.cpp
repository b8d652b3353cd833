/*
 * Pure geometry and text helpers for fax printing: none of them draws. A printer takes the sheet's
 * printable area, decides with StartsNewSheet when to begin a sheet, and cuts the page's part with
 * PagePart. PlaceHeader and PlaceFooter then take their lines off that part, PageSizeOnPaper sizes
 * the image in what remains, and ExpandMarginMacros fills in the header and footer texts.
 */
#include "faximage/print/print_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "faximage/raster.h"

namespace orv {

const char* FaxPrintStatusWord(int status) {
  switch (status) {
    case ppIdle: return "Idle";
    case ppComposing: return "Composing";
    case ppRendering: return "Rendering";
    case ppSubmitting: return "Submitting";
    case ppConverting: return "Converting";
    // Codes outside the enum give an empty word.
    default: return "";
  }
}

int PagesPerSheet(bool multiPage, bool landscape) { return !multiPage ? 1 : landscape ? 2 : 4; }

bool StartsNewSheet(int page, int firstPage, bool multiPage, bool landscape) {
  if (page == firstPage) return false;
  // Counting from the first page printed: portrait multi-page from page 1 starts sheets at pages
  // 5, 9, 13.
  return (page - firstPage) % PagesPerSheet(multiPage, landscape) == 0;
}

TPrintArea PagePart(const TPrintArea& sheet, int page, int firstPage, bool multiPage, bool landscape) {
  TPrintArea a = sheet;
  if (multiPage) {
    const int halfWidth = sheet.Width() / 2;
    const int halfHeight = sheet.Height() / 2;
    // Part 3 in portrait is right and bottom; in landscape parts alternate left and right at full
    // height.
    const int part = (page - firstPage) % PagesPerSheet(true, landscape);
    const bool right = part % 2 == 1;
    const bool bottom = !landscape && part >= 2;
    // Halves are floored: a sheet 1001 pixels wide gives two halves of 500, and the last column is
    // left unused.
    a.left = sheet.left + (right ? halfWidth : 0);
    a.right = a.left + halfWidth;
    if (!landscape) {
      a.top = sheet.top + (bottom ? halfHeight : 0);
      a.bottom = a.top + halfHeight;
    }
  }
  // The 2-pixel inset also applies to a single page per sheet.
  a.left += 2;
  a.top += 2;
  a.right -= 2;
  a.bottom -= 2;
  return a;
}

TMarginPlacement PlaceHeader(const TPrintArea& area, int textHeight) {
  TMarginPlacement m;
  m.textTop = area.top;
  // Top 100 and text height 30: text 100..130, rule at 132, the rest from 133.
  m.lineY = area.top + textHeight + 2;
  m.rest = area;
  m.rest.top = m.lineY + 1;
  return m;
}

TMarginPlacement PlaceFooter(const TPrintArea& area, int textHeight) {
  TMarginPlacement m;
  // Bottom 1000 and text height 30: text from 970, rule at 968, rest.bottom 967.
  m.textTop = area.bottom - textHeight;
  m.lineY = m.textTop - 2;
  m.rest = area;
  m.rest.bottom = m.lineY - 1;
  return m;
}

TPaperSize PageSizeOnPaper(TFaxPrintScale scale, const TPrintArea& area, int bitmapWidth,
                           int bitmapHeight, int printerDpi) {
  TPaperSize s;
  // An inverted area counts as size 0.
  const int areaWidth = std::max(0, area.Width());
  const int areaHeight = std::max(0, area.Height());
  if (scale == psFitToPage) {
    const double lineWidth = 0.93 * areaWidth;
    const int line = std::max(bitmapWidth, kFaxWidthNormal);
    // Area width 2400 gives a 2232-pixel line: a 1728 or 2048-pixel bitmap spans 2232 and an
    // 864-pixel bitmap spans 1116.
    s.width = static_cast<int>(std::trunc(lineWidth * bitmapWidth / line));
    s.height = areaHeight;
  } else {
    // 64-bit products avoid overflow; 1728 pixels at 600 dpi print 5184 wide.
    s.width = static_cast<int>(static_cast<long long>(bitmapWidth) * printerDpi / 200);
    s.height = static_cast<int>(static_cast<long long>(bitmapHeight) * printerDpi / 200);
    s.width = std::min(s.width, areaWidth);
    s.height = std::min(s.height, areaHeight);
  }
  return s;
}

std::string ExpandMarginMacros(const std::string& caption, const TMarginMacroValues& values) {
  std::string out;
  size_t i = 0;
  while (i < caption.size()) {
    if (caption[i] != '$') {
      out += caption[i++];
      continue;
    }
    // With no space left, find's npos is clamped to the end of the caption.
    const size_t end = std::min(caption.find(' ', i), caption.size());
    const char key = end > i + 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1]))) : 0;
    switch (key) {
      case 'D': out += values.date; break;
      case 'F': out += values.fileName; break;
      case 'N': out += std::to_string(values.pageCount); break;
      case 'P': out += std::to_string(values.page); break;
      case 'T': out += values.time; break;
      default: break;
    }
    // The whole word is consumed but the space after it is kept: "Page $P of $N" with page 2 of 5
    // gives "Page 2 of 5".
    i = end;
  }
  return out;
}

}  // namespace orv
