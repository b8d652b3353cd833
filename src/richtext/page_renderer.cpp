/*
 * Lays out a private copy of a rich-text document at fax resolution and paints it page by page
 * into a one-bit bitmap. The constructor rescales the copy to the device DPI and makes the text
 * pure black without smoothing. LayOut paginates the copy for a given size and records every
 * line's top. PaintPage paints from a start line to the end of that line's page. It returns the
 * next page's first line, or 0 when none is left, so callers loop until they get 0.
 */
#include "richtext/page_renderer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace orv {

// For example, a 96 dpi screen gives trunc(200 / 96 * 100) = 208.
int FaxRenderZoom(double screenDpi) { return static_cast<int>(std::trunc(200.0 / screenDpi * 100.0)); }

// Sets one black pixel 5 pixels in from the page's right and bottom edges, unless that spot lies
// outside the raster. Bits run most significant first, so x = 13 sets 0x04 in byte 1.
void MarkFaxPage(TRasterBitmap& raster, int left) {
  const int x = left + kFaxPageBitmapWidth - 5;
  const int y = kFaxPageBitmapHeight - 5;
  if (x < raster.width && y < raster.height) raster.Row(y)[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
}

namespace {

constexpr double kInchesPerMeter = 39.3700787;
constexpr double kLineEpsilon = 0.5;  // pixels: a line moved to a page starts exactly on it
constexpr int kBlackBelow = 128;      // grey levels below this become black

// Rounds to the nearest pixel; a kTwipsPerInch count of twips at 200 dpi gives 200 pixels.
int PixelsOf(int twips, int dpi) { return static_cast<int>(std::lround(twips * double(dpi) / kTwipsPerInch)); }

void PrepareForPaper(QTextDocument& document) {
  QTextCursor all(&document);
  all.select(QTextCursor::Document);
  QTextCharFormat plain;
  // Black text without antialiasing, so the grey-to-bit threshold gives clean edges. The block
  // char format is set too, so empty paragraphs match.
  plain.setForeground(QColor(Qt::black));
  plain.setFontStyleStrategy(QFont::NoAntialias);
  all.mergeCharFormat(plain);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QTextCursor(block).mergeBlockCharFormat(plain);
  }
  // A new-page flag on the first paragraph would only make an empty page.
  QTextBlockFormat first = document.begin().blockFormat();
  if (first.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
    first.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    QTextCursor(document.begin()).setBlockFormat(first);
  }
}

}  // namespace

TPageRenderer::TPageRenderer(const QTextDocument& source, const TLengthScale& sourceScale,
                             const TPageLayout& layout, int deviceDpi)
    : document_(source.clone()), device_(1, 1, QImage::Format_Grayscale8), layout_(layout),
      deviceDpi_(std::max(1, deviceDpi)) {
  // No undo history is kept, since the copy is never edited.
  document_->setParent(nullptr);
  document_->setUndoRedoEnabled(false);
  // A 1x1 grey image with the device's dots per meter makes the layout measure fonts at device
  // resolution. At 200 dpi that is lround(7874.0) = 7874.
  const int dotsPerMeter = static_cast<int>(std::lround(deviceDpi_ * kInchesPerMeter));
  device_.setDotsPerMeterX(dotsPerMeter);
  device_.setDotsPerMeterY(dotsPerMeter);
  document_->documentLayout()->setPaintDevice(&device_);
  TFieldMarkerHandler::Install(*document_, true);
  document_->setDocumentMargin(0);
  RescaleBlocks(*document_, sourceScale, {sourceScale.BaseDpi, deviceDpi_});
  PrepareForPaper(*document_);
}

TPageRenderer::~TPageRenderer() = default;

void TPageRenderer::LayOut(int width, int height) {
  // Laying out again at the same size is skipped, so lineTops_ stays valid.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  document_->setPageSize(QSizeF(width, height));
  document_->pageCount();  // lays the document out
  lineTops_.clear();
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* text = block.layout();
    if (!text) continue;
    const double blockTop = document_->documentLayout()->blockBoundingRect(block).top();
    // The stored tops are absolute positions in the document, which PageOfLine divides by the page
    // height.
    for (int i = 0; i < text->lineCount(); ++i) lineTops_.push_back(blockTop + text->lineAt(i).y());
  }
}

int TPageRenderer::PageOfLine(int line) const {
  // The half-pixel nudge puts a line sitting on a page boundary on the lower page. With height
  // 2000, a top of 1999.6 gives floor(2000.1 / 2000) = 1.
  return static_cast<int>(std::floor((lineTops_[static_cast<size_t>(line)] + kLineEpsilon) / height_));
}

int TPageRenderer::LineCount() {
  // Before any layout, the lines are counted at the full text size.
  if (width_ < 0) LayOut(PixelsOf(layout_.TextWidth(), deviceDpi_), PixelsOf(layout_.TextHeight(), deviceDpi_));
  return static_cast<int>(lineTops_.size());
}

int TPageRenderer::PaintPage(TRasterBitmap& raster, int startLine, int left, int top, int right,
                             int bottom) {
  right = std::min(right, raster.width);
  bottom = std::min(bottom, raster.height);
  // The area is clipped to both the text size and the room left in the raster. PaintPage lays out
  // at that size, which can change the line count LineCount reported.
  const int width = std::min(PixelsOf(layout_.TextWidth(), deviceDpi_), right - left);
  const int height = std::min(PixelsOf(layout_.TextHeight(), deviceDpi_), bottom - top);
  if (width <= 0 || height <= 0 || left < 0 || top < 0) return 0;
  LayOut(width, height);
  const int lines = static_cast<int>(lineTops_.size());
  if (startLine < 0 || startLine >= lines) return 0;

  const int page = PageOfLine(startLine);
  // If the start line opens its page, painting starts at the page top. Otherwise it starts at the
  // line's own top, so lines above it on that page are left out.
  const bool firstOnPage = startLine == 0 || PageOfLine(startLine - 1) != page;
  const double windowTop = firstOnPage ? double(page) * height : lineTops_[static_cast<size_t>(startLine)];
  const double windowBottom = double(page + 1) * height;
  int next = 0;
  for (int i = startLine + 1; i < lines; ++i) {
    if (PageOfLine(i) > page) {
      next = i;
      break;
    }
  }

  // The canvas is reused while the size stays the same, and is cleared to white on every call.
  if (canvas_.width() != width || canvas_.height() != height)
    canvas_ = QImage(width, height, QImage::Format_Grayscale8);
  canvas_.fill(Qt::white);
  {
    QPainter painter(&canvas_);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Shifting the painter up by windowTop puts the window's top at canvas row 0.
    painter.translate(0, -windowTop);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, windowTop, width, windowBottom - windowTop);
    context.palette.setColor(QPalette::Text, Qt::black);
    painter.setClipRect(context.clip);
    document_->documentLayout()->draw(&painter, context);
  }
  const size_t stride = raster.Stride();
  for (int y = 0; y < height; ++y) {
    const uchar* grey = canvas_.constScanLine(y);
    uint8_t* row = raster.bits.data() + stride * static_cast<size_t>(top + y);
    for (int x = 0; x < width; ++x) {
      // Grey below 128 becomes a black bit, ORed in so earlier marks in the raster stay. Pixel x
      // lands at column left + x, so left 10 with x 3 gives px 13, mask 0x04 in byte 1.
      if (grey[x] >= kBlackBelow) continue;
      const int px = left + x;
      row[px >> 3] |= static_cast<uint8_t>(0x80 >> (px & 7));
    }
  }
  return next;
}

}  // namespace orv
