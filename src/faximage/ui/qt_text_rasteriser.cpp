/*
 * Turns one line of UTF-8 text into a packed 1-bit bitmap by drawing it with Qt into an 8-bit grey
 * image and thresholding each pixel. EnhFontRasteriserFor wraps this in a factory that picks the
 * font size for normal or fine resolution.
 */
#include "faximage/ui/qt_text_rasteriser.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace orv {

TQtTextLineRasteriser::TQtTextLineRasteriser(const QFont& font) : font_(font) {
  font_.setStyleStrategy(QFont::NoAntialias);
}

int TQtTextLineRasteriser::LineHeight() const {
  // The bounding box of "Wy" spans a capital and a descender, so every line gets the same height
  // whatever its text.
  return QFontMetrics(font_).boundingRect("Wy").height();
}

void TQtTextLineRasteriser::Render(const std::string& utf8Text, int width,
                                   std::vector<uint8_t>& bits) {
  const int height = LineHeight();
  QImage image(width, height, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    // With anti-aliasing off on both the font and the painter, pixels come out near pure black or
    // white, and the threshold below keeps the glyph shapes.
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font_);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromUtf8(utf8Text.data(), static_cast<qsizetype>(utf8Text.size())));
  }
  // Each row is padded to whole bytes: width 1728 gives 216 bytes, and width 10 gives 2 bytes with
  // the last 6 bits left 0.
  const size_t stride = static_cast<size_t>((width + 7) / 8);
  bits.assign(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const uchar* row = image.constScanLine(y);
    // Pixels darker than 128 set their bit, with the leftmost pixel in the top bit; x = 9 lands in
    // byte 1 under mask 0x40.
    for (int x = 0; x < width; ++x)
      if (row[x] < 128) bits[static_cast<size_t>(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
  }
}

std::function<std::unique_ptr<TTextLineRasteriser>(bool fine)> EnhFontRasteriserFor(
    const QFont& font) {
  // The font is captured by value, and every call builds a fresh rasteriser.
  return [font](bool fine) -> std::unique_ptr<TTextLineRasteriser> {
    QFont f = font;
    if (fine) {
      // A font sized in pixels reports a point size of -1, so it doubles its pixel size instead.
      if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 2);
      else f.setPixelSize(f.pixelSize() * 2);
    }
    return std::make_unique<TQtTextLineRasteriser>(f);
  };
}

}  // namespace orv
