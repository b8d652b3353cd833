// File: richtext/rich_edit.h
//
// TRichEdit: the rich-text editor control of the fax and template editors,
// also used off screen to render fax pages.
//
// - RTF in and out (rtf_reader.h, rtf_writer.h), with the page layout.
// - Zoom in percent: 100 % shows the document at the screen's logical
//   pixels per inch; the text is laid out at that dpi (fonts and lengths
//   scale, so the lines break as they will on paper at that size).
// - Word wrap off (the default) breaks lines at the page layout's text
//   width, as on the page; on, at the window's width.
// - Placeholder fields: a marker and content text with a tag 1..5, shown
//   red; merged with values the owner supplies (OnGetTextToInsert).
// - Spell-check support: a check position that walks the text word by
//   word, a marked word that can be replaced.
// - PaintPage: one page onto a 1-bit raster (page_renderer.h).
#pragma once

#include <QTextEdit>
#include <functional>
#include <memory>

#include "faximage/raster.h"
#include "richtext/rtf_reader.h"
#include "richtext/text_formats.h"

namespace orv {

class TPageRenderer;

// The attributes of a paragraph, lengths in twips. FirstIndent is where the
// first line starts, from the left margin like LeftIndent (so it equals
// LeftIndent when the first line is not indented; RTF's \fi is their
// difference). LineSpacing: 0 single, > 0 at least that, < 0 exactly its
// magnitude.
struct TParagraphAttributes {
  bool NewPage = false;
  int FirstIndent = 0;
  int LeftIndent = 0;
  int RightIndent = 0;
  int SpaceBefore = 0;
  int SpaceAfter = 0;
  int LineSpacing = 0;
  bool operator==(const TParagraphAttributes&) const = default;
};

// Character attributes. Size in points; an invalid Color is "automatic".
struct TCharAttributes {
  QString FontName;
  double Size = 10;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  QColor Color;
  bool operator==(const TCharAttributes&) const = default;
};

enum TParagraphAlignment { paLeft, paRight, paJustify, paCenter };

// A placeholder field as it stands in the text.
struct TFieldInfo {
  int Tag = 0;
  QString Content;
  int Position = 0;  // of the marker character
};

class TRichEdit : public QTextEdit {
  Q_OBJECT

 public:
  explicit TRichEdit(QWidget* parent = nullptr);
  ~TRichEdit() override;

  // Content
  void Clear();
  bool LoadRtf(const QByteArray& rtf, QString* error = nullptr);
  QByteArray SaveRtf() const;
  bool LoadFromFile(const QString& fileName, QString* error = nullptr);
  bool SaveToFile(const QString& fileName, QString* error = nullptr) const;
  bool IsEmpty() const;               // no text (field markers do not count)
  int TextLength() const;             // characters, paragraph ends count one each
  QString PlainText() const;          // paragraphs and line breaks as '\n'
  QStringList Lines() const;          // PlainText split at '\n'
  void Reformat();                    // lays the text out again
  void Repaint();

  // Layout and view
  const TPageLayout& PageLayout() const { return info_.Layout; }
  void SetPageLayout(const TPageLayout& layout);
  int Zoom() const { return zoom_; }
  // 10..500. Drops the undo history: the paragraphs' pixel lengths are
  // rederived for the new dpi.
  void SetZoom(int percent);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);

  // Attributes at the caret
  TParagraphAttributes ParagraphAttributes() const;
  void SetParagraphAttributes(const TParagraphAttributes& attributes);
  TParagraphAlignment ParagraphAlignment() const;
  void SetParagraphAlignment(TParagraphAlignment alignment);
  // The attributes typing uses (of the selection's start when text is
  // selected); setting them changes the selection too.
  TCharAttributes CharAttributes() const;
  void SetCharAttributes(const TCharAttributes& attributes);
  void SetFontName(const QString& name);
  void SetFontSize(double points);
  void SetBold(bool on);
  void SetItalic(bool on);
  void SetUnderline(bool on);
  void SetNormalStyle();  // bold, italic and underline off

  // Placeholder fields
  // Inserts a field at the caret (replacing a selection); false for a tag
  // outside 1..5.
  bool InsertField(int tag, const QString& content);
  // Asks OnGetTextToInsert for every field's value and puts it in place of
  // the field's content. The markers stay.
  void MergeFields();
  std::vector<TFieldInfo> Fields() const;
  bool HideFieldMarkers() const { return info_.HiddenFieldMarkers; }
  void SetHideFieldMarkers(bool hide);
  // Called by MergeFields for each field: the owner sets `value`.
  std::function<void(TRichEdit* sender, int tag, QString& value)> OnGetTextToInsert;

  // Spell checking
  void SpellCheckStart();                    // the check position to the start
  bool SpellCheckNextWord(QString& word);    // false when no word is left
  void SpellCheckMarkWord();                 // selects and shows the last word delivered
  void SpellCheckReplaceWord(const QString& replacement);
  void SpellCheckClear();                    // no mark, no check position
  void RequestSpellCheck();                  // the toolbar's button: raises OnStartSpellCheck
  std::function<void(TRichEdit* sender)> OnStartSpellCheck;

  // Paints one page onto the fax raster (1 = black; only black pixels are
  // set, so the caller clears it first), see TPageRenderer::PaintPage. The
  // text area's top left corner goes to (left, top); pages end at the page
  // layout's text height and before paragraphs with the new-page flag (the
  // right and bottom limits cut a page only where they are closer). Answers
  // the next page's first line, or 0 after the last page. At the zoom's dpi:
  // ScreenDpi() x Zoom() / 100, so a zoom of trunc(200 / ScreenDpi() x 100)
  // gives about 200 dpi. Lines are numbered in that rendering. The
  // rendering layout is kept until the text, layout or zoom change.
  int PaintPage(TRasterBitmap& raster, int startLine, int left, int top, int right, int bottom);
  int RenderDpi() const;

  TLengthScale Scale() const { return scale_; }

 signals:
  void AttributesChanged();  // caret moved or format changed: the toolbar updates

 private:
  void ApplyZoom();
  void ApplyWrap();
  void ApplyCharFormat(const QTextCharFormat& format);
  void LeaveFieldAtEnd();
  void InvalidateRendering();

  TRtfDocumentInfo info_;
  int zoom_ = 100;
  bool wordWrap_ = false;
  TLengthScale scale_;
  QImage zoomDevice_;  // stands for the zoomed screen in Qt's text layout
  TFieldMarkerHandler* markers_ = nullptr;
  std::unique_ptr<TPageRenderer> renderer_;
  int checkPosition_ = -1;
  int markStart_ = -1;
  int markEnd_ = -1;
};

}  // namespace orv
