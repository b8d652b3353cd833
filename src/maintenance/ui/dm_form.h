// File: maintenance/ui/dm_form.h
//
// The data manager, "Fax Log Cleanup Utility": the outgoing and received
// logs on the tabs "Outgoing Faxes" and "Incoming Faxes", each in a
// read-only grid, and the "Actions" menu (also the grids' pop-up menu
// "Delete") that deletes the current entry or every entry meeting a
// condition. It borrows the main window's table engines and engine
// environment; DeletedAnything() tells the main window to rebuild the
// indexes afterwards.
#pragma once

#include <QDialog>
#include <map>
#include <string>

#include "maintenance/log_cleanup.h"

class QAction;
class QMenu;
class QMenuBar;
class QTabWidget;
class QTableView;

namespace orv {

class TDMGridModel;

inline constexpr int kHelpDataManager = 21071;

class TDMForm : public QDialog {
  Q_OBJECT
 public:
  TDMForm(TTableEngineEnv& env, TTableEngine& recEngine, TTableEngine& faxEngine, QWidget* parent = nullptr);
  ~TDMForm() override;

  bool DeletedAnything() const { return cleanup_.DeletedAnything(); }
  TLogKind CurrentKind() const;
  QAction* Action(const QString& name) const;
  QTableView* Grid(TLogKind kind) const { return kind == TLogKind::Outgoing ? FaxGrid : RecGrid; }
  TDMGridModel& Model(TLogKind kind) const { return kind == TLogKind::Outgoing ? *faxModel_ : *recModel_; }
  void SelectTab(TLogKind kind);

  // The commands of the "Actions" menu.
  void mnuDeleteCurrentClick();
  void mnuDeleteBeforeClick();
  void mnuDeleteSentClick();
  void mnuDeleteNotSentClick();
  void mnuDeleteConditionsClick();
  void mnuDeleteAllClick();
  void UpdateMenus();

  QMenuBar* MainMenu = nullptr;
  QMenu* ActionsMenu = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTableView* FaxGrid = nullptr;
  QTableView* RecGrid = nullptr;

 public:
  // Puts back the filters the logs had, however the window closes.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormActivate();
  void BuildColumns();
  void BuildMenus();
  QAction* AddAction(QMenu* menu, const QString& name, const QString& text, void (TDMForm::*handler)());
  // Makes the table's current record the grid's current row, and back.
  void SyncCurrentRecord(TLogKind kind);
  void ShowCurrentRecord(TLogKind kind);
  void GridDoubleClick(TLogKind kind, const QModelIndex& index);
  void DeleteWhere(const std::string& expression);

  TLogCleanup cleanup_;
  TDMGridModel* faxModel_ = nullptr;
  TDMGridModel* recModel_ = nullptr;
  std::map<QString, QAction*> actions_;
  bool firstActivation_ = true;
};

}  // namespace orv
