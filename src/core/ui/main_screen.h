// File: core/ui/main_screen.h
//
// The main window, "Orvelle ": the button bar, the outgoing and received fax
// logs on a two-page notebook with a tab strip, the status line, and the File
// and Help menus. It owns the four tables (through TFaxLogTables) and opens
// every other window modally.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "core/button_rules.h"
#include "compose/ui/fax_rendering.h"
#include "core/fax_tables.h"

class QAction;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableView;

namespace orv {

class TLogTableModel;
class TReceiveMode;

// Window-message numbers of the main window, kept as named constants; the
// messages themselves are queued calls.
inline constexpr int WM_USER = 0x400;
inline constexpr int kCloseMessage = WM_USER + 42;      // 1066: close the window
inline constexpr int kPlaySoundMessage = WM_USER + 43;  // 1067: play the receive sound

inline constexpr const char* kReceiveModeNotice =
    "You are in Fax Receive mode. This operation cannot be done\rwhile in Fax Receive mode. "
    "Click the Stop button to end\rFax Receive mode";
// Send's own wording of the refusal in receive mode.
inline constexpr const char* kSendInReceiveModeNotice =
    "You are in Fax Receive mode. You cannot send\rwhile in Fax Receive mode. Click the Stop button to end\rFax "
    "Receive mode";
inline constexpr const char* kVirtualLineEmptyNotice =
    "The virtual fax line has received no fax yet. Choose the virtual fax line (\"virtual:\") as the "
    "device of your port in Preferences, then send a fax to any number.";
inline constexpr const char* kVirtualCallInNotice =
    "The virtual fax line can call you while you receive faxes on it: choose the virtual fax line "
    "(\"virtual:\") as the device of your port in Preferences, click Receive, then try again.";

class TMainScreen : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainScreen(QWidget* parent = nullptr);
  ~TMainScreen() override;

  TFaxLogTables& Tables() { return tables_; }
  // Renders the current outgoing row into one OFA file (the caller deletes
  // it); "" when the fax has neither cover nor document. Sets the page count.
  QString CreateFaxFile();
  int LastRenderedPageCount() const { return rendering_.PageCount; }
  TLogPage CurrentPage() const;
  bool ReceiveMode() const { return receiveMode_; }
  void SetReceiveMode(bool on);
  bool FaxInProgress() const { return faxInProgress_; }
  void SetFaxInProgress(bool on) { faxInProgress_ = on; }

  // Hooks for the windows that later parts of the program supply.
  std::function<void()> OnQuickSetup;

  void SetButtons();
  // Toggles receive mode (the Receive button, "Receive Faxes", closing and
  // receiving at start-up come here).
  void ReceiveButtonClick();
  // Edit on the Incoming page: the notes of the current received fax.
  void EditReceivedFax();
  TReceiveMode& Receiver() { return *receive_; }
  void TabSet1Click(int index);
  void DeleteButtonClick();
  // Compose a new fax (a copy of the current one when the clone request is
  // set), edit the current one, the template and phone book windows.
  void NewbuttonClick();
  void EditButtonClick();
  void EditSentFax();
  void mnuCloneClick();
  void mnuCoverClick();
  void mnuPhoneBookClick();
  bool CloneRequest() const { return cloneRequest_; }
  // Renders the current outgoing fax, sends it from the send dialog and
  // writes the outcome into its row.
  void SendButtonClick();
  void mnuRebuildIndexesClick();
  // The log clean-up window; Rebuild Indexes follows when it deleted anything.
  void FaxlogCleanup1Click();
  void mnuShowHintClick();
  // View/Print: the current row's fax in the view window, or printed at
  // once when `print` (the Print button, tag 99).
  void mnuViewPrintClick(bool print);
  // The fax printer of the Print button (and of printing on receipt).
  class TFxFaxPrinter& FaxPrinter();
  // The Virtual Fax Line menu: its folder in the file manager, the last fax
  // its remote machine received in the view window, and a call from that
  // machine with a sample fax (only while receive mode listens on the
  // virtual line; answers the sample's file, or "" when refused).
  void mnuVirtualFolderClick();
  void mnuVirtualLastFaxClick();
  QString mnuVirtualCallInClick();
  void About1Click();
  // The configuration report window.
  void ConfigurationInformation1Click();
  // "not sent", or the date and time of the current row as the system writes them.
  QString GetDatetimeAsString(TLogPage page);
  // The status line's text.
  QString StatusText() const;
  void SetStatusText(const QString& text);
  // Refused in receive mode: shows the notice and returns true.
  bool RefusedInReceiveMode();
  // The grids' models (for tests and the views).
  TLogTableModel& FaxModel() { return *faxModel_; }
  TLogTableModel& RecModel() { return *recModel_; }
  QAction* Action(const QString& name) const;
  QPushButton* Button(const QString& name) const;
  // Posts a window message to itself (a queued call).
  void PostMessage(int message);
  bool FirstActivationPending() const { return firstActivation_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormActivate();
  bool FormCloseQuery();
  void FormClose();
  void BuildButtonBar();
  void BuildNotebook();
  void BuildMenus();
  QAction* AddAction(QMenu* menu, const QString& name, const QString& text, const QString& hint,
                     std::function<void()> handler, const QKeySequence& shortcut = {});
  // Makes the log's table current at the grid's selected row.
  void SyncCurrentRecord(TLogPage page);
  void RefreshGrids();
  bool LogHasRow(TTableEngine& engine, TLogTableModel& model);
  void FixOrder(TTableEngine& engine, TLogTableModel& model, const char* tag);
  bool NeedsReindex();
  void ApplyHints();
  // Fills the fax editor from the current outgoing row; the subject gets
  // the clone prefix when `clone`.
  void LoadFaxIntoEditor(class TFaxEditor& editor, bool clone);
  // Writes the fax editor into the outgoing row in append or edit state and
  // posts it.
  void StoreFaxFromEditor(class TFaxEditor& editor);
  void SelectFaxRecord(uint32_t record);
  void RemoveUnlistedAttachments();

  TFaxLogTables tables_;
  TFaxRendering rendering_;  // the two hidden editors and the fax converter
  bool firstActivation_ = true;
  bool receiveMode_ = false;
  bool faxInProgress_ = false;
  bool cloneRequest_ = false;

  QWidget* buttonBar_ = nullptr;
  QStackedWidget* notebook_ = nullptr;
  QTabBar* tabSet1_ = nullptr;
  class TFxFaxPrinter* faxPrinter_ = nullptr;
  std::unique_ptr<class TFxFaxPrinterLog> printLog_;
  QTableView* faxGrid_ = nullptr;
  QTableView* recFaxGrid_ = nullptr;
  QLabel* status_ = nullptr;
  TLogTableModel* faxModel_ = nullptr;
  TLogTableModel* recModel_ = nullptr;
  std::map<QString, QAction*> actions_;
  std::map<QString, QPushButton*> buttons_;
  std::unique_ptr<TReceiveMode> receive_;  // last: goes first
};

// The Rebuild Indexes dialog: "Please wait..." and a progress line; does the
// work when it first shows and closes itself through a queued close.
class TRebuildInd : public QDialog {
  Q_OBJECT
 public:
  TRebuildInd(TFaxLogTables& tables, QWidget* parent = nullptr);
  QString ProgressText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TFaxLogTables& tables_;
  QLabel* progress_ = nullptr;
  bool started_ = false;
};

}  // namespace orv
