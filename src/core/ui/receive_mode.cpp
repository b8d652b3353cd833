/*
 * Runs fax receive mode for the main window: it opens and checks the modem port, starts the
 * receiver, and turns the receiver's events into rows of the received-fax log, status text, a tray
 * icon, desktop notifications, a sound, optional printing and error windows. ReceiveButtonClick
 * switches between StartReceiveMode and StopReceiveMode, and each start clears recLog_, collects
 * its steps there and saves it when it stops or fails. The receiver reports through the lambdas
 * set in the constructor, and lastReceiveError_, currentReceivedFile_ and receivedPageCount_ carry
 * facts from one event to the next. Slow work such as printing, the sound and error windows is
 * queued so the receiver's event calls return quickly. The non-modal notice window and the notes
 * dialog are also built here.
 */
#include "core/ui/receive_mode.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSoundEffect>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "ui_base/modal.h"
#include "compose/ui/show_error_form.h"
#include "core/modem_helpers.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/ui/log_table_model.h"
#include "core/ui/main_screen.h"
#include "core/ui/single_instance.h"
#include "core/value_helpers.h"
#include "faximage/ui/fax_printer.h"
#include "faximage/windows/fax_view_form.h"
#include "tables/xbase_value.h"
#include "ui_base/window_helpers.h"

namespace orv {

namespace {

// The notice hides itself this long (15 s) after each show, because showEvent restarts the
// single-shot timer every time.
constexpr int kNoticeTimeoutMs = 15000;
// Longest note the notes dialog lets the user type, in characters.
constexpr int kNotesMax = 60;
constexpr const char* kFailureTitle = "Failed To Receive Incoming Fax";

// Conversions between std::string and QString, which go through UTF-8 in both directions.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string Str(const QString& s) { return s.toStdString(); }

// The system's long date, a blank and its long time.
std::string Timestamp() {
  // Uses the system locale's long formats, so the text of log lines varies with the user's locale.
  const QLocale locale = QLocale::system();
  const QDateTime now = QDateTime::currentDateTime();
  return Str(locale.toString(now.date(), QLocale::LongFormat) + " " + locale.toString(now.time(), QLocale::LongFormat));
}

void Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
// Pops every override cursor, not just one, so the two Hourglass calls a start can make (before
// the port work and after continuing without a modem) are both undone.
void NormalCursor() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

QLabel* CentredLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// ---------------------------------------------------------------- notice window

TStartingFaxForm::TStartingFaxForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  // The flags keep the notice above other windows and ask for a bare title bar, so it is meant to
  // go through Ok, a click on its text or the timer.
  setObjectName("StartingFaxForm");
  setWindowTitle("Starting Receive mode...");
  // Non-modal, so StartReceiveMode carries on while the notice is on screen.
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  // Both panels sit in one layout; ShowStarting and ShowReady keep exactly one of them visible.
  ReadyPanel = new QWidget(this);
  ReadyPanel->setObjectName("ReadyPanel");
  auto* ready = new QVBoxLayout(ReadyPanel);
  for (const char* line : {"Orvelle is in receive mode now", "To end receive mode, press the STOP button",
                           "While in receive mode, sending faxes is not possible"})
    ready->addWidget(CentredLabel(line, ReadyPanel));
  StartingPanel = new QWidget(this);
  StartingPanel->setObjectName("StartingPanel");
  auto* starting = new QVBoxLayout(StartingPanel);
  starting->addWidget(CentredLabel("Please wait while fax receive mode is started.....", StartingPanel));
  layout->addWidget(ReadyPanel);
  layout->addWidget(StartingPanel);
  auto* row = new QHBoxLayout;
  CheckBox1 = new QCheckBox("Do not show this again", this);
  OkButton = new QPushButton("Ok", this);
  row->addWidget(CheckBox1);
  row->addStretch();
  row->addWidget(OkButton);
  layout->addLayout(row);
  Timer1 = new QTimer(this);
  Timer1->setInterval(kNoticeTimeoutMs);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] {
    hide();
    Timer1->stop();
  });
  connect(OkButton, &QPushButton::clicked, this, [this] { close(); });
  // The setting changes as soon as the box is toggled, not on Ok; StartReceiveMode reads it before
  // showing the notice on the next start.
  connect(CheckBox1, &QCheckBox::toggled, this,
          [](bool on) { Settings.DisableReceivingFaxesNotification = on; });
  // A click on the panels or their texts hides the window.
  for (QWidget* w : {ReadyPanel, StartingPanel}) {
    // Only the panels and their labels are filtered, so clicks on the Ok button and the check box
    // still reach them.
    w->installEventFilter(this);
    for (QLabel* label : w->findChildren<QLabel*>()) label->installEventFilter(this);
  }
  resize(420, 160);
}

// While starting, the notice offers no controls, only the wait text.
void TStartingFaxForm::ShowStarting() {
  OkButton->hide();
  CheckBox1->hide();
  ReadyPanel->hide();
  StartingPanel->show();
}

void TStartingFaxForm::ShowReady() {
  OkButton->show();
  CheckBox1->show();
  ReadyPanel->show();
  StartingPanel->hide();
}

// Each show restarts the countdown, and hideEvent stops it, so a later show always gets the full
// 15 s.
void TStartingFaxForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Timer1->start();
}

void TStartingFaxForm::hideEvent(QHideEvent* event) {
  Timer1->stop();
  QDialog::hideEvent(event);
}

// Any mouse press on a filtered widget hides the notice and is consumed; every other event goes on
// as usual.
bool TStartingFaxForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    hide();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- notes dialog

TEditReceiveNotes::TEditReceiveNotes(QWidget* parent) : QDialog(parent) {
  setObjectName("EditReceiveNotes");
  setWindowTitle("Received Fax Notes");
  auto* layout = new QVBoxLayout(this);
  FromLabel = new QLabel("From: ", this);
  layout->addWidget(FromLabel);
  layout->addWidget(new QLabel("Notes", this));
  Notes = new QLineEdit(this);
  Notes->setMaxLength(kNotesMax);
  // Wide enough for about 62 average characters, so a full 60-character note fits without
  // scrolling.
  Notes->setMinimumWidth(Notes->fontMetrics().averageCharWidth() * 62);
  layout->addWidget(Notes);
  auto* row = new QHBoxLayout;
  row->addStretch();
  AcceptButton = new QPushButton("&Accept", this);
  AcceptButton->setDefault(true);
  CancelButton = new QPushButton("Cance&l", this);
  row->addWidget(AcceptButton);
  row->addWidget(CancelButton);
  layout->addLayout(row);
  // EditReceivedFax writes the notes back only on kModalOk; Cancel leaves the row unchanged.
  connect(AcceptButton, &QPushButton::clicked, this, [this] { done(kModalOk); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(kModalCancel); });
}

// ---------------------------------------------------------------- receive mode

TReceiveMode::TReceiveMode(TMainScreen& main) : QObject(&main), main_(main) {
  // The port as the main window holds it.
  FxComPort1.SetComNumber(1);
  // The port is configured once here; its COM number is set again from the settings on every
  // start, and with AutoOpen off it opens only through OpenComPort.
  FxComPort1.SetInSize(8192);
  FxComPort1.SetOutSize(8192);
  FxComPort1.SetAutoOpen(false);
  FxComPort1.SetHWFlowOptions(hwfUseRTS | hwfRequireCTS);
  FxComPort1.SetBufferFull(7372);
  FxComPort1.SetBufferResume(819);
  FxComPort1.SetTapiMode(tmOff);
  FxComPort1.SetTraceName("FAXCOM.TRC");
  FxComPort1.SetLogName("FAXCOM.LOG");

  // The receiver uses marshaller_ and components_, so the destructor resets it explicitly before
  // any member is destroyed.
  receiver_ = std::make_unique<TFxReceiveFax>(&marshaller_, &components_);
  TFxReceiveFax& fax = *receiver_;
  fax.SetComPort(&FxComPort1);
  fax.SetFaxFileExt("OFA");
  fax.SetConstantStatus(true);
  fax.SetDestinationDir(ResolveCaseInsensitive(ProgramFolder(), kReceiveFolderName));
  fax.SetNamingMode(1);
  // Each callback drops its sender argument and forwards to a member of this class.
  fax.OnFaxAccept = [this](TFxCustomReceiveFax&, bool& accept) { FxReceiveFax1FaxAccept(accept); };
  fax.OnFaxStatus = [this](TFxCustomAbstractFax&, bool first, bool last) { FxReceiveFax1FaxStatus(first, last); };
  fax.OnFaxError = [this](TFxCustomAbstractFax&, int code) { FxReceiveFax1FaxError(code); };
  fax.OnFaxLog = [this](TFxCustomAbstractFax&, TFaxLogCode code) { FxReceiveFax1FaxLog(code); };
  fax.OnFaxFinish = [this](TFxCustomAbstractFax&, int code) { FxReceiveFax1FaxFinish(code); };

  // Parented to this object, so it goes with it; header and footer are off and pages print one per
  // sheet.
  fxFaxPrinter1_ = new TFxFaxPrinter(this);
  fxFaxPrinter1_->FaxHeader.Caption = "FILE: $F";
  fxFaxPrinter1_->FaxHeader.Enabled = false;
  fxFaxPrinter1_->FaxFooter.Caption = "Page: $P of $N";
  fxFaxPrinter1_->FaxFooter.Enabled = false;
  fxFaxPrinter1_->MultiPage = false;
  // While a fax prints, pending messages run.
  fxFaxPrinter1_->OnFaxPrintStatus = [](TFxFaxPrinter&, int) { QCoreApplication::processEvents(); };

  // One notice, parented to the main window and reused by every start.
  notice_ = new TStartingFaxForm(&main_);
  notice_->hide();
}

TReceiveMode::~TReceiveMode() {
  // A receiver still running is cancelled and its port closed before the
  // components it uses go.
  if (FxComPort1.Open()) {
    try {
      // A destructor must not throw, so failures of the abort or the close are swallowed.
      receiver_->AbortFax();
      FxComPort1.SetOpen(false);
    } catch (...) {
    }
  }
  receiver_.reset();
}

void TReceiveMode::AddtoLastRecLog(const std::string& line) { recLog_.Add(line); }

// Each start clears recLog_, so the saved file holds only the latest attempt, stamped with the
// current time.
void TReceiveMode::SaveLocalRecLog() { recLog_.Save(ProgramFolder() + kLastRecLogName, Timestamp()); }

void TReceiveMode::SetCaption(bool receiving) {
  // The button is looked up by name; it reads STOP while receiving and &Receive otherwise.
  QPushButton* button = main_.Button("ReceiveButton");
  button->setText(receiving ? "STOP" : "&Receive");
  button->setToolTip(receiving ? "Stop receiving faxes" : "Start receiving faxes");
}

void TReceiveMode::ReceiveButtonClick() {
  if (main_.ReceiveMode())
    StopReceiveMode();
  else
    StartReceiveMode();
}

// Every failing step shows its own window, saves the log and throws "abandoned"; the catch below
// only records the failure, and the block after it restores the stopped state. Exceptions from the
// receiver calls land in the same path.
void TReceiveMode::StartReceiveMode() {
  Hourglass();
  lastReceiveError_ = 0;
  recLog_.Clear();
  AddtoLastRecLog("Start:" + Timestamp());
  // Switches to the Incoming page (tab 1), where received faxes appear.
  main_.TabSet1Click(1);
  CenterWindow(notice_);
  notice_->ShowStarting();
  // Lets pending paints and the cursor change run before the port work, which can block.
  QCoreApplication::processEvents();

  bool started = false;
  try {
    // Receive mode is turned on before the port work and turned off again on the failure path.
    main_.SetReceiveMode(true);
    QCoreApplication::processEvents();
    main_.SetStatusText("Starting receive mode...");

    const TReceiverSettings config = ReceiverSettings(Settings);
    const int n = config.ComNumber;
    TFxReceiveFax& fax = *receiver_;
    FxComPort1.SetComNumber(static_cast<uint16_t>(n));
    // Out-of-range settings are clamped before the casts: a fax class of 7 becomes 4, and an
    // answer-on-ring of -1 becomes 0 instead of wrapping to a large unsigned value.
    fax.SetFaxClass(static_cast<TFaxClass>(std::clamp(config.FaxClass, 0, 4)));
    fax.SetStationID(config.StationId);
    fax.SetAnswerOnRing(static_cast<uint16_t>(std::max(0, config.AnswerOnRing)));
    fax.SetDesiredBPS(config.DesiredBps);
    fax.SetDesiredECM(config.DesiredEcm);
    fax.SetDesiredTwoDim(config.DesiredTwoDim);
    // An empty init string leaves the receiver's current one in place.
    if (!config.ModemInit.empty()) fax.SetModemInit(config.ModemInit);
    // The receive folder is resolved again on each start rather than kept from the constructor.
    fax.SetDestinationDir(ResolveCaseInsensitive(ProgramFolder(), kReceiveFolderName));

    // For n = 3 this gives "COM3"; it is used only in log lines.
    const std::string com = "COM" + std::to_string(n);
    AddtoLastRecLog("Opening com port: " + com);
    std::string openError;
    if (!OpenComPort(FxComPort1, openError)) {
      notice_->hide();
      main_.SetStatusText("");
      AddtoLastRecLog("Error opening com port: " + com);
      AddtoLastRecLog("Message:" + openError);
      NormalCursor();
      ShowErrorWindow("Error Opening Communications Port", Q(OpenPortErrorText(openError, n)), false);
      SaveLocalRecLog();
      throw std::runtime_error("abandoned");
    }

    AddtoLastRecLog("Opened com port OK");
    AddtoLastRecLog("Checking for modem");
    if (!ModemResponds(FxComPort1)) {
      AddtoLastRecLog("Error checking for modem");
      notice_->hide();
      NormalCursor();
      // The user may go on without a modem answer; declining closes the port and abandons the
      // start, while continuing restores the hourglass.
      if (!AskContinueWindow("No Response From Modem", Q(NoModemResponseText(n)), false)) {
        FxComPort1.SetOpen(false);
        main_.SetStatusText("");
        AddtoLastRecLog("Exit");
        SaveLocalRecLog();
        throw std::runtime_error("abandoned");
      }
      Hourglass();
    }

    if (!Settings.ResetString.empty()) {
      AddtoLastRecLog("Sending reset string: " + Settings.ResetString);
      main_.SetStatusText("Sending reset string...");
      // The setting takes the form it was sent in ("&F" becomes "AT&F").
      if (!SendModemCommand(FxComPort1, Settings.ResetString)) {
        AddtoLastRecLog("Failure sending reset string: " + Settings.ResetString);
        notice_->hide();
        NormalCursor();
        FxComPort1.SetOpen(false);
        ShowErrorWindow("Unable to Continue", Q(ResetFailureText(Settings.ResetString, n)), false);
        main_.SetStatusText("");
        AddtoLastRecLog("Exiting...");
        SaveLocalRecLog();
        throw std::runtime_error("abandoned");
      }
    }

    for (const std::string& entry : ReceiveConfigurationLogEntries(Settings)) AddtoLastRecLog(entry);
    // The notice appears only if the user has not turned it off; if it stays hidden, ShowReady
    // below only switches its panels.
    if (!Settings.DisableReceivingFaxesNotification) notice_->show();
    AddtoLastRecLog("StartReceive");
    fax.BeginReceive();
    SetCaption(true);
    notice_->ShowReady();
    // Reached only when every step above passed and BeginReceive returned.
    started = true;
  } catch (...) {
    started = false;
  }

  if (!started) {
    notice_->hide();
    main_.SetStatusText("");
    NormalCursor();
    // A port left open by a failing step is closed too.
    if (FxComPort1.Open()) {
      try {
        FxComPort1.SetOpen(false);
      } catch (...) {
      }
    }
    main_.SetReceiveMode(false);
    SetCaption(false);
    AddtoLastRecLog("Error...");
    SaveLocalRecLog();
  }
  // Both outcomes end here; the signal carries the real mode, which is false after a failure.
  main_.SetButtons();
  NormalCursor();
  UpdateTray();
  emit ReceiveModeChanged(main_.ReceiveMode());
}

// Any throw during abort, reset or close skips the remaining steps, but the state below is reset
// either way.
void TReceiveMode::StopReceiveMode() {
  notice_->hide();
  Hourglass();
  try {
    receiver_->AbortFax();
    QCoreApplication::processEvents();
    if (!Settings.ResetAfterString.empty()) {
      main_.SetStatusText("Sending AFTER reset string...");
      QCoreApplication::processEvents();
      SendModemCommand(FxComPort1, Settings.ResetAfterString);  // its outcome does not matter
    }
    FxComPort1.SetOpen(false);
    QCoreApplication::processEvents();
  } catch (...) {
  }
  main_.SetReceiveMode(false);
  // Cleared here too, so a fax cut off by the stop does not leave a fax marked as in progress.
  main_.SetFaxInProgress(false);
  NormalCursor();
  SetCaption(false);
  main_.SetStatusText("");
  AddtoLastRecLog("Stopped receive mode:" + Timestamp());
  SaveLocalRecLog();
  main_.SetButtons();
  UpdateTray();
  emit ReceiveModeChanged(false);
}

// ---------------------------------------------------------------- receiver events

void TReceiveMode::FxReceiveFax1FaxAccept(bool& accept) {
  // Every call is accepted; the error is cleared so a later failure reports only this call's
  // error.
  accept = true;
  main_.SetFaxInProgress(true);
  lastReceiveError_ = 0;
}

void TReceiveMode::FxReceiveFax1FaxStatus(bool first, bool last) {
  UpdateValues();
  // UpdateValues has just copied the page number, but the first status of a fax always resets the
  // count to 0; the last status ends the fax in progress.
  if (first) receivedPageCount_ = 0;
  if (last) main_.SetFaxInProgress(false);
}

// Only stored here; FaxReceiveFailed reads and clears it, and start and accept reset it.
void TReceiveMode::FxReceiveFax1FaxError(int code) { lastReceiveError_ = code; }

void TReceiveMode::FxReceiveFax1FaxLog(TFaxLogCode code) {
  switch (code) {
    case LogReceiveStart:
      // Noted at the start as a fallback for when FaxFile is empty later.
      currentReceivedFile_ = Q(receiver_->FaxFile());
      break;
    case LogReceiveOk:
      FaxReceivedOk();
      break;
    case LogReceiveFail:
      FaxReceiveFailed();
      break;
    default:
      break;
  }
}

// The receiver ended by itself while receive mode is on (the modem would
// not initialise, the device went away): receive mode ends, so the window
// does not claim to wait for calls that nobody answers. The finish of a
// stop arrives after receive mode is off and is ignored.
void TReceiveMode::FxReceiveFax1FaxFinish(int code) {
  // Returns when receive mode is already off (the finish that follows a stop) or while a session
  // is still running.
  if (!main_.ReceiveMode() || receiver_->SessionActive()) return;
  StopReceiveMode();
  // Receive mode is stopped first, so the error window appears with the Receive button back; a
  // code of 0 gives an empty error text.
  const std::string errorText = code ? TFxCustomAbstractFax::ErrorText(code) : "";
  ShowErrorWindow(kFailureTitle, Q(ReceiveFailureText(errorText)), false);
}

void TReceiveMode::UpdateValues() {
  const TFxReceiveFax& fax = *receiver_;
  receivedPageCount_ = fax.PageNumber();
  const std::string text = ReceiveStatusText(TFxCustomAbstractFax::ProgressText(fax.ProgressCode()),
                                             fax.RemoteStationId(), fax.BytesDone(), fax.PageNumber());
  main_.SetStatusText(Q(text));
  // StatusHidesNotice decides from the status text whether the notice gives way.
  if (notice_->isVisible() && StatusHidesNotice(text)) notice_->hide();
  emit StatusUpdated(Q(text));
}

void TReceiveMode::FaxReceivedOk() {
  main_.SetFaxInProgress(false);
  // The file the receiver names now, or the one it named at the start.
  std::string file = receiver_->FaxFile();
  if (file.empty()) file = Str(currentReceivedFile_);
  // The page count of the fax just closed: the last status may have come
  // before its last page.
  receivedPageCount_ = std::max(receivedPageCount_, receiver_->PageNumber());
  TTableEngine& engine = main_.Tables().RecEngine;
  // Without an open table no row is written, but the sound, the tray and the notification below
  // still happen.
  if (tables::Table* table = engine.Data()) {
    const QTime now = QTime::currentTime();
    table->Append();
    table->SetDate("DATEREC", tables::TodayJulian());
    table->SetString("TIMEREC", ReceivedTimeText(now.hour(), now.minute()));
    table->SetString("FROM", receiver_->RemoteStationId());
    table->SetNumber("PAGES", receivedPageCount_);
    // Only the file's name is stored, not its folder.
    table->SetString("FAXFILE", FileNameOnly(file));
    table->Post();
  }
  QCoreApplication::processEvents();
  // The table is reopened and the model refreshed so the grid lists the new row.
  main_.Tables().RecTableCloseAndOpen();
  main_.RecModel().Refresh();
  QCoreApplication::processEvents();
  QMetaObject::invokeMethod(this, [this] { PlayReceiveSound(); }, Qt::QueuedConnection);  // kPlaySoundMessage
  main_.SetButtons();
  // The full path, which the tray's Last received fax item opens.
  lastStoredFile_ = Q(file);
  UpdateTray();
  // The body names the trimmed sender id, or the file's name when the sender gave none; passing
  // the file adds the Open action.
  Notify("Fax received",
         receiver_->RemoteStationId().empty() ? QFileInfo(Q(file)).fileName()
                                              : "From: " + Q(TrimSpaces(receiver_->RemoteStationId())),
         Q(file));
  emit FaxStored(Q(file));
  // Printing can take long: it runs after the receiver's hand-over returns,
  // so the receiver is not held up (its hand-overs give up after 1 s).
  if (Settings.PrintOnReceipt) {
    const QString printed = Q(file);
    QMetaObject::invokeMethod(this, [this, printed] { PrintOnReceipt(printed); }, Qt::QueuedConnection);
  }
}

void TReceiveMode::PrintOnReceipt(const QString& file) {
  TFxFaxPrinter& printer = *fxFaxPrinter1_;
  const QString name = Q(Settings.PrintOnReceiptPrinter);
  // The printer is chosen by name unless the setting names the default printer; a name that is not
  // installed keeps the current printer.
  if (name != kDefaultWindowsPrinter) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (!info.isNull()) printer.Printer().setPrinterName(name);  // else the current printer stays
  }
  printer.SetFileName(file);
  // Prints from 1 to the page count; a file with no pages gives a range of 0 to 0.
  printer.FirstPageToPrint = printer.PageCount() > 0 ? 1 : 0;
  printer.LastPageToPrint = printer.PageCount();
  printer.PrintFax();
  // The file name is cleared after printing.
  printer.SetFileName({});
  emit FaxPrinted(file);
}

void TReceiveMode::FaxReceiveFailed() {
  main_.SetFaxInProgress(false);
  const std::string errorText = lastReceiveError_ ? TFxCustomAbstractFax::ErrorText(lastReceiveError_) : "";
  const QString message = Q(ReceiveFailureText(errorText));
  lastReceiveError_ = 0;
  // The partial file goes now, while the name is known (the receiver clears
  // its FaxFile once this hand-over returns).
  std::string file = receiver_->FaxFile();
  if (file.empty()) file = Str(currentReceivedFile_);
  // The partial file is deleted only if it exists as a regular file.
  if (!file.empty() && QFileInfo(Q(file)).isFile()) QFile::remove(Q(file));
  currentReceivedFile_.clear();
  // The notification shows only the text after the last "\r\n", or the whole message when there is
  // none.
  Notify(kFailureTitle, message.section("\r\n", -1).trimmed(), {});
  // The window, which closes itself after 30 s, is shown after the
  // hand-over returns, so the receiver goes on waiting for calls meanwhile.
  const QString shown = Q(errorText.empty() ? std::string("Unknown error") : errorText);
  QMetaObject::invokeMethod(
      this,
      [this, message, shown] {
        ShowErrorWindow(kFailureTitle, message, false);
        emit ReceiveFailed(shown);
      },
      Qt::QueuedConnection);
}

void TReceiveMode::PlayReceiveSound() {
  const QString wav = Q(Settings.WavFile);
  // Nothing plays without a setting or when the file is missing.
  if (wav.isEmpty() || !QFileInfo(wav).isFile()) return;
  if (!sound_) sound_ = new QSoundEffect(this);
  // The source is set on every play, so a changed sound setting is picked up; the effect object is
  // created once and reused.
  sound_->setSource(QUrl::fromLocalFile(QFileInfo(wav).absoluteFilePath()));
  sound_->play();
  ++soundsPlayed_;
}

// ---------------------------------------------------------------- notes

void TReceiveMode::EditReceivedFax() {
  TTableEngine& engine = main_.Tables().RecEngine;
  tables::Table* table = engine.Data();
  if (!table) return;
  // The record number is noted before the modal dialog, because a fax received while it is open
  // appends a row and moves the table; 0 leaves the current row as it is.
  const uint32_t record = table->RecNo();
  TEditReceiveNotes notes(&main_);
  notes.Notes->setText(Q(TrimSpaces(table->GetString("NOTES"))));
  notes.FromLabel->setText("From: " + Q(TrimSpaces(table->GetString("FROM"))));
  CenterWindow(&notes);
  if (ShowModal(notes) != kModalOk) return;
  if (record > 0) engine.Go(record);
  table->Edit();
  table->SetString("NOTES", Str(notes.Notes->text()));
  table->Post();
  main_.RecModel().Refresh();
}

// ---------------------------------------------------------------- tray and notifications

void TReceiveMode::UpdateTray() {
  const bool on = main_.ReceiveMode();
  // Without a system tray nothing happens; otherwise the icon is created on first use and shown
  // only while receiving.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  if (!tray_) {
    // Uses the main window's icon, or a standard style icon when the window has none.
    tray_ = new QSystemTrayIcon(main_.windowIcon().isNull()
                                    ? QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon)
                                    : main_.windowIcon(),
                                this);
    trayMenu_ = new QMenu(&main_);
    trayMenu_->addAction("Stop", this, [this] {
      // Stop does nothing once receive mode is already off.
      if (main_.ReceiveMode()) ReceiveButtonClick();
    });
    trayMenu_->addAction("Show", this, [this] { RaiseWindow(&main_); });
    QAction* last = trayMenu_->addAction("Last received fax", this, [this] {
      if (lastStoredFile_.isEmpty() || !QFileInfo(lastStoredFile_).isFile()) return;
      TFaxViewer viewer(lastStoredFile_, {}, {}, &main_);
      ShowModal(viewer);
    });
    last->setObjectName("TrayLastFax");
    tray_->setContextMenu(trayMenu_);
  }
  for (QAction* a : trayMenu_->actions())
    if (a->objectName() == "TrayLastFax") a->setEnabled(!lastStoredFile_.isEmpty());
  tray_->setToolTip(on ? "Orvelle: receiving faxes" : "Orvelle");
  tray_->setVisible(on);
}

// A desktop notification through the freedesktop notification service on
// the session bus; nothing when there is no bus or no service.
void TReceiveMode::Notify(const QString& summary, const QString& body, const QString& file) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered("org.freedesktop.Notifications").value())
    return;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
  QStringList actions;
  if (!file.isEmpty()) actions << "open" << "Open";
  // Arguments follow the service's Notify call: application name, id 0 for a new notification,
  // icon name, summary, body, action key and label pairs, hints, and -1 for the server's default
  // timeout.
  call << QString("Orvelle") << 0u << QString("printer") << summary << body << actions << QVariantMap() << -1;
  // Waits up to 1 s for the service to answer with the notification's id.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() || file.isEmpty()) return;
  const uint id = reply.arguments().first().toUInt();
  notified_[id] = file;
  // The ActionInvoked signal is connected once; if connecting fails, it is tried again on the next
  // notification.
  if (!actionsConnected_)
    actionsConnected_ = bus.connect("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications", "ActionInvoked", this,
                                    SLOT(NotificationAction(uint, QString)));
}

// The "Open" action of a notification shows its fax in the view window.
void TReceiveMode::NotificationAction(uint id, const QString& action) {
  // The signal arrives for every notification on the bus; ids this object did not store, and
  // actions other than open, are ignored.
  const auto it = notified_.find(id);
  if (it == notified_.end() || action != "open") return;
  const QString file = it->second;
  // The entry is removed, so each notification opens its fax at most once.
  notified_.erase(it);
  if (!QFileInfo(file).isFile()) return;
  RaiseWindow(&main_);
  TFaxViewer viewer(file, {}, {}, &main_);
  ShowModal(viewer);
}

}  // namespace orv
