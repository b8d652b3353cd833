/*
 * Converts paragraph lengths between twips kept as block-format properties and the pixel lengths
 * Qt lays out with, resolves a character's font family and size with document fallbacks, and
 * builds the character formats of placeholder fields. BlockTwips reads a paragraph's twips,
 * SetBlockTwips writes twips and pixels together, and RescaleBlocks chains the two to move a whole
 * document to another dpi. Field content formats paint red while keeping the real colour aside,
 * which WithoutField and TrueColor recover. TFieldMarkerHandler, registered on the document's
 * layout, sizes and paints the marker objects.
 */
#include "richtext/text_formats.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// The floor for text width and height: 1440 / 4 = 360 twips.
constexpr int kMinTextTwips = kTwipsPerInch / 4;

// Example: 1440 twips at 96 dpi give 96.0 pixels; at 120 dpi, 120.0.
double TwipsToPixels(int twips, int dpi) { return twips * double(dpi) / kTwipsPerInch; }
// Rounds to the nearest whole twip: 10 pixels at 96 dpi give 150 twips.
int PixelsToTwips(double pixels, int dpi) {
  return static_cast<int>(std::lround(pixels * kTwipsPerInch / dpi));
}

}  // namespace

// With the default page, 12240 - 1800 - 1800 = 8640 twips; margins that meet or pass the paper
// width clamp to 360.
int TPageLayout::TextWidth() const {
  return std::max(kMinTextTwips, PaperWidth - MarginLeft - MarginRight);
}
int TPageLayout::TextHeight() const {
  return std::max(kMinTextTwips, PaperHeight - MarginTop - MarginBottom);
}

// Falls back to 96 when Qt is told to use 96 dpi, when the application is not a QGuiApplication,
// when there is no primary screen, or when the rounded dpi is not positive.
int ScreenDpi() {
  if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return 96;
  const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                              ? QGuiApplication::primaryScreen()
                              : nullptr;
  if (!screen) return 96;
  const int dpi = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
  return dpi > 0 ? dpi : 96;
}

TBlockTwips BlockTwips(const QTextBlockFormat& f, const TLengthScale& s) {
  TBlockTwips t;
  // SetBlockTwips always writes all seven twips properties together, so the presence of the left
  // one stands for the whole set.
  if (f.hasProperty(kPropTwipsLeft)) {
    t.First = f.intProperty(kPropTwipsFirst);
    t.Left = f.intProperty(kPropTwipsLeft);
    t.Right = f.intProperty(kPropTwipsRight);
    t.Before = f.intProperty(kPropTwipsBefore);
    t.After = f.intProperty(kPropTwipsAfter);
    t.Line = f.intProperty(kPropTwipsLine);
    t.LineMultiple = f.boolProperty(kPropLineMultiple);
    return t;
  }
  // A paragraph that came from elsewhere (pasted): read Qt's own lengths.
  t.First = PixelsToTwips(f.textIndent(), s.DeviceDpi);
  t.Left = PixelsToTwips(f.leftMargin(), s.DeviceDpi);
  t.Right = PixelsToTwips(f.rightMargin(), s.DeviceDpi);
  t.Before = PixelsToTwips(f.topMargin(), s.BaseDpi);
  t.After = PixelsToTwips(f.bottomMargin(), s.BaseDpi);
  switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
      // A percentage becomes an RTF multiple where 240 is one line: 150 % gives 150 * 240 / 100 =
      // 360.
      t.Line = static_cast<int>(std::lround(f.lineHeight() * 240 / 100));
      t.LineMultiple = true;
      break;
    case QTextBlockFormat::MinimumHeight: t.Line = PixelsToTwips(f.lineHeight(), s.BaseDpi); break;
    // Exact heights are stored negative, as RTF's \sl does.
    case QTextBlockFormat::FixedHeight: t.Line = -PixelsToTwips(f.lineHeight(), s.BaseDpi); break;
    // Single and other heights leave Line at 0, automatic.
    default: break;
  }
  return t;
}

void SetBlockTwips(QTextBlockFormat& f, const TBlockTwips& t, const TLengthScale& s) {
  // The twips properties are written before the derived pixels, so a later BlockTwips reads these
  // exact values rather than reconverting rounded pixels.
  f.setProperty(kPropTwipsFirst, t.First);
  f.setProperty(kPropTwipsLeft, t.Left);
  f.setProperty(kPropTwipsRight, t.Right);
  f.setProperty(kPropTwipsBefore, t.Before);
  f.setProperty(kPropTwipsAfter, t.After);
  f.setProperty(kPropTwipsLine, t.Line);
  f.setProperty(kPropLineMultiple, t.LineMultiple);
  f.setTextIndent(TwipsToPixels(t.First, s.DeviceDpi));
  f.setLeftMargin(TwipsToPixels(t.Left, s.DeviceDpi));
  f.setRightMargin(TwipsToPixels(t.Right, s.DeviceDpi));
  f.setTopMargin(TwipsToPixels(t.Before, s.BaseDpi));
  f.setBottomMargin(TwipsToPixels(t.After, s.BaseDpi));
  // With LineMultiple the sign of Line is ignored: 360 or -360 both give 360 * 100 / 240 = 150 %
  // proportional height.
  if (t.Line == 0) {
    f.setLineHeight(0, QTextBlockFormat::SingleHeight);
  } else if (t.LineMultiple) {
    f.setLineHeight(std::abs(t.Line) * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
  } else if (t.Line > 0) {
    f.setLineHeight(TwipsToPixels(t.Line, s.BaseDpi), QTextBlockFormat::MinimumHeight);
  } else {
    f.setLineHeight(TwipsToPixels(-t.Line, s.BaseDpi), QTextBlockFormat::FixedHeight);
  }
}

void RescaleBlocks(QTextDocument& document, const TLengthScale& from, const TLengthScale& to) {
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  // Each paragraph's twips are read at the old scale and reapplied at the new one, with undo off
  // so these edits leave no entry.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    const TBlockTwips twips = BlockTwips(format, from);
    SetBlockTwips(format, twips, to);
    // Paragraphs whose format comes out unchanged are not rewritten.
    if (format == block.blockFormat()) continue;
    QTextCursor cursor(block);
    cursor.setBlockFormat(format);
  }
  document.setUndoRedoEnabled(undo);
}

// Tab stops convert at the base dpi only.
double TwipsToBase(int twips, const TLengthScale& scale) { return TwipsToPixels(twips, scale.BaseDpi); }
int BaseToTwips(double pixels, const TLengthScale& scale) { return PixelsToTwips(pixels, scale.BaseDpi); }

QString FormatFamily(const QTextCharFormat& format, const QFont& documentFont) {
  if (format.hasProperty(QTextFormat::FontFamilies)) {
    const QStringList families = format.fontFamilies().toStringList();
    // An empty family list or an empty first name falls back to the document's family.
    if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
  }
  return documentFont.family();
}

double FormatPointSize(const QTextCharFormat& format, const QFont& documentFont) {
  if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
    return format.fontPointSize();
  // A format size that is absent or not positive uses the document's point size, and 12 when that
  // is not positive either.
  return documentFont.pointSizeF() > 0 ? documentFont.pointSizeF() : 12.0;
}

void SetFormatFamily(QTextCharFormat& format, const QString& family) {
  format.setFontFamilies(QStringList{family});
}

QTextCharFormat FieldMarkerFormat(int tag, const QTextCharFormat& base) {
  // The base is stripped of field properties first, so a marker made from a content character's
  // format keeps neither its tag nor its red.
  QTextCharFormat f = WithoutField(base);
  f.setObjectType(kFieldMarkerObject);
  f.setProperty(kPropMarkerTag, tag);
  return f;
}

QTextCharFormat FieldContentFormat(int tag, const QTextCharFormat& base) {
  QTextCharFormat f = WithoutField(base);
  // The own colour is kept aside before the red overwrites it; without an own foreground nothing
  // is kept, and WithoutField later clears the foreground entirely.
  if (f.hasProperty(QTextFormat::ForegroundBrush)) f.setProperty(kPropFieldColor, f.foreground().color());
  f.setForeground(QColor(Qt::red));
  f.setProperty(kPropFieldTag, tag);
  return f;
}

QTextCharFormat WithoutField(const QTextCharFormat& format) {
  QTextCharFormat f = format;
  // Only content characters had their foreground replaced with red, so only those get it reset and
  // restored.
  if (f.hasProperty(kPropFieldTag)) {
    f.clearForeground();
    if (f.hasProperty(kPropFieldColor)) f.setForeground(f.colorProperty(kPropFieldColor));
  }
  f.clearProperty(kPropFieldTag);
  f.clearProperty(kPropFieldColor);
  f.clearProperty(kPropMarkerTag);
  // Clearing the object type turns a marker's format back into one for plain text.
  f.clearProperty(QTextFormat::ObjectType);
  return f;
}

QColor TrueColor(const QTextCharFormat& format) {
  if (format.hasProperty(kPropFieldTag))
    return format.hasProperty(kPropFieldColor) ? format.colorProperty(kPropFieldColor) : QColor();
  return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
}

TFieldMarkerHandler* TFieldMarkerHandler::Install(QTextDocument& document, bool hidden) {
  // The handler is parented to the document, which frees it.
  auto* handler = new TFieldMarkerHandler(&document);
  handler->SetHidden(hidden);
  document.documentLayout()->registerHandler(kFieldMarkerObject, handler);
  return handler;
}

QSizeF TFieldMarkerHandler::intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) {
  // A hidden marker takes no room in the layout; a visible one is 60 % of the average character
  // width but at least 2 pixels wide, and one ascent high: an average width of 8 gives 4.8.
  if (hidden_) return {0, 0};
  const QFontMetricsF metrics(format.toCharFormat().font(), doc->documentLayout()->paintDevice());
  return {std::max(2.0, metrics.averageCharWidth() * 0.6), metrics.ascent()};
}

void TFieldMarkerHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                     const QTextFormat&) {
  // Zero-width rectangles, as hidden markers get, draw nothing.
  if (hidden_ || rect.width() <= 0) return;
  // A small flag pointing at the content that follows.
  QPainterPath flag;
  // A triangle from 20 % down the left edge to 60 % down the right edge and back to the
  // bottom-left corner.
  flag.moveTo(rect.left(), rect.top() + rect.height() * 0.2);
  flag.lineTo(rect.right(), rect.top() + rect.height() * 0.6);
  flag.lineTo(rect.left(), rect.bottom());
  flag.closeSubpath();
  // save and restore keep the render hint change from leaking into the rest of the document's
  // painting.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->fillPath(flag, QColor(Qt::red));
  painter->restore();
}

}  // namespace orv
