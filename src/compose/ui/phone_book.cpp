/*
 * Provides three dialogs around one phone-book table. TPhoneBook shows the rows of PhoneEngine's
 * table through Model in PhoneGrid. Each action first moves the engine's record cursor to the
 * grid's selected row (SyncCurrentRecord), then reads or writes fields with Append/Edit, SetString
 * and Post, then refreshes the model and reselects a row. TPhoneBookEditor collects the name and
 * number for New and Edit. TPhoneImportPreview shows what an import would add before anything is
 * written. TableOpened is what binds the model to the engine's table. SetButtonState keeps Edit,
 * Delete, Export and Accept enabled only while there are rows.
 */
#include "compose/ui/phone_book.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

#include "ui_base/modal.h"
#include "core/fax_tables.h"
#include "ui_base/help.h"
#include "ui_base/window_helpers.h"

namespace orv {

namespace {

// Help context identifiers passed to OpenHelpContext by the two Help buttons.
constexpr int kHelpPhoneBook = 1019;
constexpr int kHelpPhoneBookEditor = 1020;

// Decodes the stored UTF-8 bytes using the string's explicit length rather than stopping at a
// terminator.
QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// ---------------------------------------------------------------- entry editor

TPhoneBookEditor::TPhoneBookEditor(QWidget* parent) : QDialog(parent) {
  setObjectName("TPhoneBookEditor");
  setWindowTitle("Phone Book Editor");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  Name = new QLineEdit(this);
  Name->setObjectName("Name");
  // Limits typed characters to the table's field widths; the number field uses kPhoneNumberWidth
  // the same way.
  Name->setMaxLength(static_cast<int>(kPhoneNameWidth));
  Name->setToolTip("Type the recipient's name here");
  // Makes the name field wide enough for about 40 average-width characters.
  Name->setMinimumWidth(Name->fontMetrics().averageCharWidth() * 40);
  Number = new QLineEdit(this);
  Number->setObjectName("Number");
  Number->setMaxLength(static_cast<int>(kPhoneNumberWidth));
  Number->setToolTip("Type the fax number here");
  form->addRow("Name", Name);
  form->addRow("Fax Number", Number);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  Helpbutton = MakeButton(this, "Helpbutton", "&Help", "Get Windows help for Phone Book Editor");
  OKButton = MakeButton(this, "OKButton", "&Accept", "Accept changes made and exit");
  OKButton->setDefault(true);
  Cancelbutton = MakeButton(this, "Cancelbutton", "Cance&l", "Cancel changes made and exit");
  buttons->addWidget(Helpbutton);
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(Cancelbutton);
  layout->addLayout(buttons);
  connect(Helpbutton, &QPushButton::clicked, this, [] { OpenHelpContext(kHelpPhoneBookEditor); });
  // Accept only closes with kModalOk; the caller reads Name and Number afterwards.
  connect(OKButton, &QPushButton::clicked, this, [this] { done(kModalOk); });
  connect(Cancelbutton, &QPushButton::clicked, this, [this] { done(kModalCancel); });
}

// ---------------------------------------------------------------- import preview

TPhoneImportPreview::TPhoneImportPreview(const QString& fileName, const TImportPlan& plan,
                                         const std::vector<TContactProblem>& problems, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TPhoneImportPreview");
  setWindowTitle("Import Phone Book Entries");
  resize(560, 460);
  auto* layout = new QVBoxLayout(this);
  Summary = new QLabel(this);
  Summary->setObjectName("Summary");
  Summary->setWordWrap(true);
  // Counts are filled in this order: file name without its path, entries to add, skipped
  // duplicates, problems.
  Summary->setText(QString("%1: %2 new entries will be added; %3 duplicates (same name and number) are "
                           "skipped; %4 problems.")
                       .arg(QFileInfo(fileName).fileName())
                       .arg(plan.ToAdd.size())
                       .arg(plan.Duplicates)
                       .arg(problems.size()));
  layout->addWidget(Summary);
  layout->addWidget(new QLabel("Entries to add:", this));
  Entries = new QListWidget(this);
  Entries->setObjectName("Entries");
  for (const TContact& c : plan.ToAdd) Entries->addItem(Utf8(c.Name) + "\t" + Utf8(c.Number));
  layout->addWidget(Entries, 2);
  layout->addWidget(new QLabel("Problems in the file (not imported):", this));
  Problems = new QListWidget(this);
  Problems->setObjectName("Problems");
  for (const TContactProblem& p : problems) Problems->addItem(QString("line %1: %2").arg(p.Line).arg(Utf8(p.Text)));
  layout->addWidget(Problems, 1);
  auto* buttons = new QHBoxLayout;
  OKButton = MakeButton(this, "OKButton", "&Import", "Add the new entries to the phone book");
  OKButton->setDefault(true);
  // A file with nothing new, such as one of only duplicates, leaves Import disabled, so the
  // preview can only be cancelled.
  OKButton->setEnabled(!plan.ToAdd.empty());
  Cancelbutton = MakeButton(this, "Cancelbutton", "Cance&l", "Cancel - add nothing");
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(Cancelbutton);
  layout->addLayout(buttons);
  connect(OKButton, &QPushButton::clicked, this, [this] { done(kModalOk); });
  connect(Cancelbutton, &QPushButton::clicked, this, [this] { done(kModalCancel); });
}

// ---------------------------------------------------------------- browser

TPhoneBook::TPhoneBook(QWidget* parent) : QDialog(parent) {
  setObjectName("TPhoneBook");
  setWindowTitle("Phone Book Browser");
  resize(640, 400);
  // Each column is given as a table field, a heading and a width.
  Model = new TTableGridModel({{"NAME", "Name", 50}, {"PHONE", "Fax #", 25}}, this);
  auto* layout = new QHBoxLayout(this);
  PhoneGrid = Model->MakeGrid(this);
  PhoneGrid->setObjectName("PhoneGrid");
  layout->addWidget(PhoneGrid, 1);
  auto* column = new QVBoxLayout;
  Addbutton = MakeButton(this, "Addbutton", "&New", "Create a new phone book entry");
  Modifybutton = MakeButton(this, "Modifybutton", "&Edit", "Edit the currently selected phone book entry");
  Deletebutton = MakeButton(this, "Deletebutton", "&Delete", "Delete the currently selected phone book entry");
  Importbutton = MakeButton(this, "Importbutton", "I&mport...", "Add entries from a vCard (.vcf) or CSV file");
  Exportbutton = MakeButton(this, "Exportbutton", "E&xport...", "Write the phone book to a vCard (.vcf) or CSV file");
  Helpbutton = MakeButton(this, "Helpbutton", "&Help", "Get Windows help for Phonebook Browser");
  Closebutton = MakeButton(this, "Closebutton", "C&lose", "Close the Phone Book Browser");
  OKButton = MakeButton(this, "OKButton", "&Accept", "Use this phone book entry");
  Cancelbutton = MakeButton(this, "Cancelbutton", "Cance&l", "Cancel - do not use any of these phone book entries");
  for (QPushButton* b : {Addbutton, Modifybutton, Deletebutton, Importbutton, Exportbutton, Helpbutton})
    column->addWidget(b);
  column->addStretch();
  for (QPushButton* b : {OKButton, Cancelbutton, Closebutton}) column->addWidget(b);
  layout->addLayout(column);

  connect(Addbutton, &QPushButton::clicked, this, [this] { AddbuttonClick(); });
  connect(Modifybutton, &QPushButton::clicked, this, [this] { ModifybuttonClick(); });
  connect(Deletebutton, &QPushButton::clicked, this, [this] { DeletebuttonClick(); });
  connect(Importbutton, &QPushButton::clicked, this, [this] { ImportClick(); });
  connect(Exportbutton, &QPushButton::clicked, this, [this] { ExportClick(); });
  connect(Helpbutton, &QPushButton::clicked, this, [] { OpenHelpContext(kHelpPhoneBook); });
  connect(Closebutton, &QPushButton::clicked, this, [this] { done(kModalCancel); });
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(Cancelbutton, &QPushButton::clicked, this, [this] { done(kModalCancel); });
  // Double-click accepts a row only in pick mode, when Accept is shown and enabled.
  connect(PhoneGrid, &QTableView::doubleClicked, this, [this] {
    if (OKButton->isVisible() && OKButton->isEnabled()) OKButtonClick();
  });
  // Starts in browse mode; callers switch to pick mode to choose an entry.
  SetPickMode(false);
}

// The model is detached before the engine closes, so it no longer points at the table while it is
// being closed.
TPhoneBook::~TPhoneBook() {
  Model->SetTable(nullptr);
  PhoneEngine.Close();
}

void TPhoneBook::TableOpened() {
  Model->SetTable(PhoneEngine.Data());
  // With at least one row, the first row is selected so that Edit and Delete have a target.
  if (Model->rowCount() > 0) PhoneGrid->setCurrentIndex(Model->index(0, 0));
  SetButtonState();
}

// Pick mode shows Accept and Cancel and hides Close; browse mode does the opposite. The visible
// closing button is made the default.
void TPhoneBook::SetPickMode(bool pick) {
  Closebutton->setVisible(!pick);
  OKButton->setVisible(pick);
  Cancelbutton->setVisible(pick);
  (pick ? OKButton : Closebutton)->setDefault(true);
}

void TPhoneBook::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  SetButtonState();
}

// True only with an open engine and at least one row.
bool TPhoneBook::HasRecords() { return PhoneEngine.Active() && Model->rowCount() > 0; }

void TPhoneBook::SetButtonState() {
  // Pending events are handled before the state is read.
  QCoreApplication::processEvents();
  const bool any = HasRecords();
  Modifybutton->setEnabled(any);
  // Delete and Export follow the same has-rows test as Edit.
  Deletebutton->setEnabled(Modifybutton->isEnabled());
  Exportbutton->setEnabled(any);
  // The Accept button follows Edit when it is shown (pick mode).
  if (!OKButton->isHidden()) OKButton->setEnabled(Modifybutton->isEnabled());
}

// A zero record from the model means no usable selection, and then the engine's cursor is left
// where it is.
void TPhoneBook::SyncCurrentRecord() {
  if (const uint32_t record = Model->CurrentRecord(*PhoneGrid)) PhoneEngine.Go(record);
}

void TPhoneBook::SelectRecord(uint32_t record) { Model->SelectRecord(*PhoneGrid, record); }

// New works even on an empty table, but only while the engine is open.
void TPhoneBook::AddbuttonClick() {
  if (!PhoneEngine.Active()) return;
  TPhoneBookEditor editor(this);
  CenterWindow(&editor);
  if (ShowModal(editor) == kModalOk) {
    tables::Table& table = *PhoneEngine.Data();
    table.Append();
    table.SetString("NAME", TableText(editor.Name->text()));
    table.SetString("PHONE", TableText(editor.Number->text()));
    table.Post();
    // The record number is read after Post so the new row can be reselected once the model is
    // refreshed.
    const uint32_t record = table.RecNo();
    Model->Refresh();
    SelectRecord(record);
  }
  QCoreApplication::processEvents();
  SetButtonState();
}

void TPhoneBook::ModifybuttonClick() {
  // Beeps and returns when there is no row to edit; Delete and Export do the same.
  if (!HasRecords()) {
    Beep();
    return;
  }
  SyncCurrentRecord();
  tables::Table& table = *PhoneEngine.Data();
  TPhoneBookEditor editor(this);
  editor.Name->setText(FieldText(table, "NAME"));
  editor.Number->setText(FieldText(table, "PHONE"));
  CenterWindow(&editor);
  if (ShowModal(editor) != kModalOk) return;
  // The record is captured before editing so the same row is selected again after the refresh.
  const uint32_t record = table.RecNo();
  table.Edit();
  table.SetString("NAME", TableText(editor.Name->text()));
  table.SetString("PHONE", TableText(editor.Number->text()));
  table.Post();
  Model->Refresh();
  SelectRecord(record);
}

void TPhoneBook::DeletebuttonClick() {
  if (!HasRecords()) {
    Beep();
    return;
  }
  SyncCurrentRecord();
  // The entry's name is shown after a carriage-return line break. The entry is deleted only on
  // Yes, but the grid is refreshed and reset to its first row either way.
  const QString question = "Delete the current phone book entry?:\r" + FieldText(*PhoneEngine.Data(), "NAME");
  if (AskYesNoDefaultNo(question, "Delete")) PhoneEngine.Delete();
  Model->Refresh();
  if (Model->rowCount() > 0) PhoneGrid->setCurrentIndex(Model->index(0, 0));
  QCoreApplication::processEvents();
  SetButtonState();
}

// Stores the selected row's name and number in PickedName and PickedNumber for the caller, then
// closes with kModalOk.
void TPhoneBook::OKButtonClick() {
  if (!HasRecords()) return;
  SyncCurrentRecord();
  PickedName = FieldText(*PhoneEngine.Data(), "NAME");
  PickedNumber = FieldText(*PhoneEngine.Data(), "PHONE");
  done(kModalOk);
}

// Walks the rows in grid order, moving the engine's cursor to each one and skipping any record it
// cannot reach. The final sync puts the cursor back on the selected row, since the walk leaves it
// on the last row.
std::vector<TContact> TPhoneBook::Entries() {
  std::vector<TContact> entries;
  for (int row = 0; row < Model->rowCount(); ++row) {
    if (!PhoneEngine.Go(Model->RecordAt(row))) continue;
    entries.push_back({FieldText(*PhoneEngine.Data(), "NAME").toStdString(),
                       FieldText(*PhoneEngine.Data(), "PHONE").toStdString()});
  }
  SyncCurrentRecord();
  return entries;
}

// A non-empty chosen name skips the file dialog. The function returns -1 when the engine is
// closed, no file is chosen, the file cannot be opened or the preview is cancelled; otherwise it
// returns the number of entries appended.
int TPhoneBook::ImportClick(const QString& chosen) {
  if (!PhoneEngine.Active()) return -1;
  const QString fileName =
      !chosen.isEmpty() ? chosen
                        : QFileDialog::getOpenFileName(this, "Import Phone Book Entries", {},
                                                       "Contacts (*.vcf *.vcard *.csv);;vCard files (*.vcf "
                                                       "*.vcard);;CSV files (*.csv);;All files (*)");
  if (fileName.isEmpty()) return -1;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    ShowInformation("Unable to read " + fileName + ":\r" + file.errorString());
    return -1;
  }
  // One byte past the limit is enough for the reader to refuse the file.
  const QByteArray bytes = file.read(static_cast<qint64>(kMaxContactFileBytes) + 1);
  const std::string_view data(bytes.constData(), static_cast<size_t>(bytes.size()));
  // The format is guessed from both the file name and the data read.
  const TContactReadResult read = ReadContacts(data, GuessContactFormat(fileName.toStdString(), data));
  // The plan is made against the current entries, so contacts already in the book are counted as
  // duplicates and not added again.
  const TImportPlan plan = PlanImport(Entries(), read.Contacts);
  TPhoneImportPreview preview(fileName, plan, read.Problems, this);
  CenterWindow(&preview);
  if (ShowModal(preview) != kModalOk) return -1;
  tables::Table& table = *PhoneEngine.Data();
  // Each planned contact becomes its own appended and posted record. The grid then resets to its
  // first row instead of selecting the new entries.
  for (const TContact& c : plan.ToAdd) {
    table.Append();
    table.SetString("NAME", TableText(Utf8(c.Name)));
    table.SetString("PHONE", TableText(Utf8(c.Number)));
    table.Post();
  }
  Model->Refresh();
  if (Model->rowCount() > 0) PhoneGrid->setCurrentIndex(Model->index(0, 0));
  SetButtonState();
  return static_cast<int>(plan.ToAdd.size());
}

int TPhoneBook::ExportClick(const QString& chosen) {
  if (!HasRecords()) {
    Beep();
    return -1;
  }
  const QString fileName = !chosen.isEmpty() ? chosen
                                             : QFileDialog::getSaveFileName(this, "Export Phone Book", "phonebook.vcf",
                                                                            "vCard files (*.vcf);;CSV files (*.csv)");
  if (fileName.isEmpty()) return -1;
  const std::vector<TContact> entries = Entries();
  // A ".csv" ending in any case selects CSV, so "Book.CSV" is written as CSV; any other name, such
  // as "book.txt", is written as vCards.
  const bool csv = fileName.endsWith(".csv", Qt::CaseInsensitive);
  const std::string text = csv ? WriteCsvContacts(entries) : WriteVCards(entries);
  // The file is replaced only when commit succeeds. A failed open, write or commit reports the
  // error and leaves any existing file as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
      !file.commit()) {
    ShowInformation("Unable to write " + fileName + ":\r" + file.errorString());
    return -1;
  }
  // On success the result is the number of entries written.
  return static_cast<int>(entries.size());
}

}  // namespace orv
