/*
 * Builds the modal dialog for composing one outgoing fax. It has three pages in a stacked widget:
 * the recipient fields, the cover sheet editor, and the document editor with its attachment list.
 * An exclusive group of bottom buttons switches between the pages. The caller fills the public
 * editors and fields and sets the list through SetAttachments, then shows the dialog and reads
 * everything back after an Accept result. The dialog itself reads only the cover template and
 * phone book tables reached through `tables`. The zoom button and its menu act on whichever
 * sheet's page button is checked, and merged cover fields get their text from FieldValue.
 */
#include "compose/ui/fax_editor.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QListWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "compose/cover_fields.h"
#include "compose/fax_attachments.h"
#include "faximage/documents_ui/document_readers.h"
#include "compose/ui/cover_browse.h"
#include "compose/ui/fax_rendering.h"
#include "ui_base/modal.h"
#include "compose/ui/phone_book.h"
#include "core/fax_tables.h"
#include "ui_base/help.h"
#include "ui_base/window_helpers.h"

namespace orv {

namespace {

constexpr int kHelpFaxEditor = 1015;
// Stack indices of the three pages; they hold only because the constructor adds the pages in this
// order: recipient, cover, document.
constexpr int kRecipientPage = 0;
constexpr int kCoverPage = 1;
constexpr int kDocumentPage = 2;

// Makes a TEnterEdit with its object name, length limit and tooltip; the parent owns it through
// Qt's parent-child ownership.
TEnterEdit* Edit(QWidget* parent, const char* name, int maxLength, const char* hint) {
  auto* e = new TEnterEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(maxLength);
  e->setToolTip(hint);
  return e;
}

}  // namespace

void TEnterEdit::keyPressEvent(QKeyEvent* event) {
  // Both the main Return key and the keypad Enter move the focus. Accepting the event keeps it
  // from reaching the dialog, so it never triggers the default Accept button while the fields are
  // being filled.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// tables_ may be null; LoadCoverButtonClick and AddressButtonClick then return at once.
TFaxEditor::TFaxEditor(TFaxLogTables* tables, QWidget* parent) : QDialog(parent), tables_(tables) {
  setObjectName("TFaxEditor");
  setWindowTitle("Fax Editor");
  resize(1000, 680);  // wide enough for the toolbar with its appended buttons
  auto* layout = new QVBoxLayout(this);
  Notebook = new QStackedWidget(this);
  Notebook->setObjectName("Notebook");
  layout->addWidget(Notebook, 1);

  // "Recipient"
  auto* recipientPage = new QWidget(Notebook);
  recipientPage->setObjectName("Recipient page");
  auto* grid = new QGridLayout(recipientPage);
  Recipient = Edit(recipientPage, "Recipient", 35, "Enter recipient name here");
  FaxNumber = Edit(recipientPage, "FaxNumber", 25, "Enter recipient fax number here");
  Subject = Edit(recipientPage, "Subject", 50, "Enter subject (topic) of fax here");
  AddressButton = MakeButton(recipientPage, "AddressButton", "&Phonebook", "Click here to access the Phone Book");
  // The labels and edits fill grid rows 0 to 2 in this order. Each label is the buddy of its edit,
  // so its mnemonic focuses that edit; the phone book button sits beside the first row.
  const std::pair<const char*, TEnterEdit*> rows[] = {
      {"Recipient", Recipient}, {"Fax Number", FaxNumber}, {"Subject", Subject}};
  int row = 0;
  for (const auto& entry : rows) {
    auto* label = new QLabel(entry.first, recipientPage);
    label->setBuddy(entry.second);
    grid->addWidget(label, row, 0);
    grid->addWidget(entry.second, row, 1);
    ++row;
  }
  grid->addWidget(AddressButton, 0, 2);
  grid->setColumnStretch(1, 1);
  // Stretching the row after the last field (row 3 here) keeps the fields at the top of the page.
  grid->setRowStretch(row, 1);
  Notebook->addWidget(recipientPage);

  // "Cover Sheet" and "Fax Document"
  const auto sheet = [this](const char* pageName, const char* editName, const char* toolName, TRichEdit*& edit,
                            TRichEditToolBar*& tool) {
    auto* page = new QWidget(Notebook);
    page->setObjectName(pageName);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    tool = new TRichEditToolBar(page);
    tool->setObjectName(toolName);
    edit = new TRichEdit(page);
    edit->setObjectName(editName);
    PrepareEditor(*edit, *tool);
    pageLayout->addWidget(tool);
    pageLayout->addWidget(edit, 1);
    Notebook->addWidget(page);
  };
  // The cover page must be added second and the document page third to land at kCoverPage and
  // kDocumentPage.
  sheet("Cover Sheet page", "WPCover", "WPToolCover", WPCover, WPToolCover);
  sheet("Fax Document page", "WPDoc", "WPToolDoc", WPDoc, WPToolDoc);
  DocButtons = AddEditorButtons(*WPToolDoc, *WPDoc, this, "DocPageBreakButton", "ParagraphSetupButton",
                                "DocWordWrapButton", "DocDefFontbutton");
  CoverButtons = AddEditorButtons(*WPToolCover, *WPCover, this, "CoverDocPageBreakButton",
                                  "CoverParagraphSetupbutton", "CoverDocWordWrapButton", "CoverDefFontbutton");
  // Only the cover toolbar gets the template button.
  LoadCoverButton = MakeButton(WPToolCover, "LoadCoverButton", "Load Template", "Load Cover Sheet from Template");
  WPToolCover->AddButton(LoadCoverButton);
  // The attached files, under the document.
  {
    // The sheet lambda gave this page a QVBoxLayout, which the static_cast below relies on; the
    // attachment row is appended under the editor.
    QWidget* docPage = Notebook->widget(kDocumentPage);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel("Attached files:", docPage);
    AttachmentList = new QListWidget(docPage);
    AttachmentList->setObjectName("AttachmentList");
    AttachmentList->setToolTip("Files sent after the document pages");
    // Limits the list to about four text lines plus 8 pixels, so the editor above keeps most of
    // the height.
    AttachmentList->setMaximumHeight(4 * AttachmentList->fontMetrics().height() + 8);
    label->setBuddy(AttachmentList);
    AttachButton = MakeButton(docPage, "AttachButton", "Attach &file...",
                              "Attach a PDF, PostScript, image, TIFF, text or RTF file to send after the document");
    RemoveAttachmentButton = MakeButton(docPage, "RemoveAttachmentButton", "Re&move", "Remove the selected attachment");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(AttachButton);
    buttons->addWidget(RemoveAttachmentButton);
    buttons->addStretch();
    row->addWidget(label, 0, Qt::AlignTop);
    row->addWidget(AttachmentList, 1);
    row->addLayout(buttons);
    static_cast<QVBoxLayout*>(docPage->layout())->addLayout(row);
    connect(AttachButton, &QPushButton::clicked, this, [this] { AttachButtonClick(); });
    connect(RemoveAttachmentButton, &QPushButton::clicked, this, [this] { RemoveAttachmentClick(); });
    // Remove is enabled only while a row is current; the row is -1 once the list is cleared.
    connect(AttachmentList, &QListWidget::currentRowChanged, this,
            [this](int row) { RemoveAttachmentButton->setEnabled(row >= 0); });
    // Runs with the still empty list, so the Remove button starts disabled.
    ShowAttachments();
  }
  // When the cover editor merges its placeholder fields, it asks here for each tag's text. The
  // value is taken at merge time from the recipient fields and the clock.
  WPCover->OnGetTextToInsert = [this](TRichEdit*, int tag, QString& value) { value = FieldValue(tag); };

  // Bottom panel
  auto* bottom = new QHBoxLayout;
  Helpbutton = MakeButton(this, "Helpbutton", "&Help", "Get Windows help for the Fax Editor");
  RecipientButton = MakeButton(this, "RecipientButton", "&Recipient Info", "Edit the recipient information");
  CoverButton = MakeButton(this, "CoverButton", "&Cover Sheet", "Edit the optional fax cover sheet");
  DocumentButton = MakeButton(this, "DocumentButton", "&Fax Document", "Edit the fax document");
  // The exclusive group keeps one page button checked at a time.
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (QPushButton* b : {RecipientButton, CoverButton, DocumentButton}) {
    b->setCheckable(true);
    group->addButton(b);
  }
  RecipientButton->setChecked(true);
  Zoombutton = MakeButton(this, "Zoombutton", "100%", "Set the view percentage for the current editor");
  // The zoom button shows only on the two editor pages; the recipient page is active first, so the
  // button starts hidden.
  Zoombutton->hide();
  OKButton = MakeButton(this, "OKButton", "&Accept", "Ok - save changes to this fax");
  OKButton->setDefault(true);
  CancelButton = MakeButton(this, "CancelButton", "Cance&l", "Cancel - do not save changes to this fax");
  for (QPushButton* b : {Helpbutton, RecipientButton, CoverButton, DocumentButton, Zoombutton}) bottom->addWidget(b);
  bottom->addStretch();
  bottom->addWidget(OKButton);
  bottom->addWidget(CancelButton);
  layout->addLayout(bottom);
  // The second callback lets the menu mark the zoom of the editor it currently targets.
  ZoomMenu = MakeZoomMenu(
      this, [this](int zoom) { SetZoom(zoom); }, [this] { return ZoomMenuTargetZoom(); });

  connect(Helpbutton, &QPushButton::clicked, this, [] { OpenHelpContext(kHelpFaxEditor); });
  connect(RecipientButton, &QPushButton::clicked, this, [this] { RecipientButtonClick(); });
  connect(CoverButton, &QPushButton::clicked, this, [this] { CoverButtonClick(); });
  connect(DocumentButton, &QPushButton::clicked, this, [this] { DocumentButtonClick(); });
  connect(Zoombutton, &QPushButton::clicked, this, [this] { ShowMenuBelow(Zoombutton, ZoomMenu); });
  connect(LoadCoverButton, &QPushButton::clicked, this, [this] { LoadCoverButtonClick(); });
  connect(AddressButton, &QPushButton::clicked, this, [this] { AddressButtonClick(); });
  // Both result buttons go through done, so the window placement is saved whichever one closes the
  // dialog.
  connect(OKButton, &QPushButton::clicked, this, [this] { done(kModalOk); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(kModalCancel); });
  RestoreWindowPlacement(this);
}

void TFaxEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent fires again each time the dialog is shown; shown_ limits the layout setup and the
  // jump to the recipient page to the first show.
  if (shown_) return;
  shown_ = true;
  FormShow();
  FormActivate();
}

void TFaxEditor::FormShow() {
  SetLetterLayout(*WPCover);
  SetLetterLayout(*WPDoc);
}

// Runs once, when the window first shows: a return from the template browser
// or the phone book leaves the page the user was on.
void TFaxEditor::FormActivate() {
  RecipientButton->setChecked(true);
  RecipientButtonClick();
  // Lays out the text the caller loaded before showing and puts each cursor at its start.
  for (TRichEdit* editor : {WPCover, WPDoc}) {
    editor->Reformat();
    editor->moveCursor(QTextCursor::Start);
  }
}

void TFaxEditor::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // WPDoc is null only until the constructor creates it; the check makes an earlier resize
  // harmless.
  if (WPDoc) WPDoc->Repaint();
}

void TFaxEditor::done(int result) {
  // The placement is saved before QDialog::done hides the window.
  SaveWindowPlacement(this);
  QDialog::done(result);
}

void TFaxEditor::RecipientButtonClick() {
  // Setting the check here too keeps the button group in step when this is called from code, as
  // FormActivate does.
  RecipientButton->setChecked(true);
  Notebook->setCurrentIndex(kRecipientPage);
  Zoombutton->hide();
}

void TFaxEditor::CoverButtonClick() {
  CoverButton->setChecked(true);
  Notebook->setCurrentIndex(kCoverPage);
  // The caption shows the zoom of the editor just made visible; SetZoom keeps it current
  // afterwards.
  Zoombutton->setText(ZoomCaption(WPCover->Zoom()));
  Zoombutton->show();
}

void TFaxEditor::DocumentButtonClick() {
  DocumentButton->setChecked(true);
  Notebook->setCurrentIndex(kDocumentPage);
  Zoombutton->setText(ZoomCaption(WPDoc->Zoom()));
  Zoombutton->show();
}

// The zoom menu acts on the document editor when its page button is down,
// else on the cover editor.
TRichEdit& TFaxEditor::ZoomTarget() const { return DocumentButton->isChecked() ? *WPDoc : *WPCover; }

int TFaxEditor::ZoomMenuTargetZoom() const { return ZoomTarget().Zoom(); }

void TFaxEditor::SetZoom(int zoom) {
  ZoomTarget().SetZoom(zoom);
  Zoombutton->setText(ZoomCaption(zoom));
}

QString TFaxEditor::FieldValue(int tag) const {
  QString value;
  // Now is a replaceable clock, read once so that the date and the time come from the same moment.
  const QDateTime now = Now();
  switch (tag) {
    case kFieldRecipient: value = Recipient->text(); break;
    case kFieldFaxNumber: value = FaxNumber->text(); break;
    case kFieldSubject: value = Subject->text(); break;
    // Both use the current locale: the short date format and the long time format.
    case kFieldDate: value = QLocale().toString(now.date(), QLocale::ShortFormat); break;
    case kFieldTime: value = QLocale().toString(now.time(), QLocale::LongFormat); break;
    // An unknown tag yields an empty string.
    default: break;
  }
  // Every value, the recipient fields included, is cut to kMergedValueMax characters.
  return value.left(kMergedValueMax);
}

void TFaxEditor::LoadCoverButtonClick() {
  // Nothing happens without tables or when the cover table cannot be opened.
  if (!tables_ || !tables_->OpenCoverDBF()) return;
  {
    // The browser lives in its own scope, so it is destroyed before the cover table is closed.
    TCoverBrowse browser(*tables_, this);
    browser.SetPickMode(true);
    CenterWindow(&browser);
    // A template loads only when the user accepts and the table has rows. It is read from the
    // COVER memo of the cover table's current record. Its fields are then merged once and their
    // markers hidden, so later recipient edits do not change it.
    if (ShowModal(browser) == kModalOk && browser.Model->rowCount() > 0) {
      WPCover->Clear();
      LoadRichText(*WPCover, "COVER", tables_->CoverEngine);
      WPCover->Reformat();
      WPCover->MergeFields();
      WPCover->SetHideFieldMarkers(true);
    }
  }
  // The table is closed whether or not a template was picked.
  tables_->CoverEngine.Close();
}

void TFaxEditor::SetAttachments(const QStringList& attachments) {
  attachments_ = attachments;
  ShowAttachments();
}

void TFaxEditor::ShowAttachments() {
  // The list is rebuilt from attachments_, so list row i is always entry i; RemoveAttachmentClick
  // relies on this.
  AttachmentList->clear();
  for (const QString& a : attachments_) {
    // Each row shows the display name, with the path the stored entry resolves to as its tooltip.
    auto* item = new QListWidgetItem(QString::fromStdString(AttachmentDisplayName(a.toStdString())), AttachmentList);
    item->setToolTip(QString::fromStdString(AttachmentPath(a.toStdString())));
  }
  // After clear() no row is current, so this disables Remove until a row is selected.
  RemoveAttachmentButton->setEnabled(AttachmentList->currentRow() >= 0);
}

void TFaxEditor::AttachButtonClick() {
  QFileDialog dialog(this, "Attach file", {},
                     "Documents (*.pdf *.ps *.eps *.png *.jpg *.jpeg *.gif *.webp *.bmp *.tif *.tiff *.pcx *.dcx "
                     "*.txt *.rtf);;All files (*)");
  dialog.setObjectName("AttachDialog");
  // ExistingFiles allows several files at once, all of which must exist.
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (ShowModal(dialog) != kModalOk) return;
  QStringList refused;
  for (const QString& file : dialog.selectedFiles()) {
    // A file whose type comes back as idNone is refused under its bare file name. The accepted
    // files are still appended in the order picked.
    if (DocumentTypeWithImages(file.toStdString()) == idNone)
      refused << QFileInfo(file).fileName();
    else
      attachments_ << file;
  }
  ShowAttachments();
  // The refused names go into one message, each on its own line (separated by \r), after the list
  // is updated.
  if (!refused.isEmpty())
    ShowInformation("These files cannot be faxed (not a PDF, PostScript, image, TIFF, text or RTF file):\r" +
                    refused.join("\r"));
}

void TFaxEditor::RemoveAttachmentClick() {
  const int row = AttachmentList->currentRow();
  // Covers the case of no current row (-1) and a list out of step with attachments_.
  if (row < 0 || row >= attachments_.size()) return;
  attachments_.removeAt(row);
  ShowAttachments();
  // Keeps a selection near the removed row. Removing row 2 of three leaves two entries and selects
  // min(2, 1) = 1, the new last row.
  if (!attachments_.isEmpty()) AttachmentList->setCurrentRow(std::min(row, static_cast<int>(attachments_.size()) - 1));
}

void TFaxEditor::AddressButtonClick() {
  if (!tables_) return;
  TPhoneBook book(this);
  // The phone book's engine is opened through the log tables before the window shows; if that
  // fails, the window is not shown.
  if (!tables_->OpenPhoneDBF(book.PhoneEngine)) return;
  book.TableOpened();
  CenterWindow(&book);
  book.SetPickMode(true);
  // Only an accepted pick overwrites the recipient name and fax number; the subject is left as it
  // was.
  if (ShowModal(book) == kModalOk) {
    Recipient->setText(book.PickedName);
    FaxNumber->setText(book.PickedNumber);
  }
}

}  // namespace orv
