// File: richtext/page_renderer.h
//
// Paints the pages of a rich-text document onto a 1-bit fax raster.
//
// The renderer lays out its own copy of the document at the rendering dpi
// with Qt's pagination: the page is the layout's text area (paper less
// margins), lines never straddle a page boundary, and a paragraph with the
// new-page flag starts a new page. Text is drawn black, without
// anti-aliasing, and thresholded, so glyph edges are plain pixels; field
// markers are not drawn. Lines are numbered over the whole document from 0
// in this layout.
#pragma once

#include <QImage>
#include <memory>
#include <vector>

#include "faximage/raster.h"
#include "richtext/text_formats.h"

class QTextDocument;

namespace orv {

// A composed fax page: the rich text painted into a bitmap of
// kFaxPageBitmapWidth x kFaxPageBitmapHeight pixels at about 200 dpi
// (FaxRenderZoom), its text area kFaxPageTextOffset pixels in from every
// edge, the page then placed on the fax line by the converter's left margin.
inline constexpr int kFaxPageBitmapWidth = 1664;
inline constexpr int kFaxPageBitmapHeight = 2156;
inline constexpr int kFaxPageTextOffset = 49;
// The zoom in percent that makes an inch of the document about 200 pixels.
int FaxRenderZoom(double screenDpi);
// The dot every rendered fax page carries near its lower right corner, for a
// page bitmap whose left edge is at x = left of the raster.
void MarkFaxPage(TRasterBitmap& raster, int left = 0);

class TPageRenderer {
 public:
  // `sourceScale` is the scale the source document is laid out at;
  // `deviceDpi` the pixels per inch of the raster.
  TPageRenderer(const QTextDocument& source, const TLengthScale& sourceScale,
                const TPageLayout& layout, int deviceDpi);
  ~TPageRenderer();

  // Paints the page that holds line `startLine` from that line on, with the
  // text area's top left corner at (left, top); nothing is painted at or
  // beyond x = right or y = bottom. A page is the layout's text area, made
  // smaller where the limits are closer. Only black pixels are set (1 in
  // the raster); the caller clears the raster. Answers the first line of
  // the next page, or 0 when the text ends on this page (or startLine is
  // past the end).
  int PaintPage(TRasterBitmap& raster, int startLine, int left, int top, int right, int bottom);

  int LineCount();
  int DeviceDpi() const { return deviceDpi_; }

 private:
  void LayOut(int width, int height);
  int PageOfLine(int line) const;

  std::unique_ptr<QTextDocument> document_;
  QImage device_;  // stands for the raster's dpi in Qt's layout
  TPageLayout layout_;
  int deviceDpi_;
  int width_ = -1;
  int height_ = -1;
  std::vector<double> lineTops_;
  QImage canvas_;
};

}  // namespace orv
