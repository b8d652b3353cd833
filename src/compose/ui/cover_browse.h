// File: compose/ui/cover_browse.h
//
// Cover sheet templates: the browser TCoverBrowse ("Cover Sheet Template
// Browser") over the cover template table, in manage mode (C&lose) or pick
// mode (&Accept, Cance&l), with New, Edit, Clone and Delete; and the template
// editor TCoverEditor ("Cover Sheet Template Editor") with its Insert menu of
// the five placeholder fields. The opener opens the template table (the
// main window's CoverEngine) before and closes it after.
#pragma once

#include <QDialog>

#include "compose/ui/editor_aids.h"
#include "ui_base/table_grid_model.h"
#include "richtext/rich_edit.h"
#include "richtext/rich_edit_toolbar.h"

class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace orv {

class TFaxLogTables;
class TTableEngine;

class TCoverEditor : public QDialog {
  Q_OBJECT
 public:
  explicit TCoverEditor(QWidget* parent = nullptr);

  TRichEdit* WPCover = nullptr;
  TRichEditToolBar* WPToolBar1 = nullptr;
  QLineEdit* CoverDescription = nullptr;
  QPushButton* HelpButton = nullptr;
  QPushButton* InsertButton = nullptr;
  QPushButton* Zoombutton = nullptr;
  QPushButton* OKbutton = nullptr;
  QPushButton* CancelButton = nullptr;
  QMenu* InsertMenu = nullptr;
  QMenu* ZoomMenu = nullptr;
  TEditorButtons Buttons;

  // Inserts the field that the Insert menu caption selects at the caret.
  void InsertMenuItemClick(const QString& caption);
  void SetZoom(int zoom);

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool shown_ = false;
};

class TCoverBrowse : public QDialog {
  Q_OBJECT
 public:
  // `tables.CoverEngine` is open while the browser is up.
  explicit TCoverBrowse(TFaxLogTables& tables, QWidget* parent = nullptr);

  // Pick mode shows "&Accept" and "Cance&l" and hides "C&lose"; manage mode
  // the other way round.
  void SetPickMode(bool pick);

  QTableView* CoverGrid = nullptr;
  QPushButton* NewButton = nullptr;
  QPushButton* ModifyButton = nullptr;
  QPushButton* CloneButton = nullptr;
  QPushButton* DeleteButton = nullptr;
  QPushButton* HelpButton = nullptr;
  QPushButton* CloseButton = nullptr;
  QPushButton* Acceptbutton = nullptr;
  QPushButton* CancelButton = nullptr;
  TTableGridModel* Model = nullptr;

  void NewButtonClick();
  void ModifyButtonClick();
  void CloneButtonClick();
  void DeleteButtonClick();
  bool CloneRequest() const { return cloneRequest_; }

  // Makes the table's current record the one selected in the grid (or the
  // grid follow the table when nothing is selected).
  void SyncCurrentRecord();
  // Selects the row of a record in the grid.
  void SelectRecord(uint32_t record);

 private:
  bool HasRecords();
  TTableEngine& engine_;
  bool cloneRequest_ = false;
};

}  // namespace orv
