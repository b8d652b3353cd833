// PDF through poppler's Qt 6 binding (see document_readers.h).
#include <poppler-qt6.h>

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "faximage/documents_ui/document_readers.h"
#include "faximage/documents_ui/grey_image.h"
#include "faximage/readers/page_list_reader.h"

namespace orv {

namespace {

// Poppler's complaints about a damaged file are not the user's business: the
// result says whether the document could be read.
void QuietPoppler(const QString&, const QVariant&) {}

class TPdfSource : public TPageSource {
 public:
  TPdfSource(int pageWidth, bool fine) : pageWidth_(pageWidth), fine_(fine) {}

  int Open(const std::string& fileName, int& pageCount) override {
    Poppler::setDebugErrorFunction(QuietPoppler, QVariant());
    const QString name = QString::fromStdString(fileName);
    if (!QFileInfo::exists(name)) return ecFileNotFound;
    document_ = Poppler::Document::load(name);
    if (!document_) return ecDocumentDamaged;
    if (document_->isLocked()) return ecDocumentEncrypted;
    pageCount = document_->numPages();
    if (pageCount < 1) return ecDocumentDamaged;
    document_->setRenderBackend(Poppler::Document::SplashBackend);
    // Text and line art drawn without anti-aliasing, as a black-and-white
    // device draws them: the glyphs come out as whole pixels that the
    // threshold keeps as they are, and rendering takes less than half the
    // time. Pictures are still scaled smoothly and dithered.
    document_->setRenderHint(Poppler::Document::Antialiasing, false);
    document_->setRenderHint(Poppler::Document::TextAntialiasing, false);
    // Hairlines at least a pixel wide and solid, so thin rules survive.
    document_->setRenderHint(Poppler::Document::ThinLineSolid, true);
    return 0;
  }

  int LoadPage(int index, TMonoPage& page) override {
    std::unique_ptr<Poppler::Page> p = document_ ? document_->page(index) : nullptr;
    if (!p) return ecDocumentDamaged;
    const QSizeF points = p->pageSizeF();
    if (!(points.width() > 0) || !(points.height() > 0)) return ecDocumentDamaged;
    // The fax resolution, or less where the page is wider than the line.
    const double widthInches = points.width() / 72.0;
    const double xDpi = std::min(204.0, pageWidth_ / widthInches);
    const double yDpi = xDpi * (fine_ ? 196.0 : 98.0) / 204.0;
    const double pixels = std::ceil(widthInches * xDpi) * std::ceil(points.height() / 72.0 * yDpi);
    if (pixels > double(kMaxRenderedPagePixels)) return ecImageTooLarge;
    const QImage image = p->renderToImage(xDpi, yDpi);
    if (image.isNull()) return ecDocumentDamaged;
    page = GreyToMono(CentreGreyPage(FitGreyPage(GreyPageFromImage(image), pageWidth_), pageWidth_));
    return 0;
  }

  void Close() override { document_.reset(); }
  bool FaxWidthPages() const override { return true; }

 private:
  int pageWidth_;
  bool fine_;
  std::unique_ptr<Poppler::Document> document_;
};

}  // namespace

std::unique_ptr<TInputReader> MakePdfReader(int pageWidth, bool fine) {
  return MakePageListReader(std::make_unique<TPdfSource>(pageWidth, fine));
}

}  // namespace orv
