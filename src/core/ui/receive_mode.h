// File: core/ui/receive_mode.h
//
// Receive mode, the program as a fax machine: the main window's serial port
// FxComPort1 and fax receiver FxReceiveFax1, the receiver's event handlers
// (each received fax stored in the "receive" folder, logged as a row of the
// received log, announced with the sound and printed when asked; a failed
// one removed and reported), the status line, "Lastrec.log", the notice
// window TStartingFaxForm and the notes dialog TEditReceiveNotes. While
// receive mode is on, a tray icon shows it where the desktop has a tray, and
// each received or failed fax raises a desktop notification where a
// notification service runs.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <string>

#include "compose/ui/qt_event_marshaller.h"
#include "core/receive_rules.h"
#include "faxmodem/port/com_port.h"
#include "faxmodem/session/receive_fax.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSoundEffect;
class QSystemTrayIcon;
class QTimer;

namespace orv {

class TMainScreen;
class TFxFaxPrinter;

// The always-on-top notice that receive mode is on: a starting panel while
// it starts, then the ready panel with "Ok" and "Do not show this again".
// It hides itself 15 seconds after it is shown, or on a click on its texts.
class TStartingFaxForm : public QDialog {
  Q_OBJECT
 public:
  explicit TStartingFaxForm(QWidget* parent = nullptr);

  QWidget* ReadyPanel = nullptr;
  QWidget* StartingPanel = nullptr;
  QPushButton* OkButton = nullptr;
  QCheckBox* CheckBox1 = nullptr;  // "Do not show this again"
  QTimer* Timer1 = nullptr;

  // The starting state: only the starting panel.
  void ShowStarting();
  // The ready state: "Ok", the check box and the ready panel.
  void ShowReady();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// "Received Fax Notes": the sender and a notes line of at most 60 characters.
class TEditReceiveNotes : public QDialog {
  Q_OBJECT
 public:
  explicit TEditReceiveNotes(QWidget* parent = nullptr);
  QLabel* FromLabel = nullptr;
  QLineEdit* Notes = nullptr;
  QPushButton* AcceptButton = nullptr;  // "&Accept", the default: OK
  QPushButton* CancelButton = nullptr;  // "Cance&l"
};

class TReceiveMode : public QObject {
  Q_OBJECT
 public:
  explicit TReceiveMode(TMainScreen& main);
  ~TReceiveMode() override;

  // Toggles receive mode.
  void ReceiveButtonClick();
  // The notes dialog for the current received row.
  void EditReceivedFax();
  // The receiver's state into the main window's status line.
  void UpdateValues();
  void AddtoLastRecLog(const std::string& line);
  void SaveLocalRecLog();
  // The WAV file, when set and present, played asynchronously.
  void PlayReceiveSound();

  TStartingFaxForm& Notice() { return *notice_; }
  TFxComPort FxComPort1;
  TFxReceiveFax& FxReceiveFax1() { return *receiver_; }
  TFxFaxPrinter& FaxPrinter() { return *fxFaxPrinter1_; }
  const TRecLog& RecLog() const { return recLog_; }
  int LastReceiveError() const { return lastReceiveError_; }
  int ReceivedPageCount() const { return receivedPageCount_; }
  const QString& CurrentReceivedFile() const { return currentReceivedFile_; }
  // Sounds started so far (a missing file starts none).
  int SoundsPlayed() const { return soundsPlayed_; }
  QSystemTrayIcon* TrayIcon() const { return tray_; }

 signals:
  // A fax was stored and its row appended (after the sound was asked for).
  void FaxStored(const QString& file);
  // A fax failed: its file is gone and the failure window was shown.
  void ReceiveFailed(const QString& errorText);
  // Printing on receipt of `file` has ended.
  void FaxPrinted(const QString& file);
  // The status line was written by UpdateValues.
  void StatusUpdated(const QString& text);
  // Receive mode went on or off.
  void ReceiveModeChanged(bool on);

 private slots:
  void NotificationAction(uint id, const QString& action);

 private:
  void StartReceiveMode();
  void StopReceiveMode();
  void SetCaption(bool receiving);
  void FxReceiveFax1FaxAccept(bool& accept);
  void FxReceiveFax1FaxStatus(bool first, bool last);
  void FxReceiveFax1FaxError(int code);
  void FxReceiveFax1FaxLog(TFaxLogCode code);
  void FxReceiveFax1FaxFinish(int code);
  void FaxReceivedOk();
  void FaxReceiveFailed();
  void PrintOnReceipt(const QString& file);
  void UpdateTray();
  void Notify(const QString& summary, const QString& body, const QString& file);

  TMainScreen& main_;
  TQtEventMarshaller marshaller_{this};
  TFxComponentOwner components_;
  std::unique_ptr<TFxReceiveFax> receiver_;
  TStartingFaxForm* notice_ = nullptr;
  TFxFaxPrinter* fxFaxPrinter1_ = nullptr;
  QSoundEffect* sound_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  TRecLog recLog_;
  int lastReceiveError_ = 0;
  int receivedPageCount_ = 0;
  int soundsPlayed_ = 0;
  QString currentReceivedFile_;
  QString lastStoredFile_;
  std::map<uint, QString> notified_;  // notification id -> fax file
  bool actionsConnected_ = false;
};

}  // namespace orv
