/*
 * Shows the outgoing and received fax logs in two read-only tabs and deletes entries from them. On
 * first show the logs' filters are saved and cleared, and each grid model is bound to its engine's
 * table. Every delete command follows the same path. It copies the grid's current row to the
 * table's current record, asks for confirmation and hands the work to cleanup_. Then it refreshes
 * the model, moves the grid back to the table's current record and calls UpdateMenus. Closing
 * through done, or destroying the window, puts the filters back.
 */
#include "maintenance/ui/dm_form.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "ui_base/modal.h"
#include "ui_base/table_grid_model.h"
#include "maintenance/ui/date_selector.h"
#include "maintenance/ui/delete_for_conditions.h"
#include "maintenance/ui/dm_grid_model.h"
#include "ui_base/help.h"
#include "ui_base/window_helpers.h"

namespace orv {

namespace {

// The "(none)" captions replace the normal ones while a log has no entries; see UpdateMenus.
constexpr const char* kOutgoingCaption = "Outgoing Faxes";
constexpr const char* kIncomingCaption = "Incoming Faxes";
constexpr const char* kOutgoingEmptyCaption = "OutGoing Faxes (none)";
constexpr const char* kIncomingEmptyCaption = "Incoming Faxes (none)";

// Rows can be selected one at a time and never edited. Row height is the font height plus 6
// pixels.
QTableView* MakeGrid(QWidget* parent, const char* name, TDMGridModel* model) {
  auto* grid = new QTableView(parent);
  grid->setObjectName(name);
  grid->setModel(model);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setShowGrid(true);
  grid->verticalHeader()->setVisible(true);
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

}  // namespace

// The engines are passed on to cleanup_ with the outgoing engine first and the received engine
// second.
TDMForm::TDMForm(TTableEngineEnv& env, TTableEngine& recEngine, TTableEngine& faxEngine, QWidget* parent)
    : QDialog(parent), cleanup_(env, faxEngine, recEngine) {
  setObjectName("TDMForm");
  setWindowTitle("Fax Log Cleanup Utility");
  resize(780, 420);
  auto* layout = new QVBoxLayout(this);
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu1");
  layout->setMenuBar(MainMenu);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  faxModel_ = new TDMGridModel(this);
  recModel_ = new TDMGridModel(this);
  FaxGrid = MakeGrid(PageControl1, "FaxGrid", faxModel_);
  RecGrid = MakeGrid(PageControl1, "RecGrid", recModel_);
  PageControl1->addTab(FaxGrid, kOutgoingCaption);
  PageControl1->addTab(RecGrid, kIncomingCaption);
  layout->addWidget(PageControl1);
  BuildMenus();

  // Switching tabs must recheck the menus, because the Actions menu follows the log that is
  // showing.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { UpdateMenus(); });
  for (TLogKind kind : {TLogKind::Outgoing, TLogKind::Received}) {
    QTableView* grid = Grid(kind);
    connect(grid, &QTableView::doubleClicked, this,
            [this, kind](const QModelIndex& index) { GridDoubleClick(kind, index); });
    // The pop-up opens only over an enabled grid. UpdateMenus also turns the context-menu policy
    // off for an empty log.
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
      if (grid->isEnabled()) PopupMenu1->popup(grid->viewport()->mapToGlobal(at));
    });
  }
}

// Restoring here as well as in done covers a window that is destroyed without passing through
// done.
TDMForm::~TDMForm() { cleanup_.RestoreFilters(); }

// Registers the action under its object name so Action and UpdateMenus can look it up. The handler
// is a member pointer called on this window.
QAction* TDMForm::AddAction(QMenu* menu, const QString& name, const QString& text, void (TDMForm::*handler)()) {
  QAction* action = menu->addAction(text);
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  actions_[name] = action;
  return action;
}

void TDMForm::BuildMenus() {
  ActionsMenu = MainMenu->addMenu("Actions");
  ActionsMenu->setObjectName("Actions1");
  AddAction(ActionsMenu, "mnuDeleteCurrent", "Delete Current Fax", &TDMForm::mnuDeleteCurrentClick)
      ->setShortcut(QKeySequence("Ctrl+X"));
  AddAction(ActionsMenu, "mnuDeleteBefore", "Delete All Before A Particular Date", &TDMForm::mnuDeleteBeforeClick);
  AddAction(ActionsMenu, "mnuDeleteSent", "Delete All that Have Been Sent", &TDMForm::mnuDeleteSentClick);
  AddAction(ActionsMenu, "mnuDeleteNotSent", "Delete All That Have NOT Been Sent", &TDMForm::mnuDeleteNotSentClick);
  // Kept in the menu and never shown: the logs have no archive.
  QAction* archived = ActionsMenu->addAction("Delete All Archived Faxes");
  archived->setObjectName("mnuDeleteArchived");
  archived->setVisible(false);
  actions_["mnuDeleteArchived"] = archived;
  AddAction(ActionsMenu, "mnuDeleteConditions", "Delete All Faxes Meeting Certain Conditions...",
            &TDMForm::mnuDeleteConditionsClick);
  AddAction(ActionsMenu, "mnuDeleteAll", "Delete All Faxes", &TDMForm::mnuDeleteAllClick);

  // Help and Close sit straight on the menu bar rather than in a menu.
  QAction* help = MainMenu->addAction("Help");
  help->setObjectName("mnuHelp");
  connect(help, &QAction::triggered, this, [] { OpenHelpContext(kHelpDataManager); });
  actions_["mnuHelp"] = help;
  QAction* closeAction = MainMenu->addAction("Close");
  closeAction->setObjectName("mnuClose");
  connect(closeAction, &QAction::triggered, this, [this] { close(); });
  actions_["mnuClose"] = closeAction;

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // The pop-up's Delete runs the same handler as "Delete Current Fax".
  AddAction(PopupMenu1, "mnuPopupDelete", "Delete", &TDMForm::mnuDeleteCurrentClick);
}

// Uses find rather than operator[], so an unknown name gives nullptr instead of adding an entry.
QAction* TDMForm::Action(const QString& name) const {
  const auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

// Tab 0 is the outgoing log; any other index counts as received.
TLogKind TDMForm::CurrentKind() const {
  return PageControl1->currentIndex() == 0 ? TLogKind::Outgoing : TLogKind::Received;
}

void TDMForm::SelectTab(TLogKind kind) { PageControl1->setCurrentIndex(kind == TLogKind::Outgoing ? 0 : 1); }

void TDMForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Activation runs on the first show only, so showing the window again does not clear the filters
  // a second time.
  if (firstActivation_) {
    firstActivation_ = false;
    FormActivate();
  }
}

void TDMForm::FormActivate() {
  // The filters are cleared before the models are bound, so the grids list every record. An
  // inactive engine leaves its model with no table.
  cleanup_.SaveAndClearFilters();
  BuildColumns();
  for (TLogKind kind : {TLogKind::Outgoing, TLogKind::Received}) {
    TTableEngine& engine = cleanup_.Engine(kind);
    Model(kind).SetTable(engine.Active() ? engine.Data() : nullptr);
    ShowCurrentRecord(kind);
  }
  SelectTab(TLogKind::Outgoing);
  actions_["mnuDeleteArchived"]->setVisible(false);
  UpdateMenus();
}

// Ok, Cancel and Close all end here, so the filters are restored before the dialog closes.
void TDMForm::done(int result) {
  cleanup_.RestoreFilters();
  QDialog::done(result);
}

void TDMForm::BuildColumns() {
  // ISDELETED is not a table field; the model calculates it.
  faxModel_->SetColumns({{"ISDELETED", "Deleted?"},
                         {"DATESENT", "Date Sent"},
                         {"TIMESENT", "Time Sent"},
                         {"RECIPIENT", "Recipient"},
                         {"SUBJECT", "Subject"},
                         {"PHONE", "Phone"},
                         {"LASTRESULT", "Last Attempt"}});
  recModel_->SetColumns({{"ISDELETED", "Deleted?"},
                         {"DATEREC", "Date Rec'd"},
                         {"TIMEREC", "Time Rec'd"},
                         {"FROM", "From"},
                         {"PAGES", "Pages"},
                         {"FAXFILE", "Fax File"},
                         {"NOTES", "Notes"}});
}

void TDMForm::UpdateMenus() {
  const TLogKind kind = CurrentKind();
  const bool outgoing = kind == TLogKind::Outgoing;
  // Sent and Not Sent apply only to the outgoing log, so they are hidden on the received tab.
  actions_["mnuDeleteSent"]->setVisible(outgoing);
  actions_["mnuDeleteNotSent"]->setVisible(outgoing);
  for (TLogKind k : {TLogKind::Outgoing, TLogKind::Received}) {
    // Each grid and its tab caption follow whether that log has entries, whichever tab is showing.
    const bool enabled = cleanup_.HasEntries(k);
    QTableView* grid = Grid(k);
    grid->setEnabled(enabled);
    grid->setContextMenuPolicy(enabled ? Qt::CustomContextMenu : Qt::NoContextMenu);
    const bool out = k == TLogKind::Outgoing;
    PageControl1->setTabText(out ? 0 : 1, enabled ? (out ? kOutgoingCaption : kIncomingCaption)
                                                  : (out ? kOutgoingEmptyCaption : kIncomingEmptyCaption));
  }
  const bool active = Grid(kind)->isEnabled();
  // Only the current tab's grid decides whether the Actions menu is enabled.
  ActionsMenu->menuAction()->setEnabled(active);
  // The commands themselves follow the menu, so their shortcuts do not act
  // on an empty log either.
  for (QAction* action : ActionsMenu->actions()) action->setEnabled(active);
}

// Copies the grid's selection to the table. With no current index row 0 is used. A RecordAt result
// of 0, meaning no record, leaves the table where it is.
void TDMForm::SyncCurrentRecord(TLogKind kind) {
  const QModelIndex current = Grid(kind)->currentIndex();
  const uint32_t record = Model(kind).RecordAt(current.isValid() ? current.row() : 0);
  if (record != 0) cleanup_.Engine(kind).Go(record);
}

// Does the opposite of SyncCurrentRecord. If the table is at its end, or its record is not among
// the rows, the grid goes to row 0.
void TDMForm::ShowCurrentRecord(TLogKind kind) {
  TDMGridModel& model = Model(kind);
  if (model.rowCount() == 0) return;
  const tables::Table* table = cleanup_.Engine(kind).Data();
  int row = table && !table->Eof() ? model.RowOf(table->RecNo()) : -1;
  if (row < 0) row = 0;
  Grid(kind)->setCurrentIndex(model.index(row, 0));
}

void TDMForm::GridDoubleClick(TLogKind kind, const QModelIndex& index) {
  // A double-click deletes only when it lands on the "Deleted?" column; clicks on other columns do
  // nothing.
  if (!index.isValid() || Model(kind).Columns()[static_cast<size_t>(index.column())].field != "ISDELETED") return;
  mnuDeleteCurrentClick();
}

void TDMForm::mnuDeleteCurrentClick() {
  const TLogKind kind = CurrentKind();
  // An empty log gets a beep instead of a question.
  if (!cleanup_.HasEntries(kind)) {
    Beep();
    return;
  }
  // Syncing before the question makes the record deleted the one the grid highlights.
  SyncCurrentRecord(kind);
  if (!AskYesNo(kDeleteCurrentQuestion, kDeleteTitle)) return;
  cleanup_.DeleteCurrent(kind);
  Model(kind).Refresh();
  ShowCurrentRecord(kind);
  UpdateMenus();
}

void TDMForm::mnuDeleteBeforeClick() {
  const TLogKind kind = CurrentKind();
  QDate date;
  {
    TDateSelector selector(this);
    selector.setWindowTitle("Delete all before...");
    selector.SetDate(QDate::currentDate());
    CenterWindow(&selector);
    if (ShowModal(selector) != kModalOk) return;
    date = selector.Date();
  }
  // The question shows the date in the locale's long format. The condition itself gets plain year,
  // month and day numbers.
  const std::string question =
      BeforeDateQuestion(kind, QLocale().toString(date, QLocale::LongFormat).toStdString());
  if (AskYesNo(QString::fromStdString(question), kDeleteTitle))
    DeleteWhere(BeforeDateCondition(kind, date.year(), date.month(), date.day()));
}

void TDMForm::mnuDeleteSentClick() {
  // Sent and Not Sent do nothing unless the outgoing tab is showing.
  if (CurrentKind() != TLogKind::Outgoing) return;
  if (AskYesNo(QString::fromStdString(SentQuestion()), kDeleteTitle)) DeleteWhere(kSentCondition);
}

void TDMForm::mnuDeleteNotSentClick() {
  if (CurrentKind() != TLogKind::Outgoing) return;
  if (AskYesNo(QString::fromStdString(NotSentQuestion()), kDeleteTitle)) DeleteWhere(kNotSentCondition);
}

void TDMForm::mnuDeleteConditionsClick() {
  const TLogKind kind = CurrentKind();
  // Syncing first lets the dialog prefill from the entry highlighted in the grid. An empty table
  // or one at its end leaves the fields blank.
  SyncCurrentRecord(kind);
  std::string expression;
  {
    TDeleteForConditions dialog(this);
    const tables::Table* table = cleanup_.Engine(kind).Data();
    const bool hasRow = table && !table->Eof();
    if (kind == TLogKind::Outgoing)
      dialog.Setup(kind, hasRow ? FieldText(*table, "RECIPIENT") : QString(),
                   hasRow ? FieldText(*table, "PHONE") : QString(), {});
    else
      dialog.Setup(kind, {}, {}, hasRow ? FieldText(*table, "FROM") : QString());
    CenterWindow(&dialog);
    if (ShowModal(dialog) != kModalOk) return;
    expression = dialog.Expression();
  }
  // An empty expression deletes nothing.
  if (!expression.empty()) DeleteWhere(expression);
}

void TDMForm::mnuDeleteAllClick() {
  const TLogKind kind = CurrentKind();
  if (AskYesNo(QString::fromStdString(AllQuestion(kind)), kDeleteAllTitle)) DeleteWhere(kAllCondition);
}

void TDMForm::DeleteWhere(const std::string& expression) {
  const TLogKind kind = CurrentKind();
  QTableView* grid = Grid(kind);
  // Repaints are paused while deleting, because the model cannot be read until Refresh runs.
  SyncCurrentRecord(kind);
  grid->setUpdatesEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int count = cleanup_.DeleteWhere(kind, expression);
  Model(kind).Refresh();
  grid->setUpdatesEnabled(true);
  grid->viewport()->update();
  ShowCurrentRecord(kind);
  // The wait cursor is restored before the message box opens.
  QApplication::restoreOverrideCursor();
  // A negative count means the delete failed, and the message shows cleanup_'s last error instead
  // of a count.
  if (count < 0)
    ShowInformation(QString("Nothing was deleted: ") + QString::fromStdString(cleanup_.LastError()));
  else
    ShowInformation(QString::fromStdString(DeletedCountText(count)));
  UpdateMenus();
}

}  // namespace orv
