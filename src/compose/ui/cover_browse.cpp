/*
 * Implements the cover template editor dialog and the template browser that drives it. The browser
 * lists the DESCRIPT column of the cover engine's table. New, Edit and Clone fill a fresh
 * TCoverEditor from the current record or from defaults and run it modally. On Accept they write
 * the description and the COVER rich text back with Append or Edit and then Post, refresh the grid
 * and reselect the record. Clone is New with cloneRequest_ set for one run. SyncCurrentRecord
 * moves the table to the grid's selection before any action reads the current record.
 */
#include "compose/ui/cover_browse.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "compose/cover_fields.h"
#include "compose/ui/fax_rendering.h"
#include "ui_base/modal.h"
#include "core/fax_tables.h"
#include "ui_base/default_font.h"
#include "ui_base/help.h"
#include "ui_base/window_helpers.h"

namespace orv {

namespace {

// Help context numbers passed to OpenHelpContext by the two dialogs.
constexpr int kHelpCoverBrowse = 1017;
constexpr int kHelpCoverEditor = 1018;
// Descriptions are cut to this many characters before they are stored.
constexpr int kDescriptionWidth = 35;

}  // namespace

// ---------------------------------------------------------------- editor

TCoverEditor::TCoverEditor(QWidget* parent) : QDialog(parent) {
  setObjectName("TCoverEditor");
  setWindowTitle("Cover Sheet Template Editor");
  resize(1000, 680);  // wide enough for the toolbar with its appended buttons
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* label = new QLabel("Description", this);
  CoverDescription = new QLineEdit(this);
  CoverDescription->setObjectName("CoverDescription");
  CoverDescription->setToolTip("Enter a description for this cover sheet template here");
  label->setBuddy(CoverDescription);
  top->addWidget(label);
  top->addWidget(CoverDescription, 1);
  layout->addLayout(top);

  WPToolBar1 = new TRichEditToolBar(this);
  WPToolBar1->setObjectName("WPToolBar1");
  WPCover = new TRichEdit(this);
  WPCover->setObjectName("WPCover");
  // PrepareEditor binds the toolbar to the editor before AddEditorButtons appends to that same
  // toolbar.
  PrepareEditor(*WPCover, *WPToolBar1);
  Buttons = AddEditorButtons(*WPToolBar1, *WPCover, this, "CoverDocPageBreakButton", "CoverParagraphSetupbutton",
                             "CoverDocWordWrapButton", "CoverDefFontbutton");
  layout->addWidget(WPToolBar1);
  layout->addWidget(WPCover, 1);

  auto* bottom = new QHBoxLayout;
  HelpButton = MakeButton(this, "HelpButton", "&Help", "Get Windows help for Cover Sheet Template Editor");
  InsertButton = MakeButton(this, "InsertButton", "&Insert",
                        "Insert a field from the recipient data, or the current date and time");
  Zoombutton = MakeButton(this, "Zoombutton", "100%", "Set the view percentage for the current editor");
  OKbutton = MakeButton(this, "OKbutton", "&Accept", "Ok - save changes to this template");
  OKbutton->setDefault(true);
  CancelButton = MakeButton(this, "CancelButton", "Cance&l", "Cancel - do not save changes to this template");
  bottom->addWidget(HelpButton);
  bottom->addWidget(InsertButton);
  bottom->addWidget(Zoombutton);
  bottom->addStretch();
  bottom->addWidget(OKbutton);
  bottom->addWidget(CancelButton);
  layout->addLayout(bottom);

  InsertMenu = new QMenu(this);
  InsertMenu->setObjectName("InsertMenu");
  // Each action carries its own caption, which InsertMenuItemClick maps to a field tag.
  for (const char* caption : {"Recipient", "Fax Number", "Subject", "Date", "Time"}) {
    QAction* item = InsertMenu->addAction(caption);
    const QString text = caption;
    connect(item, &QAction::triggered, this, [this, text] { InsertMenuItemClick(text); });
  }
  // The menu asks for the editor's current zoom each time it opens, so its check mark follows zoom
  // changes.
  ZoomMenu = MakeZoomMenu(
      this, [this](int zoom) { SetZoom(zoom); }, [this] { return WPCover->Zoom(); });

  connect(HelpButton, &QPushButton::clicked, this, [] { OpenHelpContext(kHelpCoverEditor); });
  connect(InsertButton, &QPushButton::clicked, this, [this] { ShowMenuBelow(InsertButton, InsertMenu); });
  connect(Zoombutton, &QPushButton::clicked, this, [this] { ShowMenuBelow(Zoombutton, ZoomMenu); });
  connect(OKbutton, &QPushButton::clicked, this, [this] { done(kModalOk); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(kModalCancel); });
  // Runs after resize, so a saved placement replaces the default size.
  RestoreWindowPlacement(this);
}

void TCoverEditor::InsertMenuItemClick(const QString& caption) {
  const int tag = CoverFieldTagOfCaption(caption.toStdString());
  WPCover->InsertField(tag, CoverFieldContent(tag));
  // Focus goes back to the editor after the menu, so typing continues at the inserted field.
  WPCover->setFocus();
}

void TCoverEditor::SetZoom(int zoom) {
  WPCover->SetZoom(zoom);
  Zoombutton->setText(ZoomCaption(zoom));
}

void TCoverEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs on the first show only. Callers load the description and rich text before ShowModal, so
  // the letter layout, the reformat and the caret at the start apply to the loaded content. Later
  // shows leave the caret where it was.
  if (shown_) return;
  shown_ = true;
  SetLetterLayout(*WPCover);
  WPCover->Reformat();
  WPCover->moveCursor(QTextCursor::Start);
}

void TCoverEditor::done(int result) {
  // done is reached from Accept, from Cancel and from QDialog's own reject, so the placement is
  // saved on every way of closing.
  SaveWindowPlacement(this);
  QDialog::done(result);
}

// ---------------------------------------------------------------- browser

TCoverBrowse::TCoverBrowse(TFaxLogTables& tables, QWidget* parent)
    : QDialog(parent), engine_(tables.CoverEngine) {
  setObjectName("TCoverBrowse");
  setWindowTitle("Cover Sheet Template Browser");
  resize(620, 380);
  // One grid column: the table field DESCRIPT, titled Description, width 60.
  Model = new TTableGridModel({{"DESCRIPT", "Description", 60}}, this);
  Model->SetTable(engine_.Data());
  auto* layout = new QHBoxLayout(this);
  CoverGrid = Model->MakeGrid(this);
  CoverGrid->setObjectName("CoverGrid");
  layout->addWidget(CoverGrid, 1);
  auto* column = new QVBoxLayout;
  NewButton = MakeButton(this, "NewButton", "&New", "Create a new fax cover template");
  ModifyButton = MakeButton(this, "ModifyButton", "&Edit", "Edit the currently selected fax cover template");
  CloneButton = MakeButton(this, "CloneButton", "&Clone", "Clone the currently selected fax cover template");
  DeleteButton = MakeButton(this, "DeleteButton", "&Delete", "Delete  the currently selected fax cover template");
  HelpButton = MakeButton(this, "HelpButton", "&Help", "Get Windows help for Cover Sheet Template Browser");
  CloseButton = MakeButton(this, "CloseButton", "C&lose", "Close the Cover Sheet Template Browser");
  Acceptbutton = MakeButton(this, "Acceptbutton", "&Accept", "Use this cover sheet template");
  CancelButton = MakeButton(this, "CancelButton", "Cance&l", "Cancel - do not use any of these templates");
  for (QPushButton* b : {NewButton, ModifyButton, CloneButton, DeleteButton, HelpButton}) column->addWidget(b);
  column->addStretch();
  for (QPushButton* b : {Acceptbutton, CancelButton, CloseButton}) column->addWidget(b);
  layout->addLayout(column);

  connect(NewButton, &QPushButton::clicked, this, [this] { NewButtonClick(); });
  connect(ModifyButton, &QPushButton::clicked, this, [this] { ModifyButtonClick(); });
  connect(CloneButton, &QPushButton::clicked, this, [this] { CloneButtonClick(); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
  connect(HelpButton, &QPushButton::clicked, this, [] { OpenHelpContext(kHelpCoverBrowse); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { done(kModalCancel); });
  // The table is moved to the selected row before the dialog closes, so the opener reads the
  // chosen template as the current record.
  connect(Acceptbutton, &QPushButton::clicked, this, [this] {
    SyncCurrentRecord();
    done(kModalOk);
  });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(kModalCancel); });
  // A double click accepts only in pick mode, where Accept is visible; in manage mode it does
  // nothing.
  connect(CoverGrid, &QTableView::doubleClicked, this, [this] {
    if (Acceptbutton->isVisible()) Acceptbutton->click();
  });
  // Starts in manage mode; an opener that wants a pick calls SetPickMode(true).
  SetPickMode(false);
  if (Model->rowCount() > 0) CoverGrid->setCurrentIndex(Model->index(0, 0));
}

void TCoverBrowse::SetPickMode(bool pick) {
  CloseButton->setVisible(!pick);
  Acceptbutton->setVisible(pick);
  CancelButton->setVisible(pick);
  (pick ? Acceptbutton : CloseButton)->setDefault(true);
}

bool TCoverBrowse::HasRecords() { return engine_.Active() && Model->rowCount() > 0; }

void TCoverBrowse::SyncCurrentRecord() {
  // A record number of 0 leaves the table where it is.
  if (const uint32_t record = Model->CurrentRecord(*CoverGrid)) engine_.Go(record);
}

void TCoverBrowse::SelectRecord(uint32_t record) { Model->SelectRecord(*CoverGrid, record); }

void TCoverBrowse::NewButtonClick() {
  if (!engine_.Active()) return;
  TCoverEditor editor(this);
  // Cloning copies the selected record's description, with kClonePrefix in front, and its COVER
  // rich text. Otherwise the editor starts with kNewTemplateDescription and the default font.
  if (cloneRequest_ && HasRecords()) {
    SyncCurrentRecord();
    editor.CoverDescription->setText(kClonePrefix + FieldText(*engine_.Data(), "DESCRIPT"));
    LoadRichText(*editor.WPCover, "COVER", engine_);
  } else {
    editor.CoverDescription->setText(kNewTemplateDescription);
    ApplyDefaultFont(*editor.WPCover);
  }
  const int result = ShowModal(editor);
  // The clone request affects only the template creation it started.
  cloneRequest_ = false;
  if (result != kModalOk) return;
  tables::Table& table = *engine_.Data();
  // Append, the two field writes and Post run in this order so the description and the rich text
  // land in the new record. RecNo is read after Post so the new row can be reselected once the
  // grid refreshes.
  table.Append();
  table.SetString("DESCRIPT", TableText(editor.CoverDescription->text().left(kDescriptionWidth)));
  SaveRichText(*editor.WPCover, "COVER", engine_);
  table.Post();
  const uint32_t record = table.RecNo();
  Model->Refresh();
  SelectRecord(record);
}

void TCoverBrowse::ModifyButtonClick() {
  if (!HasRecords()) {
    Beep();
    return;
  }
  SyncCurrentRecord();
  TCoverEditor editor(this);
  editor.CoverDescription->setText(FieldText(*engine_.Data(), "DESCRIPT"));
  LoadRichText(*editor.WPCover, "COVER", engine_);
  if (ShowModal(editor) != kModalOk) return;
  tables::Table& table = *engine_.Data();
  // The record number is kept before Edit and Post so the same row can be reselected after
  // Refresh.
  const uint32_t record = table.RecNo();
  table.Edit();
  table.SetString("DESCRIPT", TableText(editor.CoverDescription->text().left(kDescriptionWidth)));
  SaveRichText(*editor.WPCover, "COVER", engine_);
  table.Post();
  Model->Refresh();
  SelectRecord(record);
}

void TCoverBrowse::CloneButtonClick() {
  if (!HasRecords()) {
    Beep();
    return;
  }
  // The flag makes NewButtonClick take its clone branch; NewButtonClick clears it once the editor
  // closes.
  cloneRequest_ = true;
  NewButtonClick();
}

void TCoverBrowse::DeleteButtonClick() {
  if (!HasRecords()) {
    Beep();
    return;
  }
  SyncCurrentRecord();
  const QString question = "Delete the current cover template?:\r" + FieldText(*engine_.Data(), "DESCRIPT");
  // The record is deleted only on Yes, but the grid is refreshed and moved to its first row either
  // way.
  if (AskYesNoDefaultNo(question, "Delete")) engine_.Delete();
  Model->Refresh();
  if (Model->rowCount() > 0) CoverGrid->setCurrentIndex(Model->index(0, 0));
}

}  // namespace orv
