// File: richtext/text_formats.h
//
// How the rich-text editor keeps RTF's attributes inside a QTextDocument.
//
// Lengths: RTF measures in twips (1/1440 inch). Every paragraph carries its
// indents and spacings in twips as user properties of its QTextBlockFormat;
// those are the values that are saved. The Qt margins that the layout uses
// are derived from them for the dpi the document is laid out at (the zoom):
// Qt scales top/bottom margins, line heights and tab positions by the layout
// device's dpi itself, but takes left/right margins and the first-line
// indent as device pixels, so those three are rederived when the zoom
// changes.
//
// Placeholder fields: a marker character (an inline object U+FFFC of type
// kFieldMarkerObject that carries the tag) followed by the field's content
// characters, each carrying kPropFieldTag. The content is shown red in the
// editor; its own colour (if any) is kept in kPropFieldColor and saved.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextObjectInterface>

class QTextDocument;

namespace orv {

inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kFieldMarkerObject = QTextFormat::UserObject + 1;
inline constexpr int kMinFieldTag = 1;
inline constexpr int kMaxFieldTag = 5;
inline constexpr QChar kObjectChar = QChar(0xFFFC);

enum TTextProperty {
  kPropFieldTag = QTextFormat::UserProperty + 1,  // int, on a field's content characters
  kPropFieldColor,                                // QColor, a field content's own colour
  kPropMarkerTag,                                 // int, on a field's marker character
  kPropTwipsFirst,                                // int, first-line indent relative to left (\fi)
  kPropTwipsLeft,                                 // int, \li
  kPropTwipsRight,                                // int, \ri
  kPropTwipsBefore,                               // int, \sb
  kPropTwipsAfter,                                // int, \sa
  kPropTwipsLine,                                 // int, \sl
  kPropLineMultiple,                              // bool, \slmult1
};

// The page: paper size and margins in twips. RTF's defaults.
struct TPageLayout {
  int PaperWidth = 12240;
  int PaperHeight = 15840;
  int MarginLeft = 1800;
  int MarginRight = 1800;
  int MarginTop = 1440;
  int MarginBottom = 1440;

  int TextWidth() const;   // twips, never below a quarter inch
  int TextHeight() const;  // twips, never below a quarter inch
  bool operator==(const TPageLayout&) const = default;
};

// Pixels per inch a document is laid out at: the base (the screen's logical
// dpi, which Qt's text layout treats as 100 %) and the layout device's dpi.
struct TLengthScale {
  int BaseDpi = 96;
  int DeviceDpi = 96;
};
int ScreenDpi();  // the screen's logical pixels per inch (96 without a screen)

// A paragraph's lengths in twips, as RTF writes them.
struct TBlockTwips {
  int First = 0;  // relative to Left, may be negative
  int Left = 0;
  int Right = 0;
  int Before = 0;
  int After = 0;
  int Line = 0;  // 0 auto; > 0 at least; < 0 exactly; with LineMultiple: 240 = one line
  bool LineMultiple = false;
  bool operator==(const TBlockTwips&) const = default;
};

TBlockTwips BlockTwips(const QTextBlockFormat& format, const TLengthScale& scale);
void SetBlockTwips(QTextBlockFormat& format, const TBlockTwips& twips, const TLengthScale& scale);
// Rederives every paragraph's Qt lengths for a new device dpi (no undo entry;
// the undo history is dropped). `from` is the scale the document had.
void RescaleBlocks(QTextDocument& document, const TLengthScale& from, const TLengthScale& to);

// Tab stops: Qt keeps them in base pixels.
double TwipsToBase(int twips, const TLengthScale& scale);
int BaseToTwips(double pixels, const TLengthScale& scale);

// Font family of a character format, falling back to the document's.
QString FormatFamily(const QTextCharFormat& format, const QFont& documentFont);
double FormatPointSize(const QTextCharFormat& format, const QFont& documentFont);
void SetFormatFamily(QTextCharFormat& format, const QString& family);

// Character formats of field markers and contents.
QTextCharFormat FieldMarkerFormat(int tag, const QTextCharFormat& base);
QTextCharFormat FieldContentFormat(int tag, const QTextCharFormat& base);
// The format without any field property, colour restored.
QTextCharFormat WithoutField(const QTextCharFormat& format);
// The colour a character really has (a field's own, not the red it shows).
QColor TrueColor(const QTextCharFormat& format);

// Draws field markers: a small red flag before the content, or nothing (zero
// width) when hidden.
class TFieldMarkerHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  explicit TFieldMarkerHandler(QObject* parent = nullptr) : QObject(parent) {}
  bool Hidden() const { return hidden_; }
  void SetHidden(bool hidden) { hidden_ = hidden; }
  // Installs a handler on the document's layout; the document owns it.
  static TFieldMarkerHandler* Install(QTextDocument& document, bool hidden);

  QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                  const QTextFormat& format) override;

 private:
  bool hidden_ = false;
};

}  // namespace orv
