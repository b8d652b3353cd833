/*
 * Builds and runs the main window: a button bar, two log grids stacked behind a bottom tab bar
 * (page 0 outgoing, page 1 incoming), the File and Help menus, and a status line, with buttons and
 * menu actions calling the same handlers. Each grid shows a TLogTableModel bound to an engine in
 * tables_; before reading or writing a row, handlers call SyncCurrentRecord so the engine sits on
 * the grid's current record. SetButtons recomputes each command's enabled state from the page, the
 * rows and receive mode, and runs after most commands. TReceiveMode runs receive mode itself,
 * while receiveMode_ makes many commands refuse with a notice.
 */
#include "core/ui/main_screen.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "compose/fax_attachments.h"
#include "compose/cover_fields.h"
#include "compose/ui/cover_browse.h"
#include "compose/ui/fax_editor.h"
#include "ui_base/modal.h"
#include "compose/ui/phone_book.h"
#include "compose/ui/send_fax_form.h"
#include "ui_base/table_grid_model.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "core/virtual_line.h"
#include "core/modem_helpers.h"
#include "faxmodem/port/serial_port_list.h"
#include "ui_base/default_font.h"
#include "ui_base/help.h"
#include "ui_base/hints.h"
#include "core/ui/log_table_model.h"
#include "core/ui/receive_mode.h"
#include "diagnostics/ui/configuration_info.h"
#include "faximage/windows/fax_view_form.h"
#include "maintenance/ui/dm_form.h"
#include "setup/ui/setup_ui.h"
#include "ui_base/window_helpers.h"
#include "tables/xbase_value.h"

namespace orv {

namespace {

// The Print button's tag; its click handler compares against this value to choose printing over
// viewing.
constexpr int kPrintTag = 99;

// Value of the calculated Sent column: the SENT field's logical value passed through SentYesNo.
std::string CalcSent(const tables::Table& t) { return SentYesNo(t.GetValue("SENT").logical); }

// The visible columns of the outgoing log, in order, with titles and widths.
std::vector<TLogColumn> FaxColumns() {
  // The first column has no table field and is computed per row by CalcSent; a width of 0 becomes
  // 10 characters in MakeGrid.
  return {{"SentYesNo", "Sent", 3, CalcSent}, {"DATESENT", "Date Sent", 12, {}},
          {"TIMESENT", "Time Sent", 0, {}},   {"RECIPIENT", "Recipient", 20, {}},
          {"PHONE", "Phone", 15, {}},         {"PAGES", "Pages", 5, {}},
          {"SUBJECT", "Subject", 20, {}},     {"LASTRESULT", "Last Attempt", 35, {}}};
}

// The incoming log's columns, all plain fields.
std::vector<TLogColumn> RecColumns() {
  return {{"DATEREC", "Date Rec'd", 12, {}}, {"TIMEREC", "Time Rec'd", 0, {}},
          {"FROM", "From", 0, {}},          {"PAGES", "Pages", 0, {}},
          {"NOTES", "Notes", 20, {}},       {"FAXFILE", "Fax File", 0, {}}};
}

// A column's width in pixels is the larger of its display width and its title length, in average
// characters, plus 16. With 7-pixel characters, Date Sent (12 wide, 9-letter title) gets 12*7+16 =
// 100, and Time Sent (0, so 10) gets 86.
QTableView* MakeGrid(TLogTableModel* model, QWidget* parent) {
  auto* grid = new QTableView(parent);
  grid->setModel(model);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setShowGrid(true);  // column and row lines
  grid->verticalHeader()->setVisible(true);  // the row indicator
  grid->verticalHeader()->setMinimumWidth(14);
  // Row height follows the font, with 6 pixels of room.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  const int charWidth = grid->fontMetrics().averageCharWidth();
  const auto& columns = model->Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const int chars = columns[i].displayWidth ? columns[i].displayWidth : 10;
    grid->setColumnWidth(static_cast<int>(i), std::max<int>(chars, static_cast<int>(columns[i].title.size())) * charWidth + 16);
  }
  return grid;
}

// The coloured title strip above each grid; colour is a CSS colour string placed into the style
// sheet.
QWidget* Banner(const QString& text, const QString& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QString("QLabel { background: %1; color: white; font-weight: bold; "
                               "font-size: 14pt; padding: 4px; }")
                           .arg(colour));
  return label;
}

}  // namespace

// ---------------------------------------------------------------- creation

TMainScreen::TMainScreen(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("Orvelle ");
  resize(860, 580);
  // Models come first because MakeGrid binds them; the button bar must exist before BuildNotebook
  // lays it out, and the menus before FormCreate reads the mnuShowHint action.
  faxModel_ = new TLogTableModel(FaxColumns(), this);
  recModel_ = new TLogTableModel(RecColumns(), this);
  BuildButtonBar();
  BuildNotebook();
  BuildMenus();
  FormCreate();
  // Receive mode: the port, the fax receiver, the notice window.
  receive_ = std::make_unique<TReceiveMode>(*this);
}

TMainScreen::~TMainScreen() = default;

void TMainScreen::BuildButtonBar() {
  buttonBar_ = new QWidget(this);
  auto* layout = new QHBoxLayout(buttonBar_);
  layout->setContentsMargins(4, 4, 4, 4);
  struct Spec {
    const char* name;
    const char* caption;
    const char* hint;
  };
  // Each name is the key that stores the button in buttons_, where SetButtons and the handlers
  // below look it up.
  const Spec specs[] = {{"NewButton", "&New", "Create a new fax"},
                        {"EditButton", "&Edit", "Edit the currently selected fax"},
                        {"DeleteButton", "&Delete", "Delete  the currently selected fax"},
                        {"SendFaxButton", "&Send", "Send the currently selected fax"},
                        {"ReceiveButton", "&Receive", "Start receiving faxes"},
                        {"ViewButton", "&View", "View the current fax"},
                        {"PrintButton", "&Print", "Print the current fax"}};
  for (const Spec& s : specs) {
    auto* b = new QPushButton(s.caption, buttonBar_);
    b->setObjectName(s.name);
    b->setToolTip(s.hint);
    layout->addWidget(b);
    buttons_[s.name] = b;
  }
  // Only the Print button carries the tag that its handler checks.
  buttons_["PrintButton"]->setProperty("tag", kPrintTag);
  layout->addStretch();
  auto* exit = new QPushButton("E&xit", buttonBar_);
  exit->setObjectName("ExitButton");
  exit->setToolTip("Exit the program");
  layout->addWidget(exit);
  buttons_["ExitButton"] = exit;
  // Exit closes the window, which passes through closeEvent and can be refused there.
  connect(exit, &QPushButton::clicked, this, &QWidget::close);
  connect(buttons_["DeleteButton"], &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
  connect(buttons_["NewButton"], &QPushButton::clicked, this, [this] { NewbuttonClick(); });
  connect(buttons_["EditButton"], &QPushButton::clicked, this, [this] { EditButtonClick(); });
  connect(buttons_["SendFaxButton"], &QPushButton::clicked, this, [this] { SendButtonClick(); });
  connect(buttons_["ViewButton"], &QPushButton::clicked, this, [this] { mnuViewPrintClick(false); });
  // The Print button's tag 99 selects printing instead of viewing.
  connect(buttons_["PrintButton"], &QPushButton::clicked, this, [this] {
    mnuViewPrintClick(buttons_["PrintButton"]->property("tag").toInt() == kPrintTag);
  });
  connect(buttons_["ReceiveButton"], &QPushButton::clicked, this, [this] { ReceiveButtonClick(); });
}

// The order in which pages are added sets the notebook indices that CurrentPage relies on, and it
// matches the tab order below.
void TMainScreen::BuildNotebook() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buttonBar_);
  notebook_ = new QStackedWidget(central);
  faxGrid_ = MakeGrid(faxModel_, notebook_);
  faxGrid_->setObjectName("FaxGrid");
  recFaxGrid_ = MakeGrid(recModel_, notebook_);
  recFaxGrid_->setObjectName("RecFaxGrid");
  const std::pair<QTableView*, QWidget*> pages[] = {
      {faxGrid_, Banner("Outgoing Faxes", "#1f3fbf", notebook_)},
      {recFaxGrid_, Banner("Incoming Faxes", "#1f8f3f", notebook_)}};
  for (const auto& [grid, banner] : pages) {
    auto* page = new QWidget(notebook_);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(banner);
    pageLayout->addWidget(grid);
    notebook_->addWidget(page);
  }
  layout->addWidget(notebook_, 1);
  tabSet1_ = new QTabBar(central);
  tabSet1_->setObjectName("TabSet1");
  tabSet1_->setShape(QTabBar::RoundedSouth);
  tabSet1_->addTab("Outgoing");
  tabSet1_->addTab("Incoming");
  layout->addWidget(tabSet1_);
  // A tab change switches the page through TabSet1Click.
  connect(tabSet1_, &QTabBar::currentChanged, this, [this](int i) { TabSet1Click(i); });
  setCentralWidget(central);
  status_ = new QLabel(this);
  status_->setObjectName("status");
  status_->setAlignment(Qt::AlignCenter);
  status_->setStyleSheet("QLabel { color: blue; }");
  // Stretch 1 lets the status text fill the status bar.
  statusBar()->addWidget(status_, 1);
  // The selection models exist because MakeGrid already set each model; moving the current row
  // reruns SetButtons.
  for (QTableView* grid : {faxGrid_, recFaxGrid_})
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { SetButtons(); });
  // Double-clicking a row views it, like the View button.
  for (QTableView* grid : {faxGrid_, recFaxGrid_})
    connect(grid, &QTableView::doubleClicked, this, [this] { mnuViewPrintClick(false); });
}

// Creates a menu action, stores it in actions_ under name for SetButtons and Action(), and runs
// handler on trigger; an empty shortcut leaves the action without one.
QAction* TMainScreen::AddAction(QMenu* menu, const QString& name, const QString& text,
                                const QString& hint, std::function<void()> handler,
                                const QKeySequence& shortcut) {
  auto* action = menu->addAction(text);
  action->setObjectName(name);
  action->setStatusTip(hint);
  action->setToolTip(hint);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
  actions_[name] = action;
  return action;
}

void TMainScreen::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  AddAction(file, "mnuNew", "&New Fax", "Create a new fax", [this] { NewbuttonClick(); });
  AddAction(file, "mnuEdit", "&Edit Fax", "Edit the currently selected fax", [this] { EditButtonClick(); });
  AddAction(file, "mnuClone", "Clone Fax", "Make a new fax from the current one", [this] { mnuCloneClick(); });
  AddAction(file, "mnuDelete", "Delete Fax", "Delete the currently selected fax",
            [this] { DeleteButtonClick(); });
  AddAction(file, "FaxlogCleanup1", "Fax Log Cleanup", "Delete log entries by condition",
            [this] { FaxlogCleanup1Click(); });
  file->addSeparator();
  AddAction(file, "mnuSend", "Send Fax", "Send the currently selected fax", [this] { SendButtonClick(); },
            QKeySequence("Ctrl+S"));
  AddAction(file, "mnuReceive", "Receive Faxes", "Start receiving faxes", [this] { ReceiveButtonClick(); },
            QKeySequence("Ctrl+R"));
  AddAction(file, "mnuViewPrint", "View/Print Fax", "View or print the current fax",
            [this] { mnuViewPrintClick(false); }, QKeySequence("Ctrl+V"));
  // The built-in virtual fax line: where its remote machine keeps what it
  // received, that fax in the view window, and a call from it to try
  // receive mode.
  QMenu* line = file->addMenu("Virtual Fax &Line");
  line->setObjectName("mnuVirtualLine");
  AddAction(line, "mnuVirtualFolder", "Open Its &Folder", "Open the folder of the faxes the virtual line received",
            [this] { mnuVirtualFolderClick(); });
  AddAction(line, "mnuVirtualLastFax", "&View the Last Fax It Received",
            "View the last fax the virtual line's fax machine received", [this] { mnuVirtualLastFaxClick(); });
  AddAction(line, "mnuVirtualCallIn", "Have It &Call In", "The virtual line's fax machine sends you a sample fax",
            [this] { mnuVirtualCallInClick(); });
  file->addSeparator();
  AddAction(file, "mnuCover", "C&over Sheets", "Manage cover sheet templates", [this] { mnuCoverClick(); });
  AddAction(file, "mnuPhoneBook", "&Phone Book", "Manage the phone book", [this] { mnuPhoneBookClick(); });
  AddAction(file, "mnuRebuildIndexes", "Rebuild &Indexes", "Do this every 2 weeks ",
            [this] { mnuRebuildIndexesClick(); });
  AddAction(file, "mnuPreferences", "P&references", "Modem, dialling and receiving settings", [this] {
    // Preferences are refused while in receive mode.
    if (!RefusedInReceiveMode()) ShowPreferences(this);
  });
  file->addSeparator();
  AddAction(file, "mnuExit", "E&xit", "Exit the program", [this] { close(); },
            QKeySequence("Ctrl+X"));

  QMenu* help = menuBar()->addMenu("&Help");
  AddAction(help, "Contents1", "Contents", "Help contents",
            [] { OpenHelpContext(kHelpContents); });
  AddAction(help, "mnuFaq", "Frequently Asked Questions (FAQ)", "Answers to common questions",
            [] { OpenHelpContext(kHelpFaq); });
  AddAction(help, "mnuTechnicalHelp", "Technical Help", "The fax problem solver",
            [] { ShowProblemSolver(); });
  AddAction(help, "mnuTechnicalSupport", "Technical Support", "How to get support",
            [] { OpenHelpContext(kHelpTechnicalSupport); });
  AddAction(help, "About1", "About", "About Orvelle", [this] { About1Click(); });
  help->addSeparator();
  AddAction(help, "ConfigurationInformation1", "Configuration Information",
            "A report of your system and settings for support", [this] { ConfigurationInformation1Click(); });
  AddAction(help, "mnuWebsite", "Visit Our Internet Website", "Orvelle's home page", [this] {
    if (RefusedInReceiveMode()) return;
    // Opens the help contents page as a local file; section keeps the part before the first '#',
    // so "index.html#top" opens "index.html".
    QDesktopServices::openUrl(QUrl::fromLocalFile(HelpPageForContext(kHelpContents).section('#', 0, 0)));
  });
  help->addSeparator();
  QAction* hints = AddAction(help, "mnuShowHint", "Show Hints", "Show hints for buttons",
                             [this] { mnuShowHintClick(); });
  hints->setCheckable(true);
  // Checked by default; FormCreate then sets it from Settings.ShowHints.
  hints->setChecked(true);
}

void TMainScreen::FormCreate() {
  // Set before the first show, so showEvent queues FormActivate.
  firstActivation_ = true;
  // The renderer reports status, button-bar state and messages to this window through these
  // callbacks.
  rendering_.SetStatus = [this](const QString& text) { SetStatusText(text); };
  rendering_.EnableButtonBar = [this](bool on) { buttonBar_->setEnabled(on); };
  rendering_.ShowMessage = [](const QString& text) { ShowInformation(text); };
  tables_.FaxEngine.SysProp(1009, 0);
  // Long table work pumps the Qt event loop through this callback so the window stays responsive.
  tables_.ProcessMessages = [] { QCoreApplication::processEvents(); };
  tables_.OnFaxGridRefresh = [this] { faxModel_->Refresh(); };
  // A log being closed and reopened: the grid lets go of the closed table
  // and binds the reopened one.
  tables_.OnFreezeDisplay = [this](TTableEngine& engine, bool frozen) {
    // Only the two log engines are handled; any other engine is ignored.
    const bool fax = &engine == &tables_.FaxEngine;
    if (!fax && &engine != &tables_.RecEngine) return;
    QTableView* grid = fax ? faxGrid_ : recFaxGrid_;
    TLogTableModel* model = fax ? faxModel_ : recModel_;
    // While frozen, the grid stops painting and its model holds no table, so nothing reads the
    // closed table.
    grid->setUpdatesEnabled(!frozen);
    model->SetTable(frozen ? nullptr : engine.Data());
  };
  notebook_->setCurrentIndex(0);
  // The close is posted, not done, so construction finishes first and the window closes once the
  // event loop runs it; each failed log posts its own close.
  if (!tables_.OpenFaxDBF()) {
    ShowInformation("Unable to open/create the FAX datafile - closing program");
    PostMessage(kCloseMessage);
  }
  if (!tables_.OpenRecFaxDBF()) {
    ShowInformation("Unable to open/create the FAX RECEIVE datafile - closing program");
    PostMessage(kCloseMessage);
  }
  // Binds both models to whatever the engines hold, open or not.
  RefreshGrids();
  // LoadSettings leaves SetupRequired alone, so it is cleared first; a ComPort of -1 in ORV.INI
  // then marks quick setup as due and uses slot 0 meanwhile.
  Settings.SetupRequired = false;
  LoadSettings();
  if (Settings.ComPort == -1) {
    Settings.SetupRequired = true;
    Settings.ComPort = 0;
  }
  receiveMode_ = faxInProgress_ = false;
  std::error_code ec;
  // The receive folder is made under the program folder, reusing an existing one of any letter
  // case; errors are ignored.
  std::filesystem::create_directories(ResolveCaseInsensitive(ProgramFolder(), "receive"), ec);
  actions_["mnuShowHint"]->setChecked(Settings.ShowHints);
  ApplyHints();
}

void TMainScreen::PostMessage(int message) {
  // Queued, so the action runs on a later pass of the event loop; only kCloseMessage does
  // anything.
  QMetaObject::invokeMethod(
      this,
      [this, message] {
        if (message == kCloseMessage) close();
      },
      Qt::QueuedConnection);
}

void TMainScreen::ApplyHints() {
  SetHintsEnabled(Settings.ShowHints);
  SetHintTimes(1200, 30000);
}

// ---------------------------------------------------------------- activation

void TMainScreen::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // FormActivate is queued so it runs after the window is on screen; showEvent can fire again
  // before then, which FormActivate's own check covers.
  if (firstActivation_)
    QMetaObject::invokeMethod(this, [this] { FormActivate(); }, Qt::QueuedConnection);
}

// Works only while firstActivation_ is set, in this order: window placement, command states, quick
// setup, the reindex offer, then receive at startup.
void TMainScreen::FormActivate() {
  if (!firstActivation_) return;
  RestoreWindowPlacement(this);
  SetButtons();
  if (!isMinimized()) show();
  // Events are pumped so the shown window paints before the setup and reindex questions.
  QCoreApplication::processEvents();
  if (Settings.SetupRequired && OnQuickSetup) OnQuickSetup();
  if (NeedsReindex() && AskYesNo("The log files need to be reindexed.\rDo this now?", "REINDEX"))
    mnuRebuildIndexesClick();
  if (Settings.ReceiveAtStartup) ReceiveButtonClick();
  firstActivation_ = false;
}

// A log whose DATEND index tag is missing (TagArea 0) needs reindexing; one such log is enough.
bool TMainScreen::NeedsReindex() {
  return tables_.FaxEngine.TagArea("DATEND") == 0 || tables_.RecEngine.TagArea("DATEND") == 0;
}

// ---------------------------------------------------------------- commands

TLogPage TMainScreen::CurrentPage() const {
  // Notebook index 0 is the outgoing page, as built in BuildNotebook.
  return notebook_->currentIndex() == 0 ? TLogPage::Outgoing : TLogPage::Incoming;
}

void TMainScreen::RefreshGrids() {
  faxModel_->SetTable(tables_.FaxEngine.Data());
  recModel_->SetTable(tables_.RecEngine.Data());
}

// Rows are counted through the model, so a log whose filter hides every row counts as empty.
bool TMainScreen::LogHasRow(TTableEngine& engine, TLogTableModel& model) {
  return engine.Active() && model.rowCount() > 0;
}

// A log without rows goes back to record order; one with rows and no order
// gets its display tag and goes to its first row.
void TMainScreen::FixOrder(TTableEngine& engine, TLogTableModel& model, const char* tag) {
  if (!engine.Active()) return;
  const bool hasRow = model.rowCount() > 0;
  // Each order change is followed by a model refresh so the grid's rows match it; the display tag
  // is chosen only when the index has it (TagArea not 0), otherwise the log stays in record order.
  if (!hasRow && engine.IndexOrd() != 0) {
    engine.SelectOrder("");
    model.Refresh();
  } else if (hasRow && engine.IndexOrd() == 0 && engine.TagArea(tag) != 0) {
    engine.SelectOrder(tag);
    model.Refresh();
    engine.Data()->GoTop();
  }
}

void TMainScreen::SetButtons() {
  FixOrder(tables_.FaxEngine, *faxModel_, "DATESENT");
  FixOrder(tables_.RecEngine, *recModel_, "DATETIME");
  TMainWindowState state;
  state.page = CurrentPage();
  state.outgoingHasRow = LogHasRow(tables_.FaxEngine, *faxModel_);
  state.receivedHasRow = LogHasRow(tables_.RecEngine, *recModel_);
  state.receiveMode = receiveMode_;
  // ComputeCommandStates maps page, rows and receive mode to an enabled flag per command; this
  // method only applies the flags.
  const TCommandStates c = ComputeCommandStates(state);
  faxGrid_->setEnabled(c.faxGrid);
  recFaxGrid_->setEnabled(c.recFaxGrid);
  // A grid with rows but no current cell gets row 0, so SyncCurrentRecord finds a record.
  for (QTableView* grid : {faxGrid_, recFaxGrid_})
    if (grid->model()->rowCount() > 0 && !grid->currentIndex().isValid())
      grid->setCurrentIndex(grid->model()->index(0, 0));
  // A target may be an action or a widget; whichever cast succeeds gets enabled.
  auto enable = [](QObject* o, bool on) {
    if (auto* a = qobject_cast<QAction*>(o)) a->setEnabled(on);
    if (auto* w = qobject_cast<QWidget*>(o)) w->setEnabled(on);
  };
  enable(buttons_["NewButton"], c.newFax);
  enable(actions_["mnuNew"], c.newFax);
  enable(actions_["mnuClone"], c.cloneFax);
  enable(buttons_["SendFaxButton"], c.send);
  enable(actions_["mnuSend"], c.send);
  enable(buttons_["ReceiveButton"], true);  // the button toggles receive mode
  enable(actions_["mnuReceive"], c.receiveFaxes);
  for (const char* name : {"EditButton", "DeleteButton", "ViewButton", "PrintButton"})
    enable(buttons_[name], c.currentPageCommands);
  for (const char* name : {"mnuViewPrint", "mnuDelete", "mnuEdit"})
    enable(actions_[name], c.currentPageCommands);
}

void TMainScreen::TabSet1Click(int index) {
  // Called by the tab bar and directly. The bar is moved only when it shows another index; its
  // currentChanged then calls back here once with an equal index, which ends the round.
  notebook_->setCurrentIndex(index);
  if (tabSet1_->currentIndex() != index) tabSet1_->setCurrentIndex(index);
  SetButtons();
}

bool TMainScreen::RefusedInReceiveMode() {
  // Outside receive mode nothing is shown and false comes back; in it the notice is shown and true
  // tells the caller to stop.
  if (!receiveMode_) return false;
  ShowInformation(kReceiveModeNotice);
  return true;
}

void TMainScreen::SetReceiveMode(bool on) {
  receiveMode_ = on;
  // Command states depend on receive mode, so they are recomputed at once.
  SetButtons();
}

void TMainScreen::SyncCurrentRecord(TLogPage page) {
  QTableView* grid = page == TLogPage::Outgoing ? faxGrid_ : recFaxGrid_;
  TLogTableModel& model = page == TLogPage::Outgoing ? *faxModel_ : *recModel_;
  TTableEngine& engine = page == TLogPage::Outgoing ? tables_.FaxEngine : tables_.RecEngine;
  // CurrentRecord 0 means no row; the engine then stays where it was.
  if (const uint32_t record = model.CurrentRecord(*grid)) engine.Go(record);
}

void TMainScreen::DeleteButtonClick() {
  const TLogPage page = CurrentPage();
  // Only deleting an incoming row is refused in receive mode.
  if (page == TLogPage::Incoming && RefusedInReceiveMode()) return;
  TTableEngine& engine = page == TLogPage::Outgoing ? tables_.FaxEngine : tables_.RecEngine;
  TLogTableModel& model = page == TLogPage::Outgoing ? *faxModel_ : *recModel_;
  if (!LogHasRow(engine, model)) {
    Beep();
    return;
  }
  SyncCurrentRecord(page);
  tables::Table& table = *engine.Data();
  const bool incoming = page == TLogPage::Incoming;
  // The question quotes the row: a subject "Invoice" gives "Delete the current fax?" with
  // (subject: "Invoice") on the next line.
  const std::string value = TrimSpaces(table.GetString(incoming ? "FROM" : "SUBJECT"));
  const QString question = QString("Delete the current fax?\r\n(%1: \"%2\")")
                               .arg(incoming ? "from" : "subject", QString::fromStdString(value));
  if (AskYesNoDefaultNo(question, "Delete")) {
    // The file name is read before Delete, while the row is still current.
    const std::string faxFile = incoming ? TrimSpaces(table.GetString("FAXFILE")) : std::string();
    engine.Delete();
    model.Refresh();
    if (incoming) {
      std::error_code ec;
      const std::string folder = ResolveCaseInsensitive(ProgramFolder(), "RECEIVE");
      // The file goes only after the row; an empty name is skipped so the folder itself is not
      // removed, and removal errors are ignored.
      if (!faxFile.empty()) std::filesystem::remove(folder + "/" + faxFile, ec);
    }
  }
  SetButtons();
}

// ---------------------------------------------------------------- composing

void TMainScreen::LoadFaxIntoEditor(TFaxEditor& editor, bool clone) {
  // The engine moves to the selected outgoing row before its memos and fields are read.
  SyncCurrentRecord(TLogPage::Outgoing);
  const tables::Table& table = *tables_.FaxEngine.Data();
  LoadRichText(*editor.WPCover, "RTFCOVER", tables_.FaxEngine);
  LoadRichText(*editor.WPDoc, "RTFDOC", tables_.FaxEngine);
  editor.SetAttachments(LoadAttachments("RTFDOC", tables_.FaxEngine));
  editor.Recipient->setText(FieldText(table, "RECIPIENT"));
  // A clone's subject gets kClonePrefix in front.
  editor.Subject->setText((clone ? QString(kClonePrefix) : QString()) + FieldText(table, "SUBJECT"));
  editor.FaxNumber->setText(FieldText(table, "PHONE"));
}

void TMainScreen::StoreFaxFromEditor(TFaxEditor& editor) {
  tables::Table& table = *tables_.FaxEngine.Data();
  // Both callers put the table into Append or Edit before this; the Post at the end stores the
  // row.
  SaveRichText(*editor.WPCover, "RTFCOVER", tables_.FaxEngine);
  // The attachment list is kept in the document memo, with the document.
  SaveRichTextWithAttachments(*editor.WPDoc, editor.Attachments(), "RTFDOC", tables_.FaxEngine);
  table.SetString("RECIPIENT", TableText(editor.Recipient->text()));
  table.SetString("SUBJECT", TableText(editor.Subject->text()));
  table.SetString("PHONE", TableText(editor.FaxNumber->text()));
  table.Post();
}

void TMainScreen::SelectFaxRecord(uint32_t record) { faxModel_->SelectRecord(*faxGrid_, record); }

void TMainScreen::NewbuttonClick() {
  if (RefusedInReceiveMode()) {
    // The clone flag is cleared on every way out, refused or not.
    cloneRequest_ = false;
    return;
  }
  {
    // The editor lives in this block, so it is gone before the final SetButtons.
    TFaxEditor editor(&tables_, this);
    // A clone needs an outgoing row; otherwise the editor starts empty with the default font.
    if (cloneRequest_ && LogHasRow(tables_.FaxEngine, *faxModel_)) {
      LoadFaxIntoEditor(editor, true);
    } else {
      ApplyDefaultFont(*editor.WPCover);
      ApplyDefaultFont(*editor.WPDoc);
    }
    // Nothing is appended when the dialog is cancelled or the log has closed meanwhile.
    if (ShowModal(editor) == kModalOk && tables_.FaxEngine.Active()) {
      tables_.FaxEngine.Data()->Append();
      QCoreApplication::processEvents();
      StoreFaxFromEditor(editor);
      // The new row's record number is taken before the table is closed and reopened, so the row
      // can be selected again afterwards.
      const uint32_t record = tables_.FaxEngine.RecNo();
      QCoreApplication::processEvents();
      tables_.FaxTableCloseAndOpen();
      // The reopened table is bound again and command states refreshed before the row is selected.
      faxModel_->SetTable(tables_.FaxEngine.Data());
      SetButtons();
      SelectFaxRecord(record);
    }
  }
  cloneRequest_ = false;
  SetButtons();
}

void TMainScreen::EditButtonClick() {
  if (RefusedInReceiveMode()) return;
  // EditSentFax checks the outgoing rows itself; incoming rows are checked here, after which the
  // engine follows the grid's row.
  if (CurrentPage() == TLogPage::Outgoing) {
    EditSentFax();
  } else if (!LogHasRow(tables_.RecEngine, *recModel_)) {
    Beep();
  } else {
    SyncCurrentRecord(TLogPage::Incoming);
    EditReceivedFax();
  }
}

// TReceiveMode handles starting, stopping and editing in receive mode.
void TMainScreen::ReceiveButtonClick() { receive_->ReceiveButtonClick(); }

void TMainScreen::EditReceivedFax() { receive_->EditReceivedFax(); }

void TMainScreen::EditSentFax() {
  if (!LogHasRow(tables_.FaxEngine, *faxModel_)) {
    Beep();
    return;
  }
  TFaxEditor editor(&tables_, this);
  LoadFaxIntoEditor(editor, false);
  // The record number is kept across the dialog so the same row is edited when it closes.
  const uint32_t record = tables_.FaxEngine.RecNo();
  if (ShowModal(editor) == kModalOk) {
    // SENT, DATESENT, TIMESENT, PAGES and LASTRESULT stay as they are.
    tables_.FaxEngine.Go(record);
    tables_.FaxEngine.Data()->Edit();
    StoreFaxFromEditor(editor);
    faxModel_->Refresh();
    SelectFaxRecord(record);
  }
  SetButtons();
}

void TMainScreen::mnuCloneClick() {
  if (!LogHasRow(tables_.FaxEngine, *faxModel_)) {
    Beep();
    return;
  }
  // The flag makes NewbuttonClick load the current row into its editor; NewbuttonClick clears it.
  cloneRequest_ = true;
  NewbuttonClick();
}

void TMainScreen::mnuCoverClick() {
  if (RefusedInReceiveMode()) return;
  // The cover table is opened only for the browser and closed after the browser's block ends.
  if (!tables_.OpenCoverDBF()) return;
  {
    TCoverBrowse browser(tables_, this);
    browser.SetPickMode(false);  // managing templates, not choosing one
    CenterWindow(&browser);
    ShowModal(browser);
  }
  tables_.CoverEngine.Close();
}

void TMainScreen::mnuPhoneBookClick() {
  if (RefusedInReceiveMode()) return;
  TPhoneBook book(this);
  // The phone book's own engine is opened through tables_; when that fails, no window opens.
  if (!tables_.OpenPhoneDBF(book.PhoneEngine)) return;
  book.TableOpened();
  book.SetPickMode(false);
  CenterWindow(&book);
  ShowModal(book);
}

void TMainScreen::mnuRebuildIndexesClick() {
  if (RefusedInReceiveMode()) return;
  // Grid painting stops while the indexes are rebuilt and resumes after the grids are bound again.
  faxGrid_->setUpdatesEnabled(false);
  recFaxGrid_->setUpdatesEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  {
    TRebuildInd dialog(tables_, this);
    CenterWindow(&dialog);
    // The dialog starts the rebuild itself when shown and closes when the rebuild is done.
    dialog.exec();
  }
  // Clean-up of kept attachments runs after each rebuild.
  RemoveUnlistedAttachments();
  QApplication::restoreOverrideCursor();
  RefreshGrids();
  faxGrid_->setUpdatesEnabled(true);
  recFaxGrid_->setUpdatesEnabled(true);
  SetButtons();
}

// Kept copies of attached files go once no row of the outgoing log lists
// them (the rows were deleted and packed away). When a row's memo cannot be
// read nothing is removed, since its attachments are unknown.
void TMainScreen::RemoveUnlistedAttachments() {
  if (!tables_.FaxEngine.Active()) return;
  try {
    // Exceptions derived from std::exception are swallowed, and the command carries on.
    RemoveUnusedAttachments(AttachmentsOfLog(*tables_.FaxEngine.Data()));
  } catch (const std::exception&) {
  }
}

void TMainScreen::FaxlogCleanup1Click() {
  if (RefusedInReceiveMode()) return;
  bool deletedAnything = false;
  {
    TDMForm form(tables_.EngineEnv, tables_.RecEngine, tables_.FaxEngine, this);
    CenterWindow(&form);
    ShowModal(form);
    // Read before the form goes out of scope.
    deletedAnything = form.DeletedAnything();
  }
  // The clean-up window put the logs' filters back: the grids reread them.
  RefreshGrids();
  // A clean-up that deleted rows is followed by an index rebuild, which also drops attachments no
  // row lists anymore.
  if (deletedAnything) mnuRebuildIndexesClick();
  SetButtons();
}

void TMainScreen::mnuShowHintClick() {
  QAction* action = actions_["mnuShowHint"];
  // The menu's checked state becomes the setting and is saved at once.
  Settings.ShowHints = action->isChecked();
  SaveSettings();
  ApplyHints();
  SetStatusText("");
}

void TMainScreen::ConfigurationInformation1Click() {
  TConfigurationInfo form(this);
  CenterWindow(&form);
  ShowModal(form);
}

void TMainScreen::mnuVirtualFolderClick() {
  std::error_code ec;
  // The folder is created first, so opening it works before the line has anything in it.
  std::filesystem::create_directories(VirtualLineFolder(), ec);
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(VirtualLineFolder())));
}

void TMainScreen::mnuVirtualLastFaxClick() {
  const QString file = QString::fromStdString(LastVirtualLineFax());
  if (file.isEmpty()) {
    ShowInformation(kVirtualLineEmptyNotice);
    return;
  }
  TFaxViewer viewer(file, "Received by the virtual fax line: " + file, {}, this);
  ShowModal(viewer);
}

QString TMainScreen::mnuVirtualCallInClick() {
  // The call reaches this program only when it listens on the virtual line.
  const bool listening = receiveMode_ && Settings.ComPort >= 0 && Settings.ComPort < kComPortCount &&
                         Settings.PortDevices[Settings.ComPort].rfind(kVirtualLinePath, 0) == 0;
  // Listening means receive mode is on and the configured slot's device path starts with
  // kVirtualLinePath (rfind at 0 is a prefix test); otherwise a notice is shown and the result is
  // empty.
  if (!listening) {
    ShowInformation(kVirtualCallInNotice);
    return {};
  }
  std::string error;
  const std::string fax = VirtualLineCallSample(error);
  // error carries the reason from either step: the sample call fills it when no fax path comes
  // back, and otherwise VirtualLineCallIn's returned text replaces it.
  if (fax.empty() || !(error = VirtualLineCallIn(fax)).empty()) {
    ShowInformation(QString::fromStdString("The virtual fax line cannot call: " + error));
    return {};
  }
  SetStatusText("The virtual fax line is calling...");
  // On success, the sample fax's path is returned to the caller.
  return QString::fromStdString(fax);
}

void TMainScreen::About1Click() {
  QMessageBox box(this);
  box.setWindowTitle("About Orvelle");
  box.setIconPixmap(QApplication::windowIcon().pixmap(48, 48));
  // Pointer size in bytes times 8, so 8 gives 64-bit.
  box.setText(QString("<b>Orvelle</b><br>%1-bit version<br>Version %2")
                  .arg(QT_POINTER_SIZE * 8)
                  .arg(kVersionText));
  box.setInformativeText("A fax program for Class 1, 2 and 2.0 fax modems.");
  CenterWindow(&box);
  box.exec();
}

QString TMainScreen::GetDatetimeAsString(TLogPage page) {
  const bool outgoing = page == TLogPage::Outgoing;
  TTableEngine& engine = outgoing ? tables_.FaxEngine : tables_.RecEngine;
  // Returns "" when the log is closed, "not sent" for an unsent outgoing row, and otherwise the
  // date and time in the locale's short form.
  if (!engine.Active()) return {};
  SyncCurrentRecord(page);
  const tables::Table& t = *engine.Data();
  if (outgoing && !t.GetValue("SENT").logical) return "not sent";
  QString result;
  const tables::Value date = t.GetValue(outgoing ? "DATESENT" : "DATEREC");
  int y, m, d;
  tables::YmdFromJulian(date.julian, y, m, d);
  const QDate qdate(y, m, d);
  // A zero or invalid Julian date reads "unknown"; a stored time such as "14:05" is shown in
  // locale form, and one that does not parse as hh:mm is shown as stored.
  result = date.julian && qdate.isValid() ? QLocale().toString(qdate, QLocale::ShortFormat) : "unknown";
  result += " at ";
  const QString stored = QString::fromStdString(TrimSpaces(t.GetString(outgoing ? "TIMESENT" : "TIMEREC")));
  const QTime time = QTime::fromString(stored, "hh:mm");
  result += time.isValid() ? QLocale().toString(time, QLocale::ShortFormat) : stored;
  return result;
}

// ---------------------------------------------------------------- sending

void TMainScreen::SendButtonClick() {
  // Sending is refused in receive mode and from the incoming page, and beeps when there is no
  // outgoing row.
  if (receiveMode_) {
    ShowInformation(kSendInReceiveModeNotice);
    return;
  }
  if (CurrentPage() == TLogPage::Incoming) {
    ShowInformation("Please switch to the Outgoing Faxes tab\rand highlight a fax to send");
    return;
  }
  if (!LogHasRow(tables_.FaxEngine, *faxModel_)) {
    Beep();
    return;
  }
  // The hourglass covers rendering the selected row into a fax file.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SetStatusText("Preparing files for viewing...");
  QCoreApplication::processEvents();
  QString faxFile;
  try {
    // Rendering failures arrive as exceptions; an empty name is a failure without one.
    faxFile = CreateFaxFile();
  } catch (const std::exception& e) {
    // A rendering failure: the cursor, status line and button bar are put
    // back and the error shown.
    QApplication::restoreOverrideCursor();
    // Rendering may have turned the button bar off through EnableButtonBar, so it is turned back
    // on.
    buttonBar_->setEnabled(true);
    SetStatusText("");
    ShowInformation(QString::fromStdString(e.what()));
    return;
  }
  if (faxFile.isEmpty()) {
    QApplication::restoreOverrideCursor();
    ShowInformation("Error creating fax file");
    SetStatusText("");
    return;
  }
  // The record is remembered so the outcome can go back to this row after the dialog.
  const uint32_t record = tables_.FaxEngine.RecNo();
  const tables::Table& row = *tables_.FaxEngine.Data();
  QString result, number;
  {
    TSendFaxForm form(this);
    CenterWindow(&form);
    form.FaxFile = faxFile;
    form.ToLabel->setText(FieldText(row, "RECIPIENT"));
    form.Subjectlabel->setText(FieldText(row, "SUBJECT"));
    form.Number = FieldText(row, "PHONE");
    // The dialog's port number is ComPort + 1, never below 0.
    form.FxComPort1.SetComNumber(static_cast<uint16_t>(std::max(0, Settings.ComPort + 1)));
    form.sfDialPrefix->setText(QString::fromStdString(Settings.DialPrefix));
    form.sfDialsuffix->setText(QString::fromStdString(Settings.DialSuffix));
    form.DisablePrefix->setChecked(Settings.PrefixDisable);
    form.DisableSuffix->setChecked(Settings.SuffixDisable);
    CenterWindow(&form);
    SetStatusText("");
    QCoreApplication::processEvents();
    // The hourglass stays off while the dialog is up; the dialog sets its own.
    QApplication::restoreOverrideCursor();
    ShowModal(form);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Result, number and dialing options are read from the form before it goes out of scope.
    result = form.Result();
    buttonBar_->setEnabled(true);
    number = form.sfPhoneNumber->text();
    // The dialing prefix, suffix and their disable boxes go back into Settings and are saved; a
    // save error is shown and the outcome is still stored.
    Settings.DialPrefix = form.sfDialPrefix->text().toStdString();
    Settings.DialSuffix = form.sfDialsuffix->text().toStdString();
    Settings.PrefixDisable = form.DisablePrefix->isChecked();
    Settings.SuffixDisable = form.DisableSuffix->isChecked();
    try {
      SaveSettings();  // also keeps the "AT" put in front of the reset strings
    } catch (const std::exception& e) {
      ShowInformation(QString::fromStdString(e.what()));
    }
  }
  std::error_code ec;
  // The rendered file is removed whatever the result, with errors ignored.
  std::filesystem::remove(faxFile.toStdString(), ec);
  // The outcome goes into the row that was sent.
  if (tables_.FaxEngine.Active()) {
    tables_.FaxEngine.Go(record);
    tables::Table& table = *tables_.FaxEngine.Data();
    table.Edit();
    table.SetNumber("PAGES", rendering_.PageCount);
    // A blank result keeps the previous LASTRESULT, while PAGES and PHONE are always rewritten.
    if (!TrimSpaces(result.toStdString()).empty()) table.SetString("LASTRESULT", TableText(result));
    table.SetString("PHONE", TableText(number));
    const QString upper = result.toUpper();
    // A result of SENT or OK, in any letter case, marks the row sent with today's date and the
    // time as hh:mm.
    if (upper == "SENT" || upper == "OK") {
      table.SetLogical("SENT", true);
      table.SetDate("DATESENT", tables::TodayJulian());
      table.SetString("TIMESENT", QTime::currentTime().toString("hh:mm").toStdString());
    }
    table.Post();
    faxModel_->Refresh();
    SelectFaxRecord(record);
  }
  QApplication::restoreOverrideCursor();
  SetStatusText("");
  SetButtons();
}

// ---------------------------------------------------------------- viewing and printing

TFxFaxPrinter& TMainScreen::FaxPrinter() {
  // Created on first use: the printer is parented to this window, and its log is owned by
  // printLog_ and handed to it as a plain pointer.
  if (!faxPrinter_) {
    faxPrinter_ = new TFxFaxPrinter(this);
    SetUpFaxPrinter(*faxPrinter_, this);
    printLog_ = std::make_unique<TFxFaxPrinterLog>();
    faxPrinter_->FaxPrinterLog = printLog_.get();
  }
  return *faxPrinter_;
}

void TMainScreen::mnuViewPrintClick(bool print) {
  const TLogPage page = CurrentPage();
  const bool outgoing = page == TLogPage::Outgoing;
  TTableEngine& engine = outgoing ? tables_.FaxEngine : tables_.RecEngine;
  if (!LogHasRow(engine, outgoing ? *faxModel_ : *recModel_)) {
    Beep();
    return;
  }
  SyncCurrentRecord(page);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Pops every override cursor, however many were set, so each exit leaves the normal cursor.
  auto normalCursor = [] {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  };
  SetStatusText("Preparing files for viewing...");
  QCoreApplication::processEvents();
  // The spaces separate the parts of the information line shown with the fax.
  const QString spaces = "             ";
  QString file, information;
  if (!outgoing) {
    const tables::Table& row = *engine.Data();
    const std::string folder = ResolveCaseInsensitive(ProgramFolder(), "RECEIVE");
    // Incoming faxes are viewed straight from the receive folder, by their FAXFILE name.
    file = QString::fromStdString(folder + "/" + TrimSpaces(row.GetString("FAXFILE")));
    // A blank FAXFILE, or a path that is not a regular file, stops here.
    if (TrimSpaces(row.GetString("FAXFILE")).empty() || !QFileInfo(file).isFile()) {
      normalCursor();
      ShowInformation("Fax file is missing");
      SetStatusText("");
      return;
    }
    // Example: "From: " and the sender, spaces, "Received: " and date at time, spaces, "Fax File:
    // " and the absolute path in lower case.
    information = "From: " + QString::fromStdString(TrimSpaces(FieldText(row, "FROM").toStdString())) + spaces +
                  "Received: " + GetDatetimeAsString(TLogPage::Incoming) + spaces + "Fax File: " +
                  QFileInfo(file).absoluteFilePath().toLower();
  } else {
    try {
      // Outgoing faxes are rendered into a fresh file each time, and the file is removed at the
      // end.
      file = CreateFaxFile();
    } catch (const std::exception& e) {
      normalCursor();
      buttonBar_->setEnabled(true);
      SetStatusText("");
      ShowInformation(QString::fromStdString(e.what()));
      return;
    }
    if (file.isEmpty()) {
      normalCursor();
      buttonBar_->setEnabled(true);
      ShowInformation("Error creating fax file");
      SetStatusText("");
      return;
    }
    const tables::Table& row = *tables_.FaxEngine.Data();
    information = "To: " + FieldText(row, "RECIPIENT") + spaces + "Subject: " + FieldText(row, "SUBJECT") + spaces +
                  "Sent: " + GetDatetimeAsString(TLogPage::Outgoing);
  }
  if (print) {
    normalCursor();
    TFxFaxPrinter& printer = FaxPrinter();
    printLog_->LogFileName = ProgramFolder() + "FAXPRINT.LOG";
    printer.SetFileName(file);
    // With no pages, both first and last page are 0; otherwise the range is 1 to the page count.
    printer.FirstPageToPrint = printer.PageCount() > 0 ? 1 : 0;
    printer.LastPageToPrint = printer.PageCount();
    PrintWithOptions(printer, information, 0, this);
    printer.SetFileName({});  // a rendered file is about to go
  } else {
    SetStatusText("Loading viewer...");
    TFaxViewer viewer(file, information, {}, this);
    ShowModal(viewer);
  }
  buttonBar_->setEnabled(true);
  // Only a rendered outgoing file is removed; an incoming fax file stays.
  if (outgoing) QFile::remove(file);
  normalCursor();
  SetStatusText("");
}

QString TMainScreen::CreateFaxFile() {
  // The engine moves to the grid's row, then the renderer builds the file from that row.
  SyncCurrentRecord(TLogPage::Outgoing);
  return rendering_.CreateFaxFile(tables_.FaxEngine);
}

QString TMainScreen::StatusText() const { return status_->text(); }
void TMainScreen::SetStatusText(const QString& text) { status_->setText(text); }

QAction* TMainScreen::Action(const QString& name) const {
  // Looks the name up without inserting, so an unknown name gives nullptr.
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QPushButton* TMainScreen::Button(const QString& name) const {
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- closing

void TMainScreen::closeEvent(QCloseEvent* event) {
  // A refused query keeps the window open; otherwise FormClose saves state before the close is
  // accepted.
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

bool TMainScreen::FormCloseQuery() {
  // The question comes only while a fax is in progress; answering no keeps everything open.
  if (faxInProgress_ && !AskYesNo("You are receiving a fax. Exit the program?", "Exit")) return false;
  QCoreApplication::processEvents();
  // Models let go of their tables before the engines close, so no grid reads a closed table.
  faxModel_->SetTable(nullptr);
  recModel_->SetTable(nullptr);
  tables_.FaxEngine.Close();
  tables_.RecEngine.Close();
  QCoreApplication::processEvents();
  return true;
}

void TMainScreen::FormClose() {
  // Receive mode is left through the same toggle the Receive button uses.
  if (receiveMode_) ReceiveButtonClick();
  SetButtons();
  // Window placement and all settings are written; a settings write error is shown, not raised.
  SaveWindowPlacement(this);
  try {
    SaveSettings();
  } catch (const std::exception& e) {
    ShowInformation(QString::fromStdString(e.what()));
  }
}

// ---------------------------------------------------------------- dialogs

TRebuildInd::TRebuildInd(TFaxLogTables& tables, QWidget* parent) : QDialog(parent), tables_(tables) {
  // A wait dialog whose second label shows the rebuild's progress text.
  setWindowTitle("Rebuild Indexes");
  auto* layout = new QVBoxLayout(this);
  auto* wait = new QLabel("Please wait...", this);
  wait->setAlignment(Qt::AlignCenter);
  progress_ = new QLabel(this);
  progress_->setAlignment(Qt::AlignCenter);
  progress_->setMinimumWidth(360);
  layout->addWidget(wait);
  layout->addWidget(progress_);
}

QString TRebuildInd::ProgressText() const { return progress_->text(); }

void TRebuildInd::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // started_ limits the rebuild to the first show; later show events do nothing.
  if (started_) return;
  started_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Queued so the dialog is painted before the rebuild starts; each progress text updates
        // the label and pumps events so the label repaints.
        tables_.RebuildIndexes([this](const std::string& text) {
          progress_->setText(QString::fromStdString(text));
          QCoreApplication::processEvents();
        });
        // However the work ends, the dialog closes itself through a posted
        // message so the main window regains control.
        QMetaObject::invokeMethod(this, [this] { accept(); }, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

}  // namespace orv
