// RTF through the fax editor's page rendering (see document_readers.h).
#include <QFile>
#include <QTextDocument>
#include <cmath>
#include <cstring>
#include <vector>

#include "faximage/documents_ui/document_readers.h"
#include "faximage/readers/page_list_reader.h"
#include "faximage/readers/tiff_fax_reader.h"
#include "richtext/page_renderer.h"
#include "richtext/rtf_reader.h"

namespace orv {

namespace {

// Where the converter puts the editor's page bitmaps on the line: its
// default left margin.
constexpr int kPageLeft = 50;
// More pages than a fax editor document could sensibly have.
constexpr int kMaxRichTextPages = 1000;

class TRichTextSource : public TPageSource {
 public:
  TRichTextSource(int pageWidth, bool fine) : pageWidth_(pageWidth), fine_(fine) {}

  int Open(const std::string& fileName, int& pageCount) override {
    QFile file(QString::fromStdString(fileName));
    if (!file.exists()) return ecFileNotFound;
    if (!file.open(QIODevice::ReadOnly)) return ecBadGraphicsFormat;
    const QByteArray data = file.readAll();
    // The editor's scale: laid out at the screen's dpi, rendered at the zoom
    // that makes an inch about 200 pixels.
    TLengthScale scale;
    scale.BaseDpi = ScreenDpi();
    scale.DeviceDpi = std::max(1, static_cast<int>(std::lround(scale.BaseDpi * FaxRenderZoom(scale.BaseDpi) / 100.0)));
    QTextDocument document;
    TRtfDocumentInfo info;
    if (!ReadRtf(data, document, info, scale).Ok) return ecDocumentDamaged;
    TPageRenderer renderer(document, scale, info.Layout, scale.DeviceDpi);
    pages_.clear();
    int line = 0;
    do {
      if (static_cast<int>(pages_.size()) >= kMaxRichTextPages) return ecDocumentDamaged;
      TRasterBitmap raster;
      raster.Resize(kPageLeft + kFaxPageBitmapWidth, kFaxPageBitmapHeight);
      line = renderer.PaintPage(raster, line, kPageLeft + kFaxPageTextOffset, kFaxPageTextOffset,
                                kPageLeft + kFaxPageBitmapWidth - kFaxPageTextOffset,
                                kFaxPageBitmapHeight - kFaxPageTextOffset);
      MarkFaxPage(raster, kPageLeft);
      pages_.push_back(std::move(raster));
    } while (line > 0);
    pageCount = static_cast<int>(pages_.size());
    return 0;
  }

  int LoadPage(int index, TMonoPage& page) override {
    if (index < 0 || size_t(index) >= pages_.size()) return ecBadArgument;
    TRasterBitmap& raster = pages_[size_t(index)];
    // On a whole fax line, rows joined in pairs at standard resolution.
    TTiffPage fine;
    fine.yDpi = 196;
    fine.page.Width = pageWidth_;
    fine.page.Height = raster.height;
    fine.page.BytesPerRow = (pageWidth_ + 7) / 8;
    fine.page.Bits.assign(size_t(fine.page.BytesPerRow) * size_t(raster.height), 0);
    const size_t bytes = std::min(raster.Stride(), size_t(fine.page.BytesPerRow));
    for (int y = 0; y < raster.height; ++y)
      std::memcpy(fine.page.Bits.data() + size_t(y) * size_t(fine.page.BytesPerRow), raster.Row(y).data(), bytes);
    raster = TRasterBitmap();
    page = FitTiffPage(fine, pageWidth_, fine_);
    return 0;
  }

  bool FaxWidthPages() const override { return true; }

 private:
  int pageWidth_;
  bool fine_;
  std::vector<TRasterBitmap> pages_;
};

}  // namespace

std::unique_ptr<TInputReader> MakeRichTextReader(int pageWidth, bool fine) {
  return MakePageListReader(std::make_unique<TRichTextSource>(pageWidth, fine));
}

}  // namespace orv
