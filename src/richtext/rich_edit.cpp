/*
 * A QTextEdit that lays its document out at a zoomed dpi by measuring against a 1x1 QImage, reads
 * and writes RTF together with the page layout kept in info_, and manages placeholder fields. A
 * field is one marker object character followed by content text tagged with kPropFieldTag. Caret
 * moves and format changes emit AttributesChanged, after LeaveFieldAtEnd has corrected the typing
 * format. Fax pages come from a TPageRenderer that is created on first use and dropped whenever
 * the text, layout, zoom or marker visibility changes. Spell checking walks the raw text with
 * checkPosition_ and remembers the last word delivered in markStart_..markEnd_.
 */
#include "richtext/rich_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cmath>

#include "richtext/page_renderer.h"
#include "richtext/rtf_writer.h"

namespace orv {

namespace {

// Bounds that SetZoom clamps to, so a request of 700 becomes 500.
constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 500;
// Converts the dpi to the dots-per-meter unit QImage stores.
constexpr double kInchesPerMeter = 39.3700787;

// Only content characters match: the marker itself is excluded even when its tag agrees.
bool IsFieldContent(const QTextCharFormat& f, int tag) {
  return f.objectType() != kFieldMarkerObject && f.intProperty(kPropFieldTag) == tag;
}

bool IsMarker(const QTextCharFormat& f) { return f.objectType() == kFieldMarkerObject; }

// The format of the character at `position` (not the one before it).
QTextCharFormat FormatAt(const QTextDocument& document, int position) {
  // QTextCursor needs a non-const document, but this cursor only reads. Selecting one character
  // forward makes charFormat() report the character at `position`, not the one before it.
  QTextCursor cursor(const_cast<QTextDocument*>(&document));
  cursor.setPosition(position);
  cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  return cursor.charFormat();
}

// Letters and digits make up words. An ASCII or typographic apostrophe joins two word parts, as in
// "don't".
bool IsWordCharacter(QChar c) { return c.isLetterOrNumber(); }
bool IsApostrophe(QChar c) { return c == QChar('\'') || c == QChar(0x2019); }

}  // namespace

// The base dpi is the screen's, so zoom 100 shows the text at screen size. ApplyZoom then sets up
// the paint device, the marker handler and the wrap.
TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent), zoomDevice_(1, 1, QImage::Format_Grayscale8) {
  scale_.BaseDpi = ScreenDpi();
  scale_.DeviceDpi = scale_.BaseDpi;
  setAcceptRichText(true);
  setTabChangesFocus(false);
  ApplyZoom();
  // LeaveFieldAtEnd runs before the signal, so listeners read the corrected typing format.
  connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
    LeaveFieldAtEnd();
    emit AttributesChanged();
  });
  connect(this, &QTextEdit::currentCharFormatChanged, this, [this] { emit AttributesChanged(); });
  // Any edit makes the renderer's laid-out copy stale.
  connect(document(), &QTextDocument::contentsChanged, this, [this] { InvalidateRendering(); });
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::InvalidateRendering() { renderer_.reset(); }

// ---------------------------------------------------------------- content

void TRichEdit::Clear() {
  document()->clear();
  // ApplyZoom then re-applies dpi, the marker handler and the wrap to the emptied document.
  info_.HiddenFieldMarkers = false;
  ApplyZoom();
  SpellCheckClear();
}

bool TRichEdit::LoadRtf(const QByteArray& rtf, QString* error) {
  SpellCheckClear();
  // The import is done with undo off, so it is not recorded as undoable steps. The caller's
  // setting is restored afterwards.
  const bool undo = document()->isUndoRedoEnabled();
  document()->setUndoRedoEnabled(false);
  const TRtfReadResult result = ReadRtf(rtf, *document(), info_, scale_);
  document()->setUndoRedoEnabled(undo);
  // Lays the read text out at the current zoom.
  ApplyZoom();
  moveCursor(QTextCursor::Start);
  // The error text is copied even on success, when it may be empty.
  if (error) *error = result.Error;
  return result.Ok;
}

QByteArray TRichEdit::SaveRtf() const { return WriteRtf(*document(), info_, scale_); }

bool TRichEdit::LoadFromFile(const QString& fileName, QString* error) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  return LoadRtf(file.readAll(), error);
}

bool TRichEdit::SaveToFile(const QString& fileName, QString* error) const {
  QFile file(fileName);
  // The RTF is built before the file is opened with Truncate. A short write or a failed flush is
  // reported as failure with QFile's error string.
  const QByteArray rtf = SaveRtf();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(rtf) != rtf.size() ||
      !file.flush()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

// Marker characters are removed, so IsEmpty, TextLength and Lines ignore fields' markers.
QString TRichEdit::PlainText() const { return document()->toPlainText().remove(kObjectChar); }
bool TRichEdit::IsEmpty() const { return PlainText().isEmpty(); }
int TRichEdit::TextLength() const { return static_cast<int>(PlainText().size()); }
QStringList TRichEdit::Lines() const { return PlainText().split('\n'); }

void TRichEdit::Reformat() {
  // Marks the whole document dirty, forcing a full relayout, for example after marker widths
  // change.
  document()->markContentsDirty(0, document()->characterCount());
  viewport()->update();
}

void TRichEdit::Repaint() { viewport()->update(); }

// ---------------------------------------------------------- layout, view

void TRichEdit::SetPageLayout(const TPageLayout& layout) {
  info_.Layout = layout;
  // The text width changes the fixed wrap width when word wrap is off.
  ApplyWrap();
  InvalidateRendering();
}

void TRichEdit::SetZoom(int percent) {
  zoom_ = std::clamp(percent, kMinZoom, kMaxZoom);
  ApplyZoom();
}

int TRichEdit::RenderDpi() const { return scale_.DeviceDpi; }

void TRichEdit::ApplyZoom() {
  const TLengthScale from = scale_;
  // For example, BaseDpi 96 at zoom 150 gives DeviceDpi 144 and round(144 x 39.37) = 5669 dots per
  // meter. The max keeps the dpi at least 1. `from` keeps the old scale so block lengths can be
  // converted.
  scale_.DeviceDpi = std::max(1, static_cast<int>(std::lround(scale_.BaseDpi * zoom_ / 100.0)));
  const int dotsPerMeter = static_cast<int>(std::lround(scale_.DeviceDpi * kInchesPerMeter));
  zoomDevice_ = QImage(1, 1, QImage::Format_Grayscale8);
  zoomDevice_.setDotsPerMeterX(dotsPerMeter);
  zoomDevice_.setDotsPerMeterY(dotsPerMeter);
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  layout->setPaintDevice(&zoomDevice_);
  // Installs the marker handler when there is none yet, or when the layout's handler for marker
  // objects is not this one.
  if (layout->handlerForObject(kFieldMarkerObject) != markers_ || !markers_)
    markers_ = TFieldMarkerHandler::Install(*document(), info_.HiddenFieldMarkers);
  markers_->SetHidden(info_.HiddenFieldMarkers);
  // Paragraph lengths are held in pixels, so they are converted from the old dpi to the new one.
  RescaleBlocks(*document(), from, scale_);
  ApplyWrap();
  Reformat();
  InvalidateRendering();
}

void TRichEdit::SetWordWrap(bool on) {
  wordWrap_ = on;
  ApplyWrap();
}

void TRichEdit::ApplyWrap() {
  if (wordWrap_) {
    setLineWrapMode(QTextEdit::WidgetWidth);
  } else {
    // Breaks lines at the page's text width in pixels. With 1440 twips per inch, a 9360-twip text
    // width at 96 dpi gives 624 pixels. Both document margins are added because the wrap width
    // includes them.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    const int width = static_cast<int>(
        std::lround(PageLayout().TextWidth() * double(scale_.DeviceDpi) / kTwipsPerInch));
    setLineWrapColumnOrWidth(width + 2 * static_cast<int>(document()->documentMargin()));
  }
}

// ---------------------------------------------------------- paragraphs

TParagraphAttributes TRichEdit::ParagraphAttributes() const {
  // Reads the paragraph holding the caret; only the block at the caret is read, even with a
  // selection.
  const QTextBlockFormat f = textCursor().blockFormat();
  const TBlockTwips t = BlockTwips(f, scale_);
  TParagraphAttributes a;
  a.NewPage = f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
  // The first-line offset is kept relative to the left indent. Left 720 and First -360 give
  // FirstIndent 360.
  a.FirstIndent = t.Left + t.First;
  a.LeftIndent = t.Left;
  a.RightIndent = t.Right;
  a.SpaceBefore = t.Before;
  a.SpaceAfter = t.After;
  // Proportional (multiple) spacing cannot be expressed in TParagraphAttributes and is reported as
  // 0.
  a.LineSpacing = t.LineMultiple ? 0 : t.Line;
  return a;
}

void TRichEdit::SetParagraphAttributes(const TParagraphAttributes& a) {
  QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  cursor.beginEditBlock();
  // Covers every paragraph the selection touches, including the one where it ends. The edit block
  // makes the whole change one undo step.
  for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
       block = block.next()) {
    QTextBlockFormat f = block.blockFormat();
    TBlockTwips t = BlockTwips(f, scale_);
    t.Left = a.LeftIndent;
    t.First = a.FirstIndent - a.LeftIndent;
    t.Right = a.RightIndent;
    t.Before = a.SpaceBefore;
    t.After = a.SpaceAfter;
    // An existing multiple spacing is kept when LineSpacing is 0; any non-zero value replaces it
    // with an exact or at-least spacing.
    if (a.LineSpacing != 0 || !t.LineMultiple) {
      t.Line = a.LineSpacing;
      t.LineMultiple = false;
    }
    SetBlockTwips(f, t, scale_);
    f.setPageBreakPolicy(a.NewPage ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
    QTextCursor(block).setBlockFormat(f);
  }
  cursor.endEditBlock();
}

TParagraphAlignment TRichEdit::ParagraphAlignment() const {
  const Qt::Alignment a = textCursor().blockFormat().alignment();
  // Tested in this order, so a mixed flag set resolves to centre first, then justify, then right.
  // Anything else counts as left.
  if (a & Qt::AlignHCenter) return paCenter;
  if (a & Qt::AlignJustify) return paJustify;
  if (a & Qt::AlignRight) return paRight;
  return paLeft;
}

void TRichEdit::SetParagraphAlignment(TParagraphAlignment alignment) {
  // Indexed by the enum's values, so the order must follow paLeft, paRight, paJustify, paCenter.
  static constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignJustify,
                                             Qt::AlignHCenter};
  setAlignment(kAlign[alignment]);
  // Emitted here so the toolbar sees the new alignment even though the caret did not move.
  emit AttributesChanged();
}

// ---------------------------------------------------------- characters

TCharAttributes TRichEdit::CharAttributes() const {
  const QTextCharFormat f = currentCharFormat();
  TCharAttributes a;
  a.FontName = FormatFamily(f, document()->defaultFont());
  a.Size = FormatPointSize(f, document()->defaultFont());
  // Any weight from DemiBold up counts as bold.
  a.Bold = f.fontWeight() >= QFont::DemiBold;
  a.Italic = f.fontItalic();
  a.Underline = f.fontUnderline();
  a.Color = TrueColor(f);
  return a;
}

namespace {

void SetTrueColor(QTextCharFormat& f, const QColor& color) {
  // Field text keeps its display colour; its true colour goes to kPropFieldColor. An invalid
  // colour clears the true colour, which then means automatic.
  if (f.hasProperty(kPropFieldTag)) {
    if (color.isValid()) f.setProperty(kPropFieldColor, color);
    else f.clearProperty(kPropFieldColor);
  } else if (color.isValid()) {
    f.setForeground(color);
  } else {
    f.clearForeground();
  }
}

}  // namespace

void TRichEdit::SetCharAttributes(const TCharAttributes& a) {
  QTextCharFormat change;
  SetFormatFamily(change, a.FontName);
  change.setFontPointSize(a.Size);
  change.setFontWeight(a.Bold ? QFont::Bold : QFont::Normal);
  change.setFontItalic(a.Italic);
  change.setFontUnderline(a.Underline);
  // An invalid a.Color still sets the property, so the selection's colour is cleared to automatic.
  change.setProperty(kPropFieldColor, a.Color);  // carried to ApplyCharFormat
  ApplyCharFormat(change);
}

void TRichEdit::SetFontName(const QString& name) {
  QTextCharFormat change;
  SetFormatFamily(change, name);
  ApplyCharFormat(change);
}

void TRichEdit::SetFontSize(double points) {
  // Sizes of zero or below are ignored.
  if (points <= 0) return;
  QTextCharFormat change;
  change.setFontPointSize(points);
  ApplyCharFormat(change);
}

void TRichEdit::SetBold(bool on) {
  QTextCharFormat change;
  change.setFontWeight(on ? QFont::Bold : QFont::Normal);
  ApplyCharFormat(change);
}

void TRichEdit::SetItalic(bool on) {
  QTextCharFormat change;
  change.setFontItalic(on);
  ApplyCharFormat(change);
}

void TRichEdit::SetUnderline(bool on) {
  QTextCharFormat change;
  change.setFontUnderline(on);
  ApplyCharFormat(change);
}

void TRichEdit::SetNormalStyle() {
  QTextCharFormat change;
  change.setFontWeight(QFont::Normal);
  change.setFontItalic(false);
  change.setFontUnderline(false);
  ApplyCharFormat(change);
}

// Merges `change` into the selection (fragment by fragment, so fields keep
// their properties) or into the typing format, and into an empty
// paragraph's mark. A kPropFieldColor in `change` is the new true colour.
void TRichEdit::ApplyCharFormat(const QTextCharFormat& change) {
  // The colour is taken out of the merge and applied per format by SetTrueColor, because fields
  // and plain text keep it in different properties.
  const bool setsColor = change.hasProperty(kPropFieldColor);
  const QColor color = change.colorProperty(kPropFieldColor);
  QTextCharFormat merge = change;
  merge.clearProperty(kPropFieldColor);
  auto apply = [&](QTextCharFormat f) {
    f.merge(merge);
    if (setsColor) SetTrueColor(f, color);
    return f;
  };

  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  // Each fragment is merged with its own format, so marker object types and field tags survive.
  // Fragments are clipped to the selection: with a selection 5..12 and a fragment 10..20, only
  // 10..12 changes.
  if (cursor.hasSelection()) {
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int from = std::max(start, fragment.position());
        const int to = std::min(end, fragment.position() + fragment.length());
        if (from >= to) continue;
        QTextCursor part(document());
        part.setPosition(from);
        part.setPosition(to, QTextCursor::KeepAnchor);
        part.setCharFormat(apply(fragment.charFormat()));
      }
      // A paragraph of length 1 holds only its separator. Its block char format is what typing
      // into it will use.
      if (block.length() == 1) QTextCursor(block).setBlockCharFormat(apply(block.charFormat()));
    }
  } else if (cursor.block().length() == 1) {
    cursor.setBlockCharFormat(apply(cursor.blockCharFormat()));
  }
  cursor.endEditBlock();
  QTextCharFormat typing = apply(currentCharFormat());
  // The caret can sit right after a marker. Typing with a marker format would produce marker
  // characters, so the field is stripped.
  if (IsMarker(typing)) typing = WithoutField(typing);
  setCurrentCharFormat(typing);
  emit AttributesChanged();
}

// ---------------------------------------------------------- fields

bool TRichEdit::InsertField(int tag, const QString& content) {
  if (tag < kMinFieldTag || tag > kMaxFieldTag) return false;
  QTextCursor cursor = textCursor();
  // Field properties are stripped from the base, so a field inserted inside another does not
  // inherit its tag.
  const QTextCharFormat base = WithoutField(currentCharFormat());
  cursor.beginEditBlock();
  cursor.insertText(QString(kObjectChar), FieldMarkerFormat(tag, base));
  // Object characters are removed from the content, so it cannot create extra markers.
  cursor.insertText(QString(content).remove(kObjectChar), FieldContentFormat(tag, base));
  cursor.endEditBlock();
  setTextCursor(cursor);
  setCurrentCharFormat(base);  // typing after the field is not part of it
  return true;
}

std::vector<TFieldInfo> TRichEdit::Fields() const {
  std::vector<TFieldInfo> fields;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    // `open` is set after a marker, and following content fragments with the marker's tag are
    // added to that field. It resets at each paragraph, so fields never span paragraphs.
    bool open = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat f = fragment.charFormat();
      if (IsMarker(f)) {
        // Adjacent markers with the same format share one fragment. Each marker character becomes
        // its own field, and any content after them goes to the last one.
        for (int i = 0; i < fragment.length(); ++i)
          fields.push_back({f.intProperty(kPropMarkerTag), QString(), fragment.position() + i});
        open = true;
      } else if (open && IsFieldContent(f, fields.back().Tag)) {
        fields.back().Content += fragment.text();
      } else {
        open = false;
      }
    }
  }
  return fields;
}

void TRichEdit::MergeFields() {
  const std::vector<TFieldInfo> fields = Fields();
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  // Back to front, so the positions of the fields still to do stay valid.
  for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
    QString value;
    // Without a handler, the value stays empty and the field's content is removed.
    if (OnGetTextToInsert) OnGetTextToInsert(this, field->Tag, value);
    const int start = field->Position + 1;
    // An empty field has no content format to copy, so one is built from the marker's format.
    // Otherwise the first content character's format is reused.
    const QTextCharFormat format =
        field->Content.isEmpty()
            ? FieldContentFormat(field->Tag, WithoutField(FormatAt(*document(), field->Position)))
            : FormatAt(*document(), start);
    cursor.setPosition(start);
    cursor.setPosition(start + static_cast<int>(field->Content.size()), QTextCursor::KeepAnchor);
    // Newlines become line separators, so the merged content stays in the marker's paragraph where
    // Fields will find it again. With a marker at 10 and content "Name", positions 11..15 are
    // replaced.
    cursor.insertText(value.remove(kObjectChar).replace('\n', QChar::LineSeparator), format);
  }
  cursor.endEditBlock();
}

void TRichEdit::SetHideFieldMarkers(bool hide) {
  info_.HiddenFieldMarkers = hide;
  // Marker visibility changes their width, so the text is laid out again and the rendering
  // dropped.
  if (markers_) markers_->SetHidden(hide);
  Reformat();
  InvalidateRendering();
}

// Typing goes into a field's content only between its marker and the end of
// its content; at the end the typing format drops the field.
void TRichEdit::LeaveFieldAtEnd() {
  QTextCursor cursor = textCursor();
  if (cursor.hasSelection()) return;
  // currentCharFormat is the format of the character before the caret.
  const QTextCharFormat before = currentCharFormat();
  int tag = 0;
  if (IsMarker(before)) tag = before.intProperty(kPropMarkerTag);
  else if (before.hasProperty(kPropFieldTag)) tag = before.intProperty(kPropFieldTag);
  if (tag == 0) return;
  const int position = cursor.position();
  // The next character counts as content only if it lies before the document's final separator, is
  // not a paragraph end, and has this field's tag.
  const bool nextIsContent = position < document()->characterCount() - 1 &&
                             document()->characterAt(position) != QChar::ParagraphSeparator &&
                             IsFieldContent(FormatAt(*document(), position), tag);
  if (IsMarker(before)) {
    // Right after a marker, typing fills the field: it takes the next content's format, or for an
    // empty field a content format built from the marker.
    setCurrentCharFormat(nextIsContent ? FormatAt(*document(), position)
                                       : FieldContentFormat(tag, WithoutField(before)));
  } else if (!nextIsContent) {
    // At the end of the content, for example the caret after "Name|", typing leaves the field.
    setCurrentCharFormat(WithoutField(before));
  }
}

// ---------------------------------------------------------- spell checking

void TRichEdit::SpellCheckStart() {
  SpellCheckClear();
  // SpellCheckClear sets the position to -1, so it is set to the start afterwards.
  checkPosition_ = 0;
}

bool TRichEdit::SpellCheckNextWord(QString& word) {
  word.clear();
  if (checkPosition_ < 0) checkPosition_ = 0;
  // Raw text keeps marker and paragraph-separator characters, so its indexes are document
  // positions, unlike PlainText's. It is reread on each call, so edits between calls are seen.
  const QString text = document()->toRawText();
  // Clamped in case the text shrank since the last call.
  int pos = std::min(checkPosition_, static_cast<int>(text.size()));
  while (pos < text.size()) {
    while (pos < text.size() && !IsWordCharacter(text[pos])) ++pos;
    if (pos >= text.size()) break;
    int end = pos;
    bool hasDigit = false;
    while (end < text.size()) {
      if (IsWordCharacter(text[end])) {
        hasDigit = hasDigit || text[end].isDigit();
        ++end;
      } else if (IsApostrophe(text[end]) && end + 1 < text.size() && IsWordCharacter(text[end + 1])) {
        ++end;
      } else {
        break;
      }
    }
    // Words containing a digit, such as "A4" or "2nd", are skipped.
    if (!hasDigit) {
      markStart_ = pos;
      markEnd_ = end;
      checkPosition_ = end;
      word = text.mid(pos, end - pos);
      return true;
    }
    pos = end;  // numbers and words with digits are not checked
  }
  // At the end, the position stays at the text's end, so further calls keep answering false.
  checkPosition_ = static_cast<int>(text.size());
  markStart_ = markEnd_ = -1;
  return false;
}

void TRichEdit::SpellCheckMarkWord() {
  if (markStart_ < 0) return;
  QTextCursor cursor(document());
  const int last = document()->characterCount() - 1;
  // Clamped because the text may have shrunk since the word was delivered.
  cursor.setPosition(std::min(markStart_, last));
  cursor.setPosition(std::min(markEnd_, last), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  ensureCursorVisible();
}

void TRichEdit::SpellCheckReplaceWord(const QString& replacement) {
  const int last = document()->characterCount() - 1;
  if (markStart_ < 0 || markEnd_ > last) return;
  // The replacement takes the format of the word's first character.
  const QTextCharFormat format = FormatAt(*document(), markStart_);
  QTextCursor cursor(document());
  cursor.setPosition(markStart_);
  cursor.setPosition(markEnd_, QTextCursor::KeepAnchor);
  cursor.insertText(QString(replacement).remove(kObjectChar), format);
  markEnd_ = markStart_ + static_cast<int>(replacement.size());
  // Checking continues after the replacement, so it is not checked again.
  checkPosition_ = markEnd_;
}

void TRichEdit::SpellCheckClear() {
  checkPosition_ = -1;
  markStart_ = markEnd_ = -1;
  QTextCursor cursor = textCursor();
  // Also removes the selection SpellCheckMarkWord left.
  if (cursor.hasSelection()) {
    cursor.clearSelection();
    setTextCursor(cursor);
  }
}

void TRichEdit::RequestSpellCheck() {
  if (OnStartSpellCheck) OnStartSpellCheck(this);
}

// ---------------------------------------------------------- pages

int TRichEdit::PaintPage(TRasterBitmap& raster, int startLine, int left, int top, int right, int bottom) {
  // Created with the current scale, layout and dpi, then reused for every page until
  // InvalidateRendering drops it.
  if (!renderer_) renderer_ = std::make_unique<TPageRenderer>(*document(), scale_, info_.Layout, RenderDpi());
  return renderer_->PaintPage(raster, startLine, left, top, right, bottom);
}

}  // namespace orv
