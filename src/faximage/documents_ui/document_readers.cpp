#include "faximage/documents_ui/document_readers.h"

#include <QImageReader>
#include <QString>

#include <algorithm>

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
  const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  TGreyPage page;
  page.Resize(argb.width(), argb.height());
  for (int y = 0; y < argb.height(); ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uint8_t* dst = page.Row(y);
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb p = src[x];
      // Rec. 601 luminance of the premultiplied colour, plus the white that
      // shows through where the pixel is transparent.
      const uint32_t luma = (uint32_t(qRed(p)) * 77 + uint32_t(qGreen(p)) * 150 + uint32_t(qBlue(p)) * 29) >> 8;
      dst[x] = static_cast<uint8_t>(std::min<uint32_t>(255, luma + (255 - uint32_t(qAlpha(p)))));
    }
  }
  return page;
}

}  // namespace orv
