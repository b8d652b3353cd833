// PDF through poppler's Qt 6 binding (see document_readers.h).
//
// Pages are rendered ahead of the converter, on as many worker threads as
// the machine has cores (at most kMaxRenderThreads): page i on worker
// i mod n, each worker with its own copy of the document, since one
// Poppler::Document is not to be rendered from two threads at once. The
// first page is rendered at Open on the caller's thread, so a document that
// cannot be rendered fails before anything is written. A worker starts its
// next page only after the converter took its last one, so at most n pages
// are in memory besides the one being coded.
#include <poppler-qt6.h>

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "faximage/documents_ui/document_readers.h"
#include "faximage/documents_ui/grey_image.h"
#include "faximage/readers/page_list_reader.h"

namespace orv {

namespace {

constexpr int kMaxRenderThreads = 4;

// Poppler's complaints about a damaged file are not the user's business: the
// result says whether the document could be read.
void QuietPoppler(const QString&, const QVariant&) {}

std::unique_ptr<Poppler::Document> LoadDocument(const QString& name) {
  std::unique_ptr<Poppler::Document> document = Poppler::Document::load(name);
  if (!document || document->isLocked()) return document;
  document->setRenderBackend(Poppler::Document::SplashBackend);
  // Text and line art drawn without anti-aliasing, as a black-and-white
  // device draws them: the glyphs come out as whole pixels that the
  // threshold keeps as they are, and rendering takes less than half the
  // time. Pictures are still scaled smoothly and dithered.
  document->setRenderHint(Poppler::Document::Antialiasing, false);
  document->setRenderHint(Poppler::Document::TextAntialiasing, false);
  // Hairlines at least a pixel wide and solid, so thin rules survive.
  document->setRenderHint(Poppler::Document::ThinLineSolid, true);
  return document;
}

struct TRendered {
  int rc = 0;
  TMonoPage page;
};

TRendered RenderPage(Poppler::Document& document, int index, int pageWidth, bool fine) {
  TRendered r;
  std::unique_ptr<Poppler::Page> p = document.page(index);
  if (!p) return {ecDocumentDamaged, {}};
  const QSizeF points = p->pageSizeF();
  if (!(points.width() > 0) || !(points.height() > 0)) return {ecDocumentDamaged, {}};
  // The fax resolution, or less where the page is wider than the line.
  const double widthInches = points.width() / 72.0;
  const double xDpi = std::min(204.0, pageWidth / widthInches);
  const double yDpi = xDpi * (fine ? 196.0 : 98.0) / 204.0;
  const double pixels = std::ceil(widthInches * xDpi) * std::ceil(points.height() / 72.0 * yDpi);
  if (pixels > double(kMaxRenderedPagePixels)) return {ecImageTooLarge, {}};
  const QImage image = p->renderToImage(xDpi, yDpi);
  if (image.isNull()) return {ecDocumentDamaged, {}};
  r.page = GreyToMono(CentreGreyPage(FitGreyPage(GreyPageFromImage(image), pageWidth), pageWidth));
  return r;
}

class TPdfSource : public TPageSource {
 public:
  TPdfSource(int pageWidth, bool fine, int threads) : pageWidth_(pageWidth), fine_(fine), threads_(threads) {}
  ~TPdfSource() override { Close(); }

  int Open(const std::string& fileName, int& pageCount) override {
    Close();
    Poppler::setDebugErrorFunction(QuietPoppler, QVariant());
    name_ = QString::fromStdString(fileName);
    if (!QFileInfo::exists(name_)) return ecFileNotFound;
    std::unique_ptr<Poppler::Document> first = LoadDocument(name_);
    if (!first) return ecDocumentDamaged;
    if (first->isLocked()) return ecDocumentEncrypted;
    pageCount_ = first->numPages();
    if (pageCount_ < 1) return ecDocumentDamaged;
    const int threads =
        std::clamp(threads_ > 0 ? threads_ : int(std::thread::hardware_concurrency()), 1, kMaxRenderThreads);
    workers_.resize(size_t(std::min(threads, pageCount_)));
    workers_[0].document = std::move(first);
    pageCount = pageCount_;
    return 0;
  }

  int LoadPage(int index, TMonoPage& page) override {
    if (index < 0 || index >= pageCount_ || workers_.empty()) return ecBadArgument;
    const size_t current = size_t(index) % workers_.size();
    // The other workers start on the pages after this one first, so the
    // first page is not rendered alone.
    Prefetch(index + 1, index + int(workers_.size()), current);
    TWorker& worker = workers_[current];
    TRendered r;
    if (worker.pending.valid() && worker.index == index) {
      r = worker.pending.get();
    } else {
      if (worker.pending.valid()) worker.pending.wait();
      worker.pending = {};
      if (!worker.document) worker.document = LoadDocument(name_);
      if (!worker.document) return ecDocumentDamaged;
      r = RenderPage(*worker.document, index, pageWidth_, fine_);
    }
    if (r.rc < 0) return r.rc;
    page = std::move(r.page);
    Prefetch(index + 1, index + int(workers_.size()) + 1, workers_.size());
    return 0;
  }

  void Close() override {
    for (TWorker& w : workers_)
      if (w.pending.valid()) w.pending.wait();
    workers_.clear();
    pageCount_ = 0;
  }
  bool FaxWidthPages() const override { return true; }

 private:
  // Starts each idle worker but `busy` on its page in [from, to).
  void Prefetch(int from, int to, size_t busy) {
    for (int ahead = from; ahead < to && ahead < pageCount_; ++ahead) {
      const size_t n = size_t(ahead) % workers_.size();
      TWorker& w = workers_[n];
      if (n == busy || w.pending.valid()) continue;
      if (!w.document) w.document = LoadDocument(name_);
      if (!w.document || w.document->isLocked()) continue;  // the page is then rendered when asked for
      w.index = ahead;
      w.pending = std::async(std::launch::async, RenderPage, std::ref(*w.document), ahead, pageWidth_, fine_);
    }
  }

  struct TWorker {
    std::unique_ptr<Poppler::Document> document;
    std::future<TRendered> pending;
    int index = -1;
  };

  int pageWidth_;
  bool fine_;
  int threads_;
  QString name_;
  int pageCount_ = 0;
  std::vector<TWorker> workers_;
};

}  // namespace

std::unique_ptr<TInputReader> MakePdfReader(int pageWidth, bool fine, int threads) {
  return MakePageListReader(std::make_unique<TPdfSource>(pageWidth, fine, threads));
}

}  // namespace orv
