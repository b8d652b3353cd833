// File: compose/ui/phone_book.h
//
// The phone book: the browser TPhoneBook ("Phone Book Browser") over its own
// phone table (PhoneEngine, opened by the opener with OpenPhoneDBF), in
// manage mode (C&lose) or pick mode (&Accept, Cance&l), with New, Edit and
// Delete; the entry editor TPhoneBookEditor ("Phone Book Editor"); and import
// and export of vCard and CSV files with a preview of what an import adds.
#pragma once

#include <QDialog>

#include "compose/contact_files.h"
#include "ui_base/table_grid_model.h"
#include "tables/table_engine.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;

namespace orv {

class TPhoneBookEditor : public QDialog {
  Q_OBJECT
 public:
  explicit TPhoneBookEditor(QWidget* parent = nullptr);

  QLineEdit* Name = nullptr;
  QLineEdit* Number = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* Cancelbutton = nullptr;
  QPushButton* Helpbutton = nullptr;
};

// What an import will do, shown before anything is written: the entries to
// add, the duplicates skipped, the problems of the file by line number.
class TPhoneImportPreview : public QDialog {
  Q_OBJECT
 public:
  TPhoneImportPreview(const QString& fileName, const TImportPlan& plan,
                      const std::vector<TContactProblem>& problems, QWidget* parent = nullptr);

  QListWidget* Entries = nullptr;
  QListWidget* Problems = nullptr;
  QLabel* Summary = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* Cancelbutton = nullptr;
};

class TPhoneBook : public QDialog {
  Q_OBJECT
 public:
  explicit TPhoneBook(QWidget* parent = nullptr);
  ~TPhoneBook() override;

  // The phone table; the opener opens it (OpenPhoneDBF) and then calls
  // TableOpened. It is closed with the browser.
  TTableEngine PhoneEngine;
  void TableOpened();

  // Pick mode hides "C&lose" and shows "&Accept" and "Cance&l".
  void SetPickMode(bool pick);

  QTableView* PhoneGrid = nullptr;
  QPushButton* Addbutton = nullptr;
  QPushButton* Modifybutton = nullptr;
  QPushButton* Deletebutton = nullptr;
  QPushButton* Importbutton = nullptr;
  QPushButton* Exportbutton = nullptr;
  QPushButton* Helpbutton = nullptr;
  QPushButton* Closebutton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* Cancelbutton = nullptr;
  TTableGridModel* Model = nullptr;

  // After a pick: the chosen entry.
  QString PickedName;
  QString PickedNumber;

  void AddbuttonClick();
  void ModifybuttonClick();
  void DeletebuttonClick();
  void OKButtonClick();
  void SetButtonState();

  // Import and export; the file dialogs are skipped when a name is given.
  // Answers the number of entries added (import) or written (export), -1
  // when the file cannot be read or written or the user cancels.
  int ImportClick(const QString& fileName = {});
  int ExportClick(const QString& fileName = {});
  std::vector<TContact> Entries();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool HasRecords();
  void SyncCurrentRecord();
  void SelectRecord(uint32_t record);
};

}  // namespace orv
