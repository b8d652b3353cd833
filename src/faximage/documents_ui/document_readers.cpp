#include "faximage/documents_ui/document_readers.h"

#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstring>

#include "faximage/convert/document_type.h"
#include "faximage/documents_ui/grey_image.h"

namespace orv {

std::unique_ptr<TInputReader> MakeDocumentReader(TFaxInputDocumentType type, int pageWidth, bool fine) {
  switch (type) {
    case idImage: return MakeImageReader(pageWidth, fine);
    case idPdf: return MakePdfReader(pageWidth, fine);
    case idRtf: return MakeRichTextReader(pageWidth, fine);
    default: return nullptr;
  }
}

TFaxInputDocumentType DocumentTypeWithImages(const std::string& fileName) {
  const TFaxInputDocumentType type = DocumentTypeOfFile(fileName);
  if (type != idNone) return type;
  return QImageReader::imageFormat(QString::fromStdString(fileName)).isEmpty() ? idNone : idImage;
}

}  // namespace orv

namespace orv {

TGreyPage GreyPageFromImage(const QImage& image) {
  // Opaque 32-bit images (poppler's pages) are read as they are; others are
  // made premultiplied ARGB first, so transparency can show white.
  const QImage::Format format = image.format();
  const bool direct = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
  const QImage argb = direct ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int width = argb.width(), height = argb.height();
  TGreyPage page;
  page.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uint8_t* dst = page.Row(y);
    for (int x = 0; x < width; ++x) {
      // White paper, most of a page, eight pixels at a time.
      if (x + 8 <= width && (src[x] & src[x + 1] & src[x + 2] & src[x + 3] & src[x + 4] & src[x + 5] &
                             src[x + 6] & src[x + 7]) == 0xFFFFFFFFu) {
        std::memset(dst + x, 255, 8);
        x += 7;
        continue;
      }
      const uint32_t p = src[x];
      // Rec. 601 luminance of the premultiplied colour, plus the white that
      // shows through where the pixel is transparent.
      const uint32_t luma = (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29) >> 8;
      const uint32_t clear = format == QImage::Format_RGB32 ? 0 : 255 - (p >> 24);
      dst[x] = static_cast<uint8_t>(std::min<uint32_t>(255, luma + clear));
    }
  }
  return page;
}

}  // namespace orv
