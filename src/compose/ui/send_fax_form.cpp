/*
 * Builds the Send Fax dialog and runs one send attempt at a time. The constructor wires the port,
 * sender and status components together. SendFaxButtonClick goes through these steps in order:
 * check the number, refuse re-entry through sending_, open the port, check for the modem, send the
 * reset string, and log the configuration. ConfigureAndStart then sets up the sender and starts
 * it. The session's end comes back in FxSendFax1FaxFinish, which closes the port and shows the
 * outcome. Every early stop and every finish saves the log and emits AttemptEnded through
 * EndAttempt, while Close is refused as long as sending_ is set.
 */
#include "compose/ui/send_fax_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/error_text.h"
#include "compose/ui/show_error_form.h"
#include "core/modem_helpers.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "faximage/ui/qt_text_rasteriser.h"
#include "ui_base/help.h"
#include "ui_base/window_helpers.h"

namespace orv {

namespace {

// A function-local static, so the runner given to SetPreferencesRunner is shared by every form. An
// empty runner disables the Preferences button when a form is built.
TPreferencesRunner& PreferencesRunner() {
  static TPreferencesRunner runner;
  return runner;
}

std::string Str(const QString& text) { return text.toStdString(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The current date and time in the system's long date and long time formats.
std::string Timestamp() {
  const QLocale locale = QLocale::system();
  const QDateTime now = QDateTime::currentDateTime();
  return Str(locale.toString(now.date(), QLocale::LongFormat) + " " + locale.toString(now.time(), QLocale::LongFormat));
}

// Clamps before narrowing so out-of-range settings saturate instead of wrapping: -5 becomes 0 and
// 70000 becomes 65535.
uint16_t Word(int value) { return static_cast<uint16_t>(std::clamp(value, 0, 65535)); }

// "Arial" at 8 points, as pixels at the 96 pixels per inch fax fonts are
// measured in.
constexpr int kAlternateHeaderFontPixels = 11;

// Plain text also stops markup in a recipient or subject from being rendered as rich text.
QLabel* NoAccelLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);  // "&" shows as itself
  return label;
}

}  // namespace

// Forms built earlier keep the enabled state their constructor chose, but PreferencesButtonClick
// reads the runner again at click time.
void SetPreferencesRunner(TPreferencesRunner runner) { PreferencesRunner() = std::move(runner); }

TSendFaxForm::TSendFaxForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SendFaxForm");
  setWindowTitle("Send Fax");
  // No border icons: the dialog is left through "C&lose" (or Escape).
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  auto* upper = new QFrame(this);
  upper->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(upper);
  int row = 0;
  grid->addWidget(new QLabel("To:", upper), row, 0);
  ToLabel = NoAccelLabel(upper, "ToLabel");
  grid->addWidget(ToLabel, row++, 1, 1, 2);
  grid->addWidget(new QLabel("Subject:", upper), row, 0);
  Subjectlabel = NoAccelLabel(upper, "Subjectlabel");
  grid->addWidget(Subjectlabel, row++, 1, 1, 2);

  // Places the caption in column 0 and the edit in column 1 but leaves row alone. Each caller
  // advances it, so a checkbox can share the row in column 2.
  auto addEdit = [&](const char* caption, const char* name, const char* hint) {
    auto* label = new QLabel(caption, upper);
    auto* edit = new QLineEdit(upper);
    edit->setObjectName(name);
    edit->setToolTip(hint);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
  };
  sfPhoneNumber = addEdit("&Fax Number to dial:", "sfPhoneNumber", "Enter the recipient phone # here");
  sfPhoneNumber->setMaxLength(25);
  // The number has no checkbox beside it, so the row is advanced here rather than after a
  // checkbox.
  ++row;
  sfDialPrefix = addEdit("&Dial prefix (dial before the fax#):", "sfDialPrefix",
                         "Enter the dial prefix here (i.e. calling card number).  \r...Do not include 'ATD' or "
                         "a 'T' or 'P' tone/pulse modifier in the dial prefix. \r...Use a comma to insert a 2 "
                         "second pause. ");
  DisablePrefix = new QCheckBox("Disable Prefix", upper);
  DisablePrefix->setObjectName("DisablePrefix");
  DisablePrefix->setToolTip("Click here to temporarily disable use of the Dial prefix");
  grid->addWidget(DisablePrefix, row++, 2);
  sfDialsuffix = addEdit("&Dial suffix (dial after the fax#):", "sfDialsuffix",
                         "Enter the dial suffix (i.e. an access code) here.\r...Do not include 'ATD' or a 'T' or "
                         "'P' tone/pulse modifier in the dial suffix. \r...Use a comma to insert a 2 second "
                         "pause. ");
  DisableSuffix = new QCheckBox("Disable Suffix", upper);
  DisableSuffix->setObjectName("DisableSuffix");
  DisableSuffix->setToolTip("Click here to temporarily disable use of the Dial suffix");
  grid->addWidget(DisableSuffix, row++, 2);
  auto* configuration = new QLabel("Configuration:", upper);
  QFont bold = configuration->font();
  bold.setBold(true);
  configuration->setFont(bold);
  grid->addWidget(configuration, row++, 0, 1, 3);
  SetupDisplayMemo = new QPlainTextEdit(upper);
  SetupDisplayMemo->setObjectName("SetupDisplayMemo");
  SetupDisplayMemo->setReadOnly(true);
  // Tall enough for about eleven lines of the configuration summary at the memo's font.
  SetupDisplayMemo->setMinimumHeight(SetupDisplayMemo->fontMetrics().height() * 11);
  grid->addWidget(SetupDisplayMemo, row++, 0, 1, 3);
  status = new QLabel(upper);
  status->setObjectName("status");
  grid->addWidget(status, row++, 0, 1, 3);
  layout->addWidget(upper, 1);

  auto* buttons = new QHBoxLayout;
  auto addButton = [&](const char* caption, const char* name, const char* hint) {
    auto* b = MakeButton(this, name, caption, hint ? hint : "");
    buttons->addWidget(b);
    return b;
  };
  PreferencesButton = addButton("Preferences", "PreferencesButton", "Load the Preferences screen");
  SendFaxButton = addButton("&Send Fax Now", "SendFaxButton", "Attempt to send the fax");
  SendFaxButton->setDefault(true);
  Helpbutton = addButton("&Help", "Helpbutton", "Get Windows help for Send Fax");
  ProblemSolverButton = addButton("Technical Help", "ProblemSolverButton", nullptr);
  buttons->addStretch();
  CloseButton = addButton("C&lose", "CloseButton", "Close the Send Fax dialog");
  layout->addLayout(buttons);
  resize(560, 480);

  connect(SendFaxButton, &QPushButton::clicked, this, [this] { SendFaxButtonClick(); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
  connect(PreferencesButton, &QPushButton::clicked, this, [this] { PreferencesButtonClick(); });
  connect(Helpbutton, &QPushButton::clicked, this, [] { OpenHelpContext(kHelpSendFax); });
  connect(ProblemSolverButton, &QPushButton::clicked, this, [] { ShowProblemSolver(); });
  // Checked once at construction: with no runner registered, the button stays disabled for this
  // form's lifetime.
  if (!PreferencesRunner()) {
    PreferencesButton->setEnabled(false);
    PreferencesButton->setToolTip("This feature is not available in this version");
  }

  // FormCreate: the components as the form holds them.
  FxComPort1.SetComNumber(1);
  FxComPort1.SetInSize(8192);
  FxComPort1.SetOutSize(8192);
  FxComPort1.SetAutoOpen(false);
  FxComPort1.SetHWFlowOptions(hwfUseRTS | hwfRequireCTS);
  // 7372 and 819 are 90% and 10% of the 8192-byte input size set above.
  FxComPort1.SetBufferFull(7372);
  FxComPort1.SetBufferResume(819);
  FxComPort1.SetTapiMode(tmOff);
  FxComPort1.SetTraceName("FAXCOM.TRC");
  FxComPort1.SetLogName("FAXCOM.LOG");
  FxComPort1.SetTraceSize(32000);
  FxSendFax1.SetComPort(&FxComPort1);
  FxSendFax1.SetStatusDisplay(&FxFaxStatus1);
  FxSendFax1.SetFaxClass(fcUnknown);
  FxSendFax1.SetFaxFileExt("OFA");
  FxSendFax1.SetEnhTextEnabled(true);
  FxSendFax1.EnhHeaderFont = {"MS Sans Serif", 13};
  FxSendFax1.EnhFont = {"MS Sans Serif", 11};
  // Turns a component font into a rasteriser: the family is kept and the height is used as a pixel
  // size. The height is raised to at least 1, so a zero height still gives a 1-pixel font.
  FxSendFax1.FontRasteriser = [](const TFxFont& font, bool fine) {
    QFont f(Q(font.Family));
    f.setPixelSize(std::max(1, font.Height));
    return EnhFontRasteriserFor(f)(fine);
  };
  // Forwards only the result code; the component argument is ignored because this form owns a
  // single sender.
  FxSendFax1.OnFaxFinish = [this](TFxCustomAbstractFax&, int code) { FxSendFax1FaxFinish(code); };
  FxFaxStatus1.SetCaption("Fax Status");
  FxFaxStatus1.SetPosition(spScreenCenter);
  FxFaxStatus1.SetFax(&FxSendFax1);
  // Closing the port and the yielding waits keep the window alive.
  SetYieldHandler([] { QCoreApplication::processEvents(); });
}

TSendFaxForm::~TSendFaxForm() {
  // A session still running when the window goes is cancelled and its port
  // closed before the components it uses are freed.
  if (FxComPort1.Open()) {
    FxSendFax1.AbortFax();
    FxComPort1.SetOpen(false);
  }
  // Pops the wait cursor pushed by Hourglass, so the application is not left with a wait cursor if
  // the form dies mid-attempt.
  if (hourglass_) QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- activation

void TSendFaxForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TSendFaxForm::FormActivate() {
  // Only the first show copies Number into the edit, so later shows keep whatever the user typed.
  if (!firstActivation_) return;
  sfPhoneNumber->setText(Number);
  firstActivation_ = false;
  NormalCursor();
  ShowSetup();
}

void TSendFaxForm::ShowSetup() {
  QStringList lines;
  for (const std::string& line : ShowSetupLines(Settings)) lines << Q(line);
  SetupDisplayMemo->setPlainText(lines.join('\n'));
}

// ---------------------------------------------------------------- helpers

void TSendFaxForm::SetStatus(const QString& text) { status->setText(text); }

// The hourglass_ flag keeps Qt's override-cursor stack balanced: repeated calls push only once,
// and NormalCursor pops only when a push is outstanding.
void TSendFaxForm::Hourglass() {
  if (hourglass_) return;
  hourglass_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TSendFaxForm::NormalCursor() {
  if (!hourglass_) return;
  hourglass_ = false;
  QApplication::restoreOverrideCursor();
}

void TSendFaxForm::AddtoLastSendLog(const std::string& text) { sendLog_.Add(text); }

// Written to the program folder under kLastSendLogName, stamped with the long-format time of
// saving.
void TSendFaxForm::SaveLocalLog() { sendLog_.Save(ProgramFolder() + kLastSendLogName, Timestamp()); }

// Closes the port as well, so the next attempt starts by reopening it.
void TSendFaxForm::ResetAttempt() {
  NormalCursor();
  FxComPort1.SetOpen(false);
  sending_ = false;
  SetStatus("");
}

void TSendFaxForm::EndAttempt() { emit AttemptEnded(); }

// ---------------------------------------------------------------- the send attempt

void TSendFaxForm::SendFaxButtonClick() {
  // Blank-number check comes before the re-entry check, so it is reported even during a send.
  if (PhoneNumberBlank(Str(sfPhoneNumber->text()))) {
    ShowInformation("Phone number is blank");
    sfPhoneNumber->setFocus();
    return;
  }
  // processEvents runs during an attempt, so a second click can arrive while the first is still
  // going; sending_ turns it into a beep.
  if (sending_) {
    Beep();
    return;
  }
  sending_ = true;
  Hourglass();
  sendLog_.Clear();
  SetStatus("Opening communications port...");
  // Lets the status text paint before the port open, which may take time.
  QCoreApplication::processEvents();
  // ComPort is zero-based: a setting of 0 gives n = 1 and "COM1".
  const int n = Settings.ComPort + 1;
  const std::string com = "COM" + std::to_string(n);
  FxComPort1.SetComNumber(Word(n));
  const std::string findModem = "Is the Communications Port (" + com + ") correct? Please\r\n" +
                                "click on the Find Modem button on the Preferences screen to be sure.";

  AddtoLastSendLog("Start:" + Timestamp());
  AddtoLastSendLog("Opening com port: " + com);
  std::string openError;
  if (!OpenComPort(FxComPort1, openError)) {
    AddtoLastSendLog("Error opening com port: " + com);
    AddtoLastSendLog("Message:" + openError);
    ResetAttempt();
    ShowErrorWindow("Error Opening Communications Port", Q(openError + "\r\n\r\n" + findModem), true);
    SaveLocalLog();
    EndAttempt();
    return;
  }

  AddtoLastSendLog("Opened com port OK");
  AddtoLastSendLog("Checking for modem");
  // A missing modem response does not stop the attempt by itself; the user may choose Continue.
  if (!ModemResponds(FxComPort1)) {
    // Normal cursor while the question is up; Hourglass is taken again only if the user continues.
    NormalCursor();
    AddtoLastSendLog("Error checking for modem");
    const std::string question =
        "We did not receive a modem response from " + com + ".\r\n\r\n" +
        "To verify the communications port, please click on the Find Modem button on the Preferences screen." +
        "\r\n\r\n" + "If you are sure there is a modem on " + com + ", press CONTINUE\r\n" +
        "to continue, otherwise press OK to stop the fax session.";
    if (AskContinueWindow("No Response From Modem", Q(question), true)) {
      Hourglass();
    } else {
      ResetAttempt();
      AddtoLastSendLog("Exit");
      SaveLocalLog();
      EndAttempt();
      return;
    }
  }

  // An empty reset string skips this step entirely.
  if (!Settings.ResetString.empty()) {
    SetStatus("Sending reset string...");
    QCoreApplication::processEvents();
    AddtoLastSendLog("Sending reset string: " + Settings.ResetString);
    // The setting takes the form the command was sent in ("Z" becomes "ATZ").
    if (!SendModemCommand(FxComPort1, Settings.ResetString)) {
      AddtoLastSendLog("Failure sending reset string: " + Settings.ResetString);
      ResetAttempt();
      ShowErrorWindow("Unable to Continue",
                      Q("We are unable to continue the fax session. \r\n\r\nThe modem did not respond to the "
                        "reset string:   (" +
                        Settings.ResetString + ")\r\n\r\n" + findModem),
                      true);
      AddtoLastSendLog("Exiting...");
      SaveLocalLog();
      EndAttempt();
      return;
    }
  }

  // These values feed only the configuration log; ConfigureAndStart reads the edits and checkboxes
  // again itself.
  TSendDialogValues values;
  values.PhoneNumber = Str(sfPhoneNumber->text());
  values.DialPrefix = Str(sfDialPrefix->text());
  values.DialSuffix = Str(sfDialsuffix->text());
  values.PrefixDisabled = DisablePrefix->isChecked();
  values.SuffixDisabled = DisableSuffix->isChecked();
  for (const std::string& entry : ConfigurationLogEntries(Settings, values)) AddtoLastSendLog(entry);

  // Any exception from configuring or starting gets the same cleanup as an early stop, and the log
  // and AttemptEnded still follow.
  try {
    ConfigureAndStart();
  } catch (...) {
    NormalCursor();
    sending_ = false;
    FxComPort1.SetOpen(false);
    SetStatus("");
    AddtoLastSendLog("Error...");
    SaveLocalLog();
    EndAttempt();
  }
}

void TSendFaxForm::ConfigureAndStart() {
  TFxSendFax& fax = FxSendFax1;
  fax.SetDesiredBPS(Settings.MaximumBps);
  fax.SetDesiredECM(Settings.UseEcm);
  fax.SetDesiredTwoDim(Settings.TwoDimensionalCoding);
  fax.SetBlindDial(Settings.BlindDial);
  fax.SetDetectBusy(!Settings.IgnoreBusy);
  fax.SetFaxFile(Str(FaxFile));
  fax.CoverFile.clear();  // the cover is already part of the fax file
  fax.PhoneNumber = Str(sfPhoneNumber->text());
  // Multi-page signalling is used exactly when renegotiating between pages is off.
  fax.PagesWithMPS = !Settings.RenegotiateBetween;
  // The suffix is appended straight to the number ("5551234" with suffix "#99" dials
  // "5551234#99"), while the prefix goes through SetDialPrefix below.
  if (!DisableSuffix->isChecked()) fax.PhoneNumber += Str(sfDialsuffix->text());
  // Only a setting of 0 selects tone dialling; any other value dials pulse.
  fax.SetToneDial(Settings.ToneOrPulse == 0);
  // Setting 0..3 is fcDetect..fcClass2_0; anything else detects.
  const int faxClass = Settings.FaxClass >= 0 && Settings.FaxClass <= 3 ? Settings.FaxClass : 0;
  // Shifted by one into the enum: a setting of 2 gives value 3, and an out-of-range setting such
  // as 7 becomes 0 and then value 1.
  fax.SetFaxClass(static_cast<TFaxClass>(faxClass + 1));
  // If one of these setters throws, the status is cleared and the setters after it in this block
  // are skipped. Configuration then continues with the station ID.
  try {
    fax.SetDialAttempts(Word(Settings.DialAttempts));
    fax.SetDialRetryWait(Word(Settings.RetryWait));
    fax.SetDialWait(Word(DialWaitFromInit(Settings.InitString)));
  } catch (...) {
    SetStatus("");
  }
  fax.SetStationID(Settings.StationId);
  fax.SetDialPrefix(DisablePrefix->isChecked() ? std::string() : Str(sfDialPrefix->text()));
  // With an empty init string the sender keeps its own modem init.
  if (!Settings.InitString.empty()) fax.SetModemInit(SenderInitString(Settings.InitString));
  const QLocale locale = QLocale::system();
  const QDateTime now = QDateTime::currentDateTime();
  // The header uses the short date and time formats, unlike the long formats of the log
  // timestamps.
  header_ = BuildHeader(Settings.UserName, Settings.StationId, Str(locale.toString(now.date(), QLocale::ShortFormat)),
                        Str(locale.toString(now.time(), QLocale::ShortFormat)));
  fax.HeaderLine = header_;
  // Assigned to the component, so the alternate header font stays in place for later attempts from
  // this dialog even if the setting is turned off.
  if (Settings.UseAlternateHeaderFont) fax.EnhHeaderFont = {"Arial", kAlternateHeaderFontPixels};

  SetStatus("");
  QCoreApplication::processEvents();
  // The cursor is normal before the start; progress is shown by the status window from here on.
  NormalCursor();
  fax.BeginTransmit();
}

void TSendFaxForm::FxSendFax1FaxFinish(int code) {
  // Code 0 reads "OK"; any other code is turned into its error text.
  const std::string text = code == 0 ? std::string("OK") : ErrorText(code);
  result_ = Q(text);
  AddtoLastSendLog("Result: " + text);
  // Success is code 0 or an error text equal to "OK" in any letter case; either way the result
  // becomes "Sent".
  if (code == 0 || result_.toUpper() == "OK") result_ = "Sent";
  QCoreApplication::processEvents();
  if (!Settings.ResetAfterString.empty()) {
    SetStatus("Sending AFTER reset string...");
    QCoreApplication::processEvents();
    SendModemCommand(FxComPort1, Settings.ResetAfterString);  // its outcome does not matter
  }
  // The port is closed after the AFTER string, so that string still reaches the modem.
  FxComPort1.SetOpen(false);
  QCoreApplication::processEvents();
  // sending_ is cleared before the outcome window, which runs modally.
  sending_ = false;
  SetStatus("");
  if (result_ == "Sent")
    ShowInformation("Fax sent successfully");
  else
    ShowErrorWindow("Fax Failure",
                    Q("We have received an error message while trying to send the fax\r\n\r\nError message: " +
                      ErrorText(code) + "\r\n\r\n"),
                    true);
  // Saved after the outcome window closes, so the log holds the result line added above.
  SaveLocalLog();
  EndAttempt();
}

// ---------------------------------------------------------------- the other buttons

void TSendFaxForm::CloseButtonClick() {
  // The dialog cannot be left while an attempt is running; the user only hears a beep.
  if (sending_) {
    Beep();
    return;
  }
  Hourglass();
  if (FxComPort1.Open()) FxComPort1.SetOpen(false);
  NormalCursor();
  QDialog::done(2);  // Cancel: the opener reads the result text, not this
}

// Escape takes the same path as Close, so it also beeps during a send.
void TSendFaxForm::reject() { CloseButtonClick(); }

void TSendFaxForm::closeEvent(QCloseEvent* event) {
  // The close request is ignored here; CloseButtonClick ends the dialog through done(2) only when
  // no attempt is running.
  event->ignore();
  CloseButtonClick();
}

void TSendFaxForm::PreferencesButtonClick() {
  // The edits are reloaded from Settings only when the wizard reports it saved. The summary is
  // redrawn in every case.
  if (PreferencesRunner() && PreferencesRunner()(this)) {
    sfDialPrefix->setText(Q(Settings.DialPrefix));
    DisablePrefix->setChecked(Settings.PrefixDisable);
    sfDialsuffix->setText(Q(Settings.DialSuffix));
    DisableSuffix->setChecked(Settings.SuffixDisable);
  }
  ShowSetup();
}

}  // namespace orv
