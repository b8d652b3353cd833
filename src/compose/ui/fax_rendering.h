// File: compose/ui/fax_rendering.h
//
// Turning a composed fax (the cover and document RTF memos of an outgoing log
// row) into one OFA file: each page of the cover and then of the document is
// painted into a 1664 x 2156 page bitmap at about 200 dpi, written as
// "_TMP.BMP", converted into a one-page fine-resolution OFA file (the
// converter places it 50 pixels from the left of the 1728-pixel line), and the
// page files are joined into the first one (ORV_n.OFA).
//
// The files attached to the fax (compose/fax_attachments.h) follow: each is
// converted at fine resolution by the converter and its document readers
// (PDF, PostScript, images, TIFF, text, RTF; the type from the content) and
// its pages appended after the document's.
//
// Also the moves of rich text between an editor and a memo field, through
// "Eraseme.rtf" in the program folder, and of the attachment list kept in
// the document memo.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "faximage/convert/fax_converter.h"
#include "richtext/page_renderer.h"
#include "richtext/rich_edit.h"
#include "tables/table_engine.h"

namespace orv {

inline constexpr int kPageBitmapWidth = kFaxPageBitmapWidth;
inline constexpr int kPageBitmapHeight = kFaxPageBitmapHeight;
inline constexpr int kPageTextOffset = kFaxPageTextOffset;

// Fills the editor from the memo field of the table's current record; the
// editor stays empty when the memo cannot be copied out.
void LoadRichText(TRichEdit& editor, const std::string& field, TTableEngine& engine);
// Stores the editor's text into the memo field of the current record (the
// caller has put the record into edit or append state and posts it).
bool SaveRichText(TRichEdit& editor, const std::string& field, TTableEngine& engine);
// The attachment list stored in the memo field of the current record (empty
// when the memo holds none or cannot be copied out).
QStringList LoadAttachments(const std::string& field, TTableEngine& engine);
// Stores the editor's text and the attachment list into the memo field of
// the current record; each attachment not yet kept is first copied into the
// program folder (one that cannot be read keeps its path, and fails to
// convert when the fax is made). False when the memo cannot be written.
bool SaveRichTextWithAttachments(TRichEdit& editor, const QStringList& attachments, const std::string& field,
                                 TTableEngine& engine);
// No text, or fewer than 256 characters of which the first 201 lines are
// blank.
bool IsRichTextEmpty(const TRichEdit& editor);
// The zoom that makes an inch of the document about 200 pixels.
int RenderZoom(double screenDpi);

// The page-rendering machinery the main window owns: two hidden editors and a
// fax converter.
class TFaxRendering {
 public:
  TFaxRendering();

  TRichEdit WPCover;
  TRichEdit WPDoc;
  TFxFaxConverter FxFaxConverter1;
  int PageCount = 0;  // pages of the last rendered fax

  // The window's hooks: the status line, the button bar and the hourglass,
  // letting pending messages run, and the standard message box.
  std::function<void(const QString&)> SetStatus;
  std::function<void(bool)> EnableButtonBar;
  std::function<void(const QString&)> ShowMessage;

  // Renders the current record of the outgoing log into one OFA file and
  // returns its name, or "" when the fax has neither cover, document nor
  // attachment. Raises the converter's or the joining's error; an
  // attachment that cannot be converted raises an error naming it, and no
  // file is left.
  QString CreateFaxFile(TTableEngine& faxEngine);

  // Appends one page file per page of the editor's text to `pages`.
  void RenderRichTextPages(TRichEdit& editor, QStringList& pages);
  // Appends the attached file's pages to `pages` as one file; raises
  // EFxException naming the attachment when it cannot be converted.
  void ConvertAttachment(const QString& stored, QStringList& pages);

 private:
  void Status(const QString& text);
};

}  // namespace orv
