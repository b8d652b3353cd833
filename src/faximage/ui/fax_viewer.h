// File: faximage/ui/fax_viewer.h
//
// The fax viewer control: one page of an OFA file at a time in a scrollable
// window, with page navigation, scaling, rotation by quarter turns, a marked
// rectangle that can be copied to the clipboard, keyboard scrolling and files
// dropped from the desktop.
//
// Two layers, as in the window-message design it follows:
//   TViewer       the window. Its message interface is a set of methods
//                 named after the messages (apwViewSetFile, ...) with the
//                 same results; the two notifications it sends (page changed,
//                 error) go to one callback with their message numbers.
//   TFxFaxViewer  the component the forms place. It keeps the published
//                 properties, turns them into calls on its TViewer and raises
//                 OnPageChange, OnViewerError and OnDropFile.
//
// Pages are decoded with the unpacker engine. The viewer keeps page bitmaps
// with 1 = black (the engine's convention) and shows them through a colour
// table (bit 0 in the background colour, bit 1 in the foreground colour), so
// the colours change without touching the bits; apwViewGetBitmap hands out
// a 1-bit image whose colour table says which bits are white.
//
// The display image of the current page is stretched once when the page is
// built (black wins when shrinking, so thin strokes survive at 25 %), and
// painting copies only the exposed part of it.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "faximage/raster.h"
#include "faximage/unpack/page_assembly.h"

namespace orv {

// Message numbers of the viewer window, kept as named constants.
inline constexpr int kViewPageChangedMessage = 32375;
inline constexpr int kViewErrorMessage = 32379;

// Decoder flags of apwViewSetAutoScale.
inline constexpr int kAutoScaleNoneFlag = 0;
inline constexpr int kAutoScaleDoubleHeightFlag = 2;
inline constexpr int kAutoScaleHalfWidthFlag = 4;

class TViewer : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TViewer(QWidget* parent = nullptr);
  ~TViewer() override;

  // --- the message interface
  // "" unloads; -2 for a missing file, -8001 for a file that is not OFA;
  // otherwise decodes page 1 (all pages with whole-fax loading) and shows it.
  int apwViewSetFile(const QString& fileName);
  void apwViewSetFG(const QColor& colour);
  void apwViewSetBG(const QColor& colour);
  void apwViewSetScale(int horizMult, int horizDiv, int vertMult, int vertDiv);
  // 0 keeps the old step.
  void apwViewSetScroll(int horizStep, int vertStep);
  int apwViewSelectAll();                  // 0 or -8050
  int apwViewSelect(const QRect& rect);    // 0 or -8050; display coordinates
  int apwViewCopy();                       // 0, -8050 or -8051
  int apwViewSetWhitespace(int from, int to);  // 0 or -1002 (from below to)
  // Page `page`'s bitmap as a 1-bit image (white and black through its
  // colour table) and its size; a null image when the page is not decoded.
  QImage apwViewGetBitmap(int page, int* width = nullptr, int* height = nullptr) const;
  int apwViewGetNumPages() const { return static_cast<int>(pages_.size()); }
  void apwViewStartUpdate();
  void apwViewEndUpdate();
  int apwViewGotoPage(int page);           // 0 or -1002
  int apwViewGetCurPage() const { return Loaded() ? curPage_ : 0; }
  void apwViewSetDesignMode(const QString& text);
  int apwViewSetRotation(int rotation);    // 0, -8 (memory) or -1002 (not 0..3)
  void apwViewSetAutoScale(int flags);
  QRect apwViewGetPageDim() const;         // 0, 0, width - 1, height - 1
  int apwViewSetLoadWholeFax(bool on);     // 0 or an error
  void apwViewSetBusyCursor(const QCursor& cursor) { busyCursor_ = cursor; }
  int apwViewGetPageFlags() const { return pageFlags_; }
  QString FileName() const { return fileName_; }

  // Notifications: kViewPageChangedMessage with the page number in lParam,
  // kViewErrorMessage with the error code in wParam.
  std::function<void(int message, int wParam, int lParam)> Notify;
  // A dropped file was handled (whatever the outcome).
  std::function<void()> OnFileDropped;

  // --- state, for the component and for tests
  bool Loaded() const { return !pages_.empty(); }
  int Rotation() const { return rotation_; }
  int PageWidth() const;
  int DisplayWidth() const { return displayWidth_; }
  int DisplayHeight() const { return displayHeight_; }
  int HorizPos() const;
  int VertPos() const;
  int HorizMax() const { return maxHorz_; }
  int VertMax() const { return maxVert_; }
  bool Marked() const { return marked_; }
  QRect MarkRect() const { return markRect_; }
  bool PageDecoded(int page) const;
  bool MouseCaptured() const { return captured_; }
  bool AutoScrollRunning() const { return autoScroll_.isActive(); }
  // Loads a dropped file as apwViewSetFile does, when it is an OFA file.
  void DropFile(const QString& fileName);
  // Runs one tick of the auto-scroll timer (tests step it by hand).
  void AutoScrollTick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct TPageEntry {
    int width = 0, height = 0;
    std::optional<TRasterBitmap> bitmap;  // 1 = black, rotated
  };

  void Unload();
  int DecodePage(int page, TRasterBitmap& out);
  void BuildPage();
  void MakeDisplayImage();
  void UpdateScrollRanges();
  void ScrollTo(int horiz, int vert);
  void ScrollBy(int dx, int dy) { ScrollTo(HorizPos() + dx, VertPos() + dy); }
  void PrevPage();
  void NextPage();
  void FirstPage();
  void LastPage();
  void ExtendMark(const QPoint& viewportPos);
  void ClearMark();
  void LetMessagesRun();
  void SendNotify(int message, int wParam, int lParam);

  std::vector<TPageEntry> pages_;
  int curPage_ = 1;
  int maxHorz_ = 0, maxVert_ = 0;
  int horizStep_ = 8, vertStep_ = 8;
  int displayWidth_ = 0, displayHeight_ = 0;
  int horizMult_ = 1, horizDiv_ = 1, vertMult_ = 1, vertDiv_ = 1;
  int rotation_ = 0;
  bool marked_ = false;
  QRect markRect_;
  QPoint markAnchor_;
  QPoint lastPointer_;
  bool captured_ = false;
  bool moved_ = false;
  QTimer autoScroll_;
  QCursor busyCursor_{Qt::ArrowCursor};
  QColor fg_{Qt::black}, bg_{Qt::white};
  bool wholeFax_ = false;
  bool updating_ = false;
  bool building_ = false;
  bool designMode_ = false;
  QString designText_;
  TPipelineOptions pipeline_;
  int pageFlags_ = 0;
  QString fileName_;
  QImage display_;  // the current page at display size, Format_Mono
};

// Scoped: another window library has a bevel style with a bsNone.
enum class TBorderStyle { bsNone, bsSingle };

class TFxFaxViewer : public QWidget {
  Q_OBJECT
 public:
  explicit TFxFaxViewer(QWidget* parent = nullptr);

  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle style);
  QColor FGColor() const { return fg_; }
  void SetFGColor(const QColor& colour);
  QColor BGColor() const { return bg_; }
  void SetBGColor(const QColor& colour);
  bool Scaling() const { return scaling_; }
  void SetScaling(bool on);
  int HorizMult() const { return horizMult_; }
  int HorizDiv() const { return horizDiv_; }
  int VertMult() const { return vertMult_; }
  int VertDiv() const { return vertDiv_; }
  // 0 is ignored.
  void SetHorizMult(int v);
  void SetHorizDiv(int v);
  void SetVertMult(int v);
  void SetVertDiv(int v);
  TAutoScaleMode AutoScaleMode() const { return autoScale_; }
  void SetAutoScaleMode(TAutoScaleMode mode);
  bool WhitespaceCompression() const { return wsCompression_; }
  int WhitespaceFrom() const { return wsFrom_; }
  int WhitespaceTo() const { return wsTo_; }
  void SetWhitespaceCompression(bool on);
  void SetWhitespaceFrom(int v);
  void SetWhitespaceTo(int v);
  int HorizScroll() const { return horizScroll_; }
  int VertScroll() const { return vertScroll_; }
  void SetHorizScroll(int v);
  void SetVertScroll(int v);
  bool AcceptDragged = true;  // kept for the form; the window takes drops at run time
  bool LoadWholeFax() const { return loadWholeFax_; }
  void SetLoadWholeFax(bool on);
  QCursor BusyCursor() const { return busyCursor_; }
  void SetBusyCursor(const QCursor& cursor);
  QString FileName() const { return fileName_; }
  // Raises the load error; resets the rotation to 0 and the factors to 1.
  void SetFileName(const QString& name);
  QString LibVersion() const { return "v1.00"; }

  std::function<void(TFxFaxViewer&, const QString& fileName)> OnDropFile;
  std::function<void(TFxFaxViewer&)> OnPageChange;
  std::function<void(TFxFaxViewer&, int errorCode)> OnViewerError;

  // 0 when no file is loaded. Writing a page that is not there raises -1002.
  int PageNumber() const { return viewer_->apwViewGetCurPage(); }
  void SetPageNumber(int page);
  int PageCount() const { return viewer_->apwViewGetNumPages(); }
  int PageWidth() const { return viewer_->PageWidth(); }
  int Rotation() const { return rotation_; }
  void SetRotation(int rotation);
  void FirstPage();
  void LastPage();
  void NextPage();
  void PrevPage();
  void BeginUpdate() { viewer_->apwViewStartUpdate(); }
  void EndUpdate() { viewer_->apwViewEndUpdate(); }

  TViewer* Viewer() const { return viewer_; }

 private:
  void SendScale();
  void SendWhitespace();

  TViewer* viewer_ = nullptr;
  TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
  QColor fg_{Qt::black}, bg_{Qt::white};
  bool scaling_ = false;
  int horizMult_ = 1, horizDiv_ = 1, vertMult_ = 1, vertDiv_ = 1;
  TAutoScaleMode autoScale_ = TAutoScaleMode::asDoubleHeight;
  bool wsCompression_ = false;
  int wsFrom_ = 0, wsTo_ = 0;
  int horizScroll_ = 8, vertScroll_ = 8;
  bool loadWholeFax_ = false;
  QCursor busyCursor_;
  QString fileName_;
  int rotation_ = 0;
};

}  // namespace orv
