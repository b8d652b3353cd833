/*
 * Shows one page of a fax file at a time in a scrolling widget and wraps that widget in a
 * component with settable properties. TViewer keeps a page table for the file; in whole-fax mode
 * every page is decoded at load, otherwise only the current page holds a bitmap, and turning the
 * page drops the others and decodes the new one. BuildPage turns the current bitmap into a 1-bit
 * display image at the chosen scale, resets scrolling and marking, and reports through Notify. A
 * left-button drag marks a rectangle, scrolling on a timer while the pointer is outside the
 * window, and apwViewCopy puts the marked page pixels on the clipboard. TFxFaxViewer stores each
 * property, forwards it to its TViewer and passes the returned codes to CheckFx.
 */
#include "faximage/ui/fax_viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>
#include <new>

#include "base/error_codes.h"
#include "base/fx_exception.h"
#include "faximage/ofa_file.h"
#include "faximage/print_wait.h"
#include "faximage/unpack/fax_unpacker.h"
#include "faximage/view/page_rotation.h"
#include "faximage/view/view_geometry.h"

namespace orv {

namespace {

// Period of the auto-scroll timer while a drag is outside the window.
constexpr int kAutoScrollMs = 50;
constexpr int kAutoScrollFar = 20;  // pixels outside: two steps a tick

// A 1-bit image of a bitmap (1 = black) with index 0 in `zero` and 1 in `one`.
QImage MonoImage(const TRasterBitmap& b, QRgb zero, QRgb one) {
  // A zero-sized bitmap still gives a 1 by 1 image; a null image means Qt could not allocate it
  // and is returned unchanged.
  QImage image(std::max(1, b.width), std::max(1, b.height), QImage::Format_Mono);
  if (image.isNull()) return image;
  image.setColorTable({zero, one});
  const size_t stride = b.Stride();
  for (int y = 0; y < b.height; ++y) std::memcpy(image.scanLine(y), b.Row(y).data(), stride);
  return image;
}

// RAII: the busy cursor while a page is decoded.
class TBusy {
 public:
  // The destructor restores the cursor on every way out of the scope, including an exception from
  // the decode.
  explicit TBusy(const QCursor& cursor) { QApplication::setOverrideCursor(cursor); }
  ~TBusy() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// ---------------------------------------------------------------- TViewer

TViewer::TViewer(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("fxViewer");
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  // Qt does not clear the viewport before painting; paintEvent fills every exposed pixel itself
  // with page or background.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setCursor(Qt::ArrowCursor);
  // Empty ranges until a page is built, so an empty window cannot scroll.
  horizontalScrollBar()->setRange(0, 0);
  verticalScrollBar()->setRange(0, 0);
  autoScroll_.setInterval(kAutoScrollMs);
  connect(&autoScroll_, &QTimer::timeout, this, [this] { AutoScrollTick(); });
}

TViewer::~TViewer() = default;

void TViewer::SendNotify(int message, int wParam, int lParam) {
  if (Notify) Notify(message, wParam, lParam);
}

void TViewer::LetMessagesRun() {
  // Pending events run only when ImposeWaitBeforePrinting is on, and user input stays queued so a
  // click or key cannot reach the viewer during a long stretch or copy.
  if (ImposeWaitBeforePrinting()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TViewer::Unload() {
  // The page table, image, marking, timer and file name are cleared; rotation and scale are left
  // and reset by the next successful load.
  pages_.clear();
  display_ = QImage();
  displayWidth_ = displayHeight_ = 0;
  curPage_ = 1;
  marked_ = false;
  captured_ = false;
  autoScroll_.stop();
  fileName_.clear();
  UpdateScrollRanges();
  viewport()->update();
}

int TViewer::DecodePage(int page, TRasterBitmap& out) {
  TDecodeOptions options;
  options.pipeline = pipeline_;
  // Whatever convention the pipeline holds, pages are decoded in the fax convention, where a set
  // bit is black, which the colour tables here assume.
  options.pipeline.convention = TBitConvention::Fax;
  TDecodedPage decoded;
  int rc;
  {
    TBusy busy(busyCursor_);
    // The busy cursor covers only the decode; its scope ends before the result is checked.
    rc = DecodeOfaPage(fileName_.toStdString(), page, options, decoded);
  }
  if (rc < 0) return rc;
  // pageFlags_ holds the flags of the page decoded last, which in whole-fax mode need not be the
  // page on show.
  pageFlags_ = (decoded.fine ? pfFine : 0) | (decoded.wide ? pfWide : 0);
  out = std::move(decoded.bitmap);
  return 0;
}

int TViewer::apwViewSetFile(const QString& fileName) {
  if (fileName.isEmpty()) {
    Unload();
    return 0;
  }
  const std::string path = fileName.toStdString();
  // Missing and non-OFA files are refused before Unload, so whatever was shown stays loaded on
  // these two errors.
  if (!QFileInfo(fileName).isFile()) return ecFileNotFound;
  if (!TOfaReader::IsOfaFile(path)) return ecFaxBadFormat;
  Unload();
  // The name is cut to 255 characters and stored before any decode, because DecodePage reads the
  // file by fileName_.
  fileName_ = fileName.left(255);
  // repaint paints at once rather than queueing, so the emptied window shows before a possibly
  // long decode.
  viewport()->repaint();
  TOfaReader reader;
  int rc = reader.Open(path);
  if (rc < 0) {
    Unload();
    return rc;
  }
  // Only the header's page count is needed; each page decode opens the file again.
  const int count = reader.Header().pageCount;
  reader.Close();
  if (count <= 0) {
    Unload();
    return ecFaxBadFormat;
  }
  try {
    // One empty entry per page; an allocation failure for a huge count becomes ecOutOfMemory
    // instead of an exception leaving the call.
    pages_.assign(static_cast<size_t>(count), TPageEntry{});
  } catch (const std::bad_alloc&) {
    Unload();
    return ecOutOfMemory;
  }
  // Without whole-fax mode only page 1 is decoded here; other pages are decoded when BuildPage
  // reaches them.
  const int decodeCount = wholeFax_ ? count : 1;
  for (int p = 1; p <= decodeCount; ++p) {
    TRasterBitmap bitmap;
    if ((rc = DecodePage(p, bitmap)) < 0) {
      Unload();
      return rc;
    }
    // These bitmaps are not rotated, which matches rotation_ being set to 0 just below.
    TPageEntry& e = pages_[static_cast<size_t>(p - 1)];
    e.width = bitmap.width;
    e.height = bitmap.height;
    e.bitmap = std::move(bitmap);
  }
  curPage_ = 1;
  rotation_ = 0;
  horizMult_ = horizDiv_ = vertMult_ = vertDiv_ = 1;
  BuildPage();
  return 0;
}

void TViewer::BuildPage() {
  // building_ blocks re-entry from events processed or callbacks run while a page is being built.
  if (building_ || !Loaded()) return;
  building_ = true;
  TPageEntry& page = pages_[static_cast<size_t>(curPage_ - 1)];
  // Lazy mode: before the current page is decoded every other page's bitmap is dropped, so at most
  // one page is held.
  if (!wholeFax_ && !page.bitmap) {
    for (TPageEntry& e : pages_) e.bitmap.reset();
    TRasterBitmap decoded, rotated;
    int rc = DecodePage(curPage_, decoded);
    if (rc < 0) {
      building_ = false;
      SendNotify(kViewErrorMessage, rc, 0);
      Unload();
      return;
    }
    // A fresh decode is turned by the whole of rotation_, whereas apwViewSetRotation turns bitmaps
    // already held only by the difference.
    if (RotatePage(decoded, rotation_, TWhiteBit::Zero, rotated) < 0) {
      building_ = false;
      SendNotify(kViewErrorMessage, ecOutOfMemory, 0);
      Unload();
      return;
    }
    page.width = rotated.width;
    page.height = rotated.height;
    page.bitmap = std::move(rotated);
  }
  displayWidth_ = ScaledLength(page.width, horizMult_, horizDiv_);
  displayHeight_ = ScaledLength(page.height, vertMult_, vertDiv_);
  // markRect_ is in display pixels of the old image, so marking and any drag are dropped along
  // with it.
  marked_ = false;
  captured_ = false;
  autoScroll_.stop();
  MakeDisplayImage();
  UpdateScrollRanges();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  viewport()->update();
  building_ = false;
  // Notify is sent after building_ is cleared, so a handler may move to another page.
  SendNotify(kViewPageChangedMessage, 0, curPage_);
}

void TViewer::MakeDisplayImage() {
  const TPageEntry& page = pages_[static_cast<size_t>(curPage_ - 1)];
  if (!page.bitmap) {
    display_ = QImage();
    return;
  }
  try {
    // At 1:1 the page bitmap is converted directly; otherwise it is stretched first, with events
    // let through around the slow step.
    if (displayWidth_ == page.width && displayHeight_ == page.height) {
      display_ = MonoImage(*page.bitmap, bg_.rgb(), fg_.rgb());
    } else {
      LetMessagesRun();
      display_ = MonoImage(StretchBitmap(*page.bitmap, std::max(1, displayWidth_), std::max(1, displayHeight_)),
                           bg_.rgb(), fg_.rgb());
      LetMessagesRun();
    }
  } catch (const std::bad_alloc&) {
    display_ = QImage();
  }
}

void TViewer::UpdateScrollRanges() {
  const QSize client = viewport()->size();
  // resizeEvent calls this again, so the ranges follow the window size as well as the display
  // size.
  maxHorz_ = ScrollMaximum(displayWidth_, client.width());
  maxVert_ = ScrollMaximum(displayHeight_, client.height());
  horizontalScrollBar()->setRange(0, maxHorz_);
  verticalScrollBar()->setRange(0, maxVert_);
  horizontalScrollBar()->setSingleStep(horizStep_);
  verticalScrollBar()->setSingleStep(vertStep_);
  // A page step is kScrollJumpSteps single steps, the same jump as the Ctrl arrow keys.
  horizontalScrollBar()->setPageStep(horizStep_ * kScrollJumpSteps);
  verticalScrollBar()->setPageStep(vertStep_ * kScrollJumpSteps);
}

int TViewer::HorizPos() const { return horizontalScrollBar()->value(); }
int TViewer::VertPos() const { return verticalScrollBar()->value(); }

void TViewer::ScrollTo(int horiz, int vert) {
  horizontalScrollBar()->setValue(ClampScroll(horiz, maxHorz_));
  verticalScrollBar()->setValue(ClampScroll(vert, maxVert_));
}

void TViewer::scrollContentsBy(int dx, int dy) {
  // The contents move and only the uncovered strip is painted again; a move
  // wider or taller than the window paints everything.
  const QSize client = viewport()->size();
  // For example, scrolling 900 pixels down in a 600-pixel-tall window repaints it entirely, since
  // nothing on screen can be reused.
  if (std::abs(dx) >= client.width() || std::abs(dy) >= client.height())
    viewport()->update();
  else
    viewport()->scroll(dx, dy);
}

void TViewer::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRanges();
}

void TViewer::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect exposed = event->rect();
  // With no page or no display image the window shows background, plus the design text in design
  // mode.
  if (!Loaded() || display_.isNull()) {
    painter.fillRect(exposed, bg_);
    if (designMode_) painter.drawText(QPoint(3, 3 + painter.fontMetrics().ascent()), designText_);
    return;
  }
  // Scroll values are offsets into the display image, so its top-left corner sits at minus those
  // values in the viewport.
  const QPoint origin(-HorizPos(), -VertPos());
  const QRect pageRect(origin, display_.size());
  // Only the exposed rectangle clipped to the image needs page pixels.
  const QRect visible = exposed & pageRect;
  if (!visible.isEmpty()) {
    const bool scaled = horizMult_ != horizDiv_ || vertMult_ != vertDiv_;
    if (scaled) LetMessagesRun();
    // Only the exposed part is converted for the screen.
    const QImage part = display_.copy(visible.translated(-origin)).convertToFormat(QImage::Format_RGB32);
    painter.drawImage(visible.topLeft(), part);
    if (scaled) LetMessagesRun();
  }
  // Right of and below the page: background.
  QRegion outside(exposed);
  outside -= pageRect;
  for (const QRect& r : outside) painter.fillRect(r, bg_);
  if (marked_) {
    // The XOR inverts the marked area over page pixels drawn fresh in this same paint, so the
    // inversion never builds up.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(markRect_.translated(origin) & exposed, Qt::white);
  }
}

// ---------------------------------------------------------------- messages

void TViewer::apwViewSetFG(const QColor& colour) {
  fg_ = colour;
  // Changing entry 1, or entry 0 for the background, of the colour table recolours the existing
  // image without a rebuild.
  if (!display_.isNull()) display_.setColor(1, fg_.rgb());
  viewport()->update();
}

void TViewer::apwViewSetBG(const QColor& colour) {
  bg_ = colour;
  if (!display_.isNull()) display_.setColor(0, bg_.rgb());
  viewport()->update();
}

void TViewer::apwViewSetScale(int horizMult, int horizDiv, int vertMult, int vertDiv) {
  // Non-positive parts reset that axis to 1:1, and equal parts such as 2:2 are stored as 1:1 too,
  // so the change test and the scaled checks elsewhere see a single form of unscaled.
  if (horizMult <= 0 || horizDiv <= 0) horizMult = horizDiv = 1;
  if (vertMult <= 0 || vertDiv <= 0) vertMult = vertDiv = 1;
  if (horizMult == horizDiv) horizMult = horizDiv = 1;
  if (vertMult == vertDiv) vertMult = vertDiv = 1;
  const bool changed = horizMult != horizMult_ || horizDiv != horizDiv_ || vertMult != vertMult_ ||
                       vertDiv != vertDiv_;
  horizMult_ = horizMult;
  horizDiv_ = horizDiv;
  vertMult_ = vertMult;
  vertDiv_ = vertDiv;
  // Between apwViewStartUpdate and apwViewEndUpdate only the values are stored; apwViewEndUpdate
  // then rebuilds once.
  if (Loaded() && changed && !updating_) BuildPage();
}

void TViewer::apwViewSetScroll(int horizStep, int vertStep) {
  // Zero or negative leaves that direction unchanged, which lets TFxFaxViewer set one direction at
  // a time.
  if (horizStep > 0) horizStep_ = horizStep;
  if (vertStep > 0) vertStep_ = vertStep;
  UpdateScrollRanges();
}

int TViewer::apwViewSelectAll() {
  if (!Loaded()) return ecNoImageLoaded;
  return apwViewSelect(QRect(0, 0, displayWidth_, displayHeight_));
}

int TViewer::apwViewSelect(const QRect& rect) {
  if (!Loaded()) return ecNoImageLoaded;
  // The rectangle is normalised and clipped to the display image; one lying wholly outside marks
  // nothing.
  markRect_ = rect.normalized() & QRect(0, 0, displayWidth_, displayHeight_);
  marked_ = !markRect_.isEmpty();
  viewport()->update();
  return 0;
}

int TViewer::apwViewCopy() {
  if (!Loaded()) return ecNoImageLoaded;
  if (!marked_) return ecNoImageBlockMarked;
  const TPageEntry& page = pages_[static_cast<size_t>(curPage_ - 1)];
  if (!page.bitmap) return ecNoImageLoaded;
  // The marked part in page pixels: at 1:1 copied, otherwise taken back
  // from the display scale to the page's own pixels.
  const bool scaled = horizMult_ != horizDiv_ || vertMult_ != vertDiv_;
  // Mark coordinates are display pixels, so the scale pair is swapped to go back to page pixels;
  // QRect's right and bottom are inclusive, so adding 1 gives exclusive ends, which are then
  // capped at the page size.
  const int x0 = ScaledLength(markRect_.left(), horizDiv_, horizMult_);
  const int y0 = ScaledLength(markRect_.top(), vertDiv_, vertMult_);
  const int x1 = std::min(page.width, ScaledLength(markRect_.right() + 1, horizDiv_, horizMult_));
  const int y1 = std::min(page.height, ScaledLength(markRect_.bottom() + 1, vertDiv_, vertMult_));
  // A mark that shrinks to nothing in page pixels counts as no mark.
  if (x1 <= x0 || y1 <= y0) return ecNoImageBlockMarked;
  if (scaled) LetMessagesRun();
  QImage block(x1 - x0, y1 - y0, QImage::Format_Mono);
  if (block.isNull()) return ecOutOfMemory;
  block.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  // The block starts all white, index 0, and only black pixels are set, the leftmost pixel of each
  // group of eight in bit 7 as Format_Mono stores it.
  block.fill(0);
  for (int y = y0; y < y1; ++y) {
    const auto row = page.bitmap->Row(y);
    uchar* out = block.scanLine(y - y0);
    for (int x = x0; x < x1; ++x)
      if (PixelAt(row, x)) out[(x - x0) >> 3] |= static_cast<uchar>(0x80 >> ((x - x0) & 7));
  }
  if (scaled) LetMessagesRun();
  QGuiApplication::clipboard()->setImage(block);
  return 0;
}

int TViewer::apwViewSetWhitespace(int from, int to) {
  // from must be at least to, and 0 for either turns compression off; the setting applies from the
  // next decode.
  if (from < to) return ecBadArgument;
  pipeline_.whitespaceCompression = from != 0 && to != 0;
  pipeline_.whitespaceFrom = from;
  pipeline_.whitespaceTo = to;
  return 0;
}

QImage TViewer::apwViewGetBitmap(int page, int* width, int* height) const {
  // Pages without a bitmap give a null image, so in lazy mode only the current page can be
  // fetched.
  if (page < 1 || page > apwViewGetNumPages()) return {};
  const TPageEntry& e = pages_[static_cast<size_t>(page - 1)];
  if (!e.bitmap) return {};
  if (width) *width = e.width;
  if (height) *height = e.height;
  return MonoImage(*e.bitmap, qRgb(255, 255, 255), qRgb(0, 0, 0));
}

void TViewer::apwViewStartUpdate() { updating_ = true; }

void TViewer::apwViewEndUpdate() {
  if (!updating_) return;
  updating_ = false;
  if (Loaded()) BuildPage();
}

int TViewer::apwViewGotoPage(int page) {
  if (page < 1 || page > apwViewGetNumPages()) return ecBadArgument;
  // A page change asked for during a build is dropped and still reported as success.
  if (building_) return 0;
  curPage_ = page;
  BuildPage();
  return 0;
}

void TViewer::apwViewSetDesignMode(const QString& text) {
  designMode_ = true;
  designText_ = text;
  setAcceptDrops(false);
  viewport()->update();
}

int TViewer::apwViewSetRotation(int rotation) {
  if (rotation < 0 || rotation > 3) return ecBadArgument;
  if (!Loaded() || rotation == rotation_) return 0;
  // For example, going from 3 to 1 gives ((1 - 3) % 4 + 4) % 4 = 2 steps; the added 4 cancels
  // C++'s negative remainder.
  const int step = ((rotation - rotation_) % 4 + 4) % 4;
  auto turn = [step](TPageEntry& e) {
    if (!e.bitmap) return 0;
    TRasterBitmap out;
    if (int rc = RotatePage(*e.bitmap, step, TWhiteBit::Zero, out); rc < 0) return rc;
    e.width = out.width;
    e.height = out.height;
    e.bitmap = std::move(out);
    return 0;
  };
  // Whole-fax mode turns every held page; lazy mode turns only the current one, since other pages
  // are decoded later with the full rotation.
  if (wholeFax_) {
    for (TPageEntry& e : pages_)
      if (turn(e) < 0) {
        Unload();
        return ecOutOfMemory;
      }
  } else if (turn(pages_[static_cast<size_t>(curPage_ - 1)]) < 0) {
    Unload();
    return ecOutOfMemory;
  }
  // rotation_ changes only after all held bitmaps turned, keeping the two in agreement; a failure
  // unloads instead.
  rotation_ = rotation;
  BuildPage();
  return 0;
}

void TViewer::apwViewSetAutoScale(int flags) {
  // Double height wins when both flags are set; the mode applies from the next decode.
  pipeline_.autoScale = flags & kAutoScaleDoubleHeightFlag ? TAutoScaleMode::asDoubleHeight
                        : flags & kAutoScaleHalfWidthFlag  ? TAutoScaleMode::asHalfWidth
                                                           : TAutoScaleMode::asNone;
}

QRect TViewer::apwViewGetPageDim() const {
  if (!Loaded()) return {};
  const TPageEntry& e = pages_[static_cast<size_t>(curPage_ - 1)];
  return QRect(0, 0, e.width, e.height);
}

int TViewer::apwViewSetLoadWholeFax(bool on) {
  if (on == wholeFax_) return 0;
  wholeFax_ = on;
  if (!Loaded()) return 0;
  if (on) {
    for (int p = 1; p <= apwViewGetNumPages(); ++p) {
      TPageEntry& e = pages_[static_cast<size_t>(p - 1)];
      // Pages already held are kept; missing ones are decoded and turned to the current rotation
      // so all bitmaps agree.
      if (e.bitmap) continue;
      TRasterBitmap decoded, rotated;
      int rc = DecodePage(p, decoded);
      if (rc == 0) rc = RotatePage(decoded, rotation_, TWhiteBit::Zero, rotated);
      if (rc < 0) {
        Unload();
        return rc;
      }
      e.width = rotated.width;
      e.height = rotated.height;
      e.bitmap = std::move(rotated);
    }
  } else {
    // Leaving whole-fax mode keeps only the current page's bitmap.
    for (int p = 1; p <= apwViewGetNumPages(); ++p)
      if (p != curPage_) pages_[static_cast<size_t>(p - 1)].bitmap.reset();
  }
  return 0;
}

int TViewer::PageWidth() const {
  if (!Loaded()) return 0;
  return pages_[static_cast<size_t>(curPage_ - 1)].width;
}

bool TViewer::PageDecoded(int page) const {
  return page >= 1 && page <= apwViewGetNumPages() && pages_[static_cast<size_t>(page - 1)].bitmap.has_value();
}

// ---------------------------------------------------------------- navigation

void TViewer::PrevPage() {
  if (building_ || !Loaded() || curPage_ <= 1) return;
  apwViewGotoPage(curPage_ - 1);
}

void TViewer::NextPage() {
  if (building_ || !Loaded() || curPage_ >= apwViewGetNumPages()) return;
  apwViewGotoPage(curPage_ + 1);
}

void TViewer::FirstPage() {
  if (building_ || !Loaded()) return;
  // Already on the first page, this only scrolls back to the top-left instead of rebuilding.
  if (curPage_ == 1)
    ScrollTo(0, 0);
  else
    apwViewGotoPage(1);
}

void TViewer::LastPage() {
  if (building_ || !Loaded()) return;
  if (curPage_ == apwViewGetNumPages())
    ScrollTo(0, 0);
  else
    apwViewGotoPage(apwViewGetNumPages());
}

void TViewer::keyPressEvent(QKeyEvent* event) {
  // Keys are ignored while a mouse drag is marking.
  if (captured_) return;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  // A Ctrl jump is kScrollJumpSteps steps, matching the scroll bars' page step.
  const int jumpH = horizStep_ * kScrollJumpSteps, jumpV = vertStep_ * kScrollJumpSteps;
  switch (event->key()) {
    case Qt::Key_PageUp:
      if (ctrl)
        ScrollTo(HorizPos(), 0);
      else
        PrevPage();
      break;
    case Qt::Key_PageDown:
      if (ctrl)
        ScrollTo(HorizPos(), maxVert_);
      else
        NextPage();
      break;
    case Qt::Key_Home:
      if (ctrl)
        FirstPage();
      else
        ScrollTo(0, VertPos());
      break;
    case Qt::Key_End:
      if (ctrl)
        LastPage();
      else
        ScrollTo(maxHorz_, VertPos());
      break;
    case Qt::Key_Left: ScrollBy(ctrl ? -jumpH : -horizStep_, 0); break;
    case Qt::Key_Right: ScrollBy(ctrl ? jumpH : horizStep_, 0); break;
    case Qt::Key_Up: ScrollBy(0, ctrl ? -jumpV : -vertStep_); break;
    case Qt::Key_Down: ScrollBy(0, ctrl ? jumpV : vertStep_); break;
    // Other keys go to the base class and are not accepted here.
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

// ---------------------------------------------------------------- marking

void TViewer::ClearMark() {
  if (!marked_) return;
  marked_ = false;
  viewport()->update();
}

void TViewer::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Loaded()) return QAbstractScrollArea::mousePressEvent(event);
  setFocus();
  // Viewport position plus the scroll offsets gives display-image coordinates; the anchor is
  // clamped onto the image.
  const QPoint at = event->position().toPoint() + QPoint(HorizPos(), VertPos());
  ClearMark();
  markAnchor_ = QPoint(std::clamp(at.x(), 0, displayWidth_), std::clamp(at.y(), 0, displayHeight_));
  markRect_ = QRect(markAnchor_, QSize(0, 0));
  lastPointer_ = event->position().toPoint();
  captured_ = true;
  moved_ = false;
}

void TViewer::ExtendMark(const QPoint& viewportPos) {
  const QPoint at = viewportPos + QPoint(HorizPos(), VertPos());
  const QPoint end(std::clamp(at.x(), 0, displayWidth_), std::clamp(at.y(), 0, displayHeight_));
  // The mark spans anchor and pointer in either direction; the far corner is one less because this
  // QRect constructor is inclusive, so a drag from 10 to 30 marks 20 pixels, 10 to 29.
  markRect_ = QRect(QPoint(std::min(markAnchor_.x(), end.x()), std::min(markAnchor_.y(), end.y())),
                    QPoint(std::max(markAnchor_.x(), end.x()) - 1, std::max(markAnchor_.y(), end.y()) - 1));
  // A drag along a single line marks nothing.
  marked_ = markRect_.width() > 0 && markRect_.height() > 0;
  viewport()->update();
}

void TViewer::mouseMoveEvent(QMouseEvent* event) {
  if (!captured_) return QAbstractScrollArea::mouseMoveEvent(event);
  lastPointer_ = event->position().toPoint();
  moved_ = true;
  ExtendMark(lastPointer_);
  const bool outside = !viewport()->rect().contains(lastPointer_);
  // The timer runs only while the pointer is outside the viewport during a drag.
  if (outside && !autoScroll_.isActive())
    autoScroll_.start();
  else if (!outside)
    autoScroll_.stop();
}

void TViewer::AutoScrollTick() {
  if (!captured_) {
    autoScroll_.stop();
    return;
  }
  const QRect client = viewport()->rect();
  auto steps = [](int distance, int step) {
    if (distance <= 0) return 0;
    // For example, with a step of 16, a pointer 5 pixels outside scrolls 16 each tick and one 30
    // pixels outside scrolls 32.
    return distance > kAutoScrollFar ? 2 * step : step;
  };
  int dx = 0, dy = 0;
  if (lastPointer_.x() < 0) dx = -steps(-lastPointer_.x(), horizStep_);
  if (lastPointer_.x() > client.right()) dx = steps(lastPointer_.x() - client.right(), horizStep_);
  if (lastPointer_.y() < 0) dy = -steps(-lastPointer_.y(), vertStep_);
  if (lastPointer_.y() > client.bottom()) dy = steps(lastPointer_.y() - client.bottom(), vertStep_);
  ScrollBy(dx, dy);
  // The mark is extended after scrolling so it follows the contents now under the pointer.
  ExtendMark(lastPointer_);
}

void TViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (!captured_ || event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  captured_ = false;
  autoScroll_.stop();
  // A click without movement ends with no mark.
  if (!moved_) ClearMark();
}

// ---------------------------------------------------------------- dropping

void TViewer::dragEnterEvent(QDragEnterEvent* event) {
  if (!designMode_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TViewer::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first URL is used, and only when it names a local file.
  if (designMode_ || urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  DropFile(urls.first().toLocalFile());
}

void TViewer::DropFile(const QString& fileName) {
  apwViewSetFile(fileName);  // the result is not reported
  if (OnFileDropped) OnFileDropped();
}

// ---------------------------------------------------------------- TFxFaxViewer

TFxFaxViewer::TFxFaxViewer(QWidget* parent) : QWidget(parent) {
  resize(100, 50);
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  viewer_ = new TViewer(this);
  layout->addWidget(viewer_);
  // Focus given to the component passes to the viewer, which handles the keys.
  setFocusProxy(viewer_);
  // Page-change and error notices become OnPageChange and OnViewerError; other messages are
  // ignored.
  viewer_->Notify = [this](int message, int wParam, int) {
    if (message == kViewPageChangedMessage && OnPageChange) OnPageChange(*this);
    if (message == kViewErrorMessage) {
      // The window unloads after an error; the component follows.
      if (OnViewerError) OnViewerError(*this, wParam);
    }
  };
  viewer_->OnFileDropped = [this] {
    // The component takes the viewer's own name, which may be cut to 255 characters and, after a
    // failed load, is not the dropped one.
    fileName_ = viewer_->FileName();
    if (OnDropFile) OnDropFile(*this, fileName_);
  };
  // What a new window is told, in order: colours, then the run-time settings.
  viewer_->apwViewSetFG(fg_);
  viewer_->apwViewSetBG(bg_);
  SetBorderStyle(borderStyle_);
  SendScale();
  SendWhitespace();
  viewer_->apwViewSetScroll(horizScroll_, vertScroll_);
  SetAutoScaleMode(autoScale_);
  viewer_->apwViewSetLoadWholeFax(loadWholeFax_);
  viewer_->apwViewSetBusyCursor(busyCursor_);
}

void TFxFaxViewer::SetBorderStyle(TBorderStyle style) {
  borderStyle_ = style;
  viewer_->setFrameShape(style == TBorderStyle::bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TFxFaxViewer::SetFGColor(const QColor& colour) {
  fg_ = colour;
  viewer_->apwViewSetFG(colour);
}

void TFxFaxViewer::SetBGColor(const QColor& colour) {
  bg_ = colour;
  viewer_->apwViewSetBG(colour);
}

void TFxFaxViewer::SendScale() {
  // Scaling off sends 1:1 but keeps the stored factors for when it is turned back on.
  if (scaling_)
    viewer_->apwViewSetScale(horizMult_, horizDiv_, vertMult_, vertDiv_);
  else
    viewer_->apwViewSetScale(1, 1, 1, 1);
}

void TFxFaxViewer::SetScaling(bool on) {
  scaling_ = on;
  SendScale();
}

void TFxFaxViewer::SetHorizMult(int v) {
  // Zero is ignored; other values, negative ones too, go to the viewer, which treats a
  // non-positive part as 1:1.
  if (!v) return;
  horizMult_ = v;
  SendScale();
}
void TFxFaxViewer::SetHorizDiv(int v) {
  if (!v) return;
  horizDiv_ = v;
  SendScale();
}
void TFxFaxViewer::SetVertMult(int v) {
  if (!v) return;
  vertMult_ = v;
  SendScale();
}
void TFxFaxViewer::SetVertDiv(int v) {
  if (!v) return;
  vertDiv_ = v;
  SendScale();
}

void TFxFaxViewer::SetAutoScaleMode(TAutoScaleMode mode) {
  autoScale_ = mode;
  viewer_->apwViewSetAutoScale(mode == TAutoScaleMode::asDoubleHeight ? kAutoScaleDoubleHeightFlag
                               : mode == TAutoScaleMode::asHalfWidth  ? kAutoScaleHalfWidthFlag
                                                                       : kAutoScaleNoneFlag);
}

void TFxFaxViewer::SendWhitespace() {
  // Compression off is sent as 0 and 0, which the viewer takes as off.
  CheckFx(wsCompression_ ? viewer_->apwViewSetWhitespace(wsFrom_, wsTo_) : viewer_->apwViewSetWhitespace(0, 0));
}

void TFxFaxViewer::SetWhitespaceCompression(bool on) {
  wsCompression_ = on;
  SendWhitespace();
}
void TFxFaxViewer::SetWhitespaceFrom(int v) {
  wsFrom_ = v;
  // The viewer refuses from below to, so the pair is sent only once from is at least to; until
  // then the previous pair stays in force.
  if (wsCompression_ && wsFrom_ >= wsTo_) SendWhitespace();
}
void TFxFaxViewer::SetWhitespaceTo(int v) {
  wsTo_ = v;
  if (wsCompression_ && wsFrom_ >= wsTo_) SendWhitespace();
}

void TFxFaxViewer::SetHorizScroll(int v) {
  horizScroll_ = v;
  // 0 for the other direction leaves it unchanged in the viewer.
  viewer_->apwViewSetScroll(v, 0);
}
void TFxFaxViewer::SetVertScroll(int v) {
  vertScroll_ = v;
  viewer_->apwViewSetScroll(0, v);
}

void TFxFaxViewer::SetLoadWholeFax(bool on) {
  loadWholeFax_ = on;
  CheckFx(viewer_->apwViewSetLoadWholeFax(on));
}

void TFxFaxViewer::SetBusyCursor(const QCursor& cursor) {
  busyCursor_ = cursor;
  viewer_->apwViewSetBusyCursor(cursor);
}

void TFxFaxViewer::SetFileName(const QString& name) {
  fileName_ = name;
  rotation_ = 0;
  // A new file starts unrotated and at 1:1 here, matching what apwViewSetFile resets in the
  // viewer.
  horizMult_ = horizDiv_ = vertMult_ = vertDiv_ = 1;
  CheckFx(viewer_->apwViewSetFile(name));
}

void TFxFaxViewer::SetPageNumber(int page) {
  if (!viewer_->Loaded() || page == PageNumber()) return;
  // Out-of-range pages go to RaiseFxError here instead of to the viewer.
  if (page <= 0 || page > PageCount()) RaiseFxError(ecBadArgument);
  CheckFx(viewer_->apwViewGotoPage(page));
}

void TFxFaxViewer::SetRotation(int rotation) {
  CheckFx(viewer_->apwViewSetRotation(rotation));
  // rotation_ is stored only after the viewer's result has been checked.
  rotation_ = rotation;
}

void TFxFaxViewer::FirstPage() {
  if (PageCount() > 0) SetPageNumber(1);
}
void TFxFaxViewer::LastPage() {
  if (PageCount() > 0) SetPageNumber(PageCount());
}
void TFxFaxViewer::NextPage() {
  // Stops at the last page rather than asking SetPageNumber for page count plus one.
  if (PageNumber() > 0 && PageNumber() < PageCount()) SetPageNumber(PageNumber() + 1);
}
void TFxFaxViewer::PrevPage() {
  if (PageNumber() > 1) SetPageNumber(PageNumber() - 1);
}

}  // namespace orv
