// File: compose/ui/send_fax_form.h
//
// The "Send Fax" dialog: the recipient, the number with the dial prefix and
// suffix, a summary of the modem configuration, and "&Send Fax Now", which
// opens the port, checks for the modem, sends the reset string, configures
// the fax sender from the settings and the dialog and starts it. The session
// runs on the port's threads; its events reach this window through a
// TQtEventMarshaller, the status window shows its progress, and its end
// arrives in FxSendFax1FaxFinish. Every attempt is written to "Lastsend.log".
//
// The dialog owns its port, sender and status component for its lifetime;
// the main window renders the fax file before and deletes it after.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "compose/send_rules.h"
#include "compose/ui/fax_status.h"
#include "compose/ui/qt_event_marshaller.h"
#include "faxmodem/port/com_port.h"
#include "faxmodem/session/send_fax.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orv {

inline constexpr int kHelpSendFax = 1016;

// The preferences wizard as the send dialog runs it: true when it saved the
// settings. The setup library registers it; without one the Preferences
// button is disabled.
using TPreferencesRunner = std::function<bool(QWidget* parent)>;
void SetPreferencesRunner(TPreferencesRunner runner);

class TSendFaxForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSendFaxForm(QWidget* parent = nullptr);
  ~TSendFaxForm() override;

  // Set by the opener before showing.
  QString FaxFile;
  QString Number;
  // The outcome of the last finished session: "Sent" or the error text; ""
  // when no session finished.
  const QString& Result() const { return result_; }
  bool Sending() const { return sending_; }
  const TSendLog& SendLog() const { return sendLog_; }
  const std::string& Header() const { return header_; }

  QLabel* ToLabel = nullptr;
  QLabel* Subjectlabel = nullptr;
  QLineEdit* sfPhoneNumber = nullptr;
  QLineEdit* sfDialPrefix = nullptr;
  QCheckBox* DisablePrefix = nullptr;
  QLineEdit* sfDialsuffix = nullptr;
  QCheckBox* DisableSuffix = nullptr;
  QPlainTextEdit* SetupDisplayMemo = nullptr;
  QPushButton* PreferencesButton = nullptr;
  QPushButton* SendFaxButton = nullptr;
  QPushButton* Helpbutton = nullptr;
  QPushButton* ProblemSolverButton = nullptr;
  QPushButton* CloseButton = nullptr;
  QLabel* status = nullptr;

 private:
  TQtEventMarshaller marshaller_{this};
  TFxComponentOwner components_;

 public:
  TFxComPort FxComPort1;
  TFxFaxStatus FxFaxStatus1{&components_, this};
  TFxSendFax FxSendFax1{&marshaller_, &components_};

  void FormActivate();
  void SendFaxButtonClick();
  void FxSendFax1FaxFinish(int code);
  void CloseButtonClick();
  void PreferencesButtonClick();
  void ShowSetup();
  void AddtoLastSendLog(const std::string& text);
  void SaveLocalLog();

 signals:
  // A send attempt ended: stopped early, or its session finished and the
  // outcome was shown.
  void AttemptEnded();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetStatus(const QString& text);
  void Hourglass();
  void NormalCursor();
  // The reset after an early stop: normal cursor, port closed, not sending,
  // status cleared.
  void ResetAttempt();
  void EndAttempt();
  // Steps 7 and 8 of an attempt: configure the sender and start it.
  void ConfigureAndStart();

  bool sending_ = false;
  bool firstActivation_ = true;
  bool hourglass_ = false;
  QString result_;
  std::string header_;
  TSendLog sendLog_;
};

}  // namespace orv
