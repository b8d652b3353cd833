// File: compose/ui/fax_editor.h
//
// TFaxEditor, "Fax Editor": the modal window in which one outgoing fax is
// composed. Three pages switched by grouped buttons: the recipient (name,
// number, subject), the optional cover sheet and the fax document, each
// sheet a rich-text editor with its toolbar. A cover template can be loaded
// into the cover sheet (its placeholder fields are filled once, at loading),
// and the recipient picked from the phone book. The caller fills and reads
// the editors and fields and writes the outgoing log; the editor reads only
// the cover template and phone book tables.
//
// Under the document, the list of attached files with "Attach file..." and
// Remove: PDF, PostScript, images, TIFF, text and RTF files sent after the
// document pages (the caller stores the list with the document).
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QLineEdit>
#include <functional>

#include "compose/ui/editor_aids.h"
#include "richtext/rich_edit.h"
#include "richtext/rich_edit_toolbar.h"

class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace orv {

class TFaxLogTables;

// A single-line edit in which Enter moves the focus to the next control of
// the window and goes no further (it does not press the default button).
class TEnterEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TFaxEditor : public QDialog {
  Q_OBJECT
 public:
  // `tables` gives the cover template and phone book tables (nullptr: the
  // template and phone book buttons do nothing).
  explicit TFaxEditor(TFaxLogTables* tables, QWidget* parent = nullptr);

  QStackedWidget* Notebook = nullptr;
  TEnterEdit* Recipient = nullptr;
  TEnterEdit* FaxNumber = nullptr;
  TEnterEdit* Subject = nullptr;
  QPushButton* AddressButton = nullptr;
  TRichEdit* WPCover = nullptr;
  TRichEditToolBar* WPToolCover = nullptr;
  TRichEdit* WPDoc = nullptr;
  TRichEditToolBar* WPToolDoc = nullptr;
  QPushButton* Helpbutton = nullptr;
  QPushButton* RecipientButton = nullptr;
  QPushButton* CoverButton = nullptr;
  QPushButton* DocumentButton = nullptr;
  QPushButton* Zoombutton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QMenu* ZoomMenu = nullptr;
  TEditorButtons DocButtons;    // DocPageBreakButton, ParagraphSetupButton, DocWordWrapButton, DocDefFontbutton
  TEditorButtons CoverButtons;  // CoverDocPageBreakButton, CoverParagraphSetupbutton, ...
  QPushButton* LoadCoverButton = nullptr;
  QListWidget* AttachmentList = nullptr;
  QPushButton* AttachButton = nullptr;
  QPushButton* RemoveAttachmentButton = nullptr;

  // The attached files: stored names (kept copies) or paths, in order.
  QStringList Attachments() const { return attachments_; }
  void SetAttachments(const QStringList& attachments);
  // Asks for files (several at once) and appends those the converter can
  // read; a file of another type is refused with a message.
  void AttachButtonClick();
  // Removes the selected attachment.
  void RemoveAttachmentClick();

  // The clock of the [DATE] and [TIME] fields (tests set a fixed one).
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

  void RecipientButtonClick();
  void CoverButtonClick();
  void DocumentButtonClick();
  void SetZoom(int zoom);
  int ZoomMenuTargetZoom() const;  // the zoom ZoomMenuPopup checks
  void LoadCoverButtonClick();
  void AddressButtonClick();
  // The value of a placeholder field, cut to 100 characters.
  QString FieldValue(int tag) const;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormShow();
  void FormActivate();
  TRichEdit& ZoomTarget() const;

  void ShowAttachments();

  TFaxLogTables* tables_;
  bool shown_ = false;
  QStringList attachments_;
};

}  // namespace orv
