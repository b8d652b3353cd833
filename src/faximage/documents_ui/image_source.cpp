// Images through Qt's image readers (see document_readers.h).
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cmath>

#include "faximage/documents_ui/document_readers.h"
#include "faximage/documents_ui/grey_image.h"
#include "faximage/readers/page_list_reader.h"

namespace orv {

namespace {

class TImageSource : public TPageSource {
 public:
  TImageSource(int pageWidth, bool fine, uint64_t maxPixels)
      : pageWidth_(pageWidth), fine_(fine), maxPixels_(maxPixels) {}

  int Open(const std::string& fileName, int& pageCount) override {
    QImageReader reader(QString::fromStdString(fileName));
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);  // EXIF orientation
    if (!reader.canRead()) return reader.error() == QImageReader::FileNotFoundError ? ecFileNotFound : ecBadGraphicsFormat;
    // The size from the header, before any pixel is decoded.
    const QSize size = reader.size();
    if (size.isValid() && uint64_t(size.width()) * uint64_t(size.height()) > maxPixels_) return ecImageTooLarge;
    image_ = reader.read();
    if (image_.isNull()) return ecBadGraphicsFormat;
    if (uint64_t(image_.width()) * uint64_t(image_.height()) > maxPixels_) return ecImageTooLarge;
    // As wide as the line or nearly: a whole fax line, as the TIFF reader
    // takes such pages, so neither margin nor centring cuts its right edge.
    wide_ = image_.width() >= pageWidth_ - 64;
    pageCount = 1;
    return 0;
  }

  int LoadPage(int index, TMonoPage& page) override {
    if (index != 0 || image_.isNull()) return ecBadArgument;
    const TGreyPage grey = GreyPageFromImage(image_);
    image_ = QImage();
    if (!wide_) {
      page = GreyToMono(grey);
      return 0;
    }
    // Scaled to the line; at standard resolution half as many rows, since
    // the converter's geometry does not touch whole-line pages.
    const double scale = double(pageWidth_) / grey.Width;
    const int height = std::max(1, int(std::lround(grey.Height * scale * (fine_ ? 1.0 : 0.5))));
    page = GreyToMono(ScaleGreyPage(grey, pageWidth_, height));
    return 0;
  }

  bool FaxWidthPages() const override { return wide_; }
  bool SquarePixels() const override { return true; }

 private:
  int pageWidth_;
  bool fine_;
  uint64_t maxPixels_;
  bool wide_ = false;
  QImage image_;
};

}  // namespace

std::unique_ptr<TInputReader> MakeImageReader(int pageWidth, bool fine, uint64_t maxPixels) {
  return MakePageListReader(std::make_unique<TImageSource>(pageWidth, fine, maxPixels));
}

}  // namespace orv
