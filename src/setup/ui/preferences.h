// File: setup/ui/preferences.h
//
// The preferences wizard, "Preferences Wizard": nine pages of modem,
// dialling, sending and receiving settings, walked with "< Back" and
// "Next >" or chosen from a drop-down list. "&Finish" asks "Save changes?"
// and the settings are then copied back and saved. In first-time mode
// (quick setup was still due) "&Finish" is enabled on the last page only.
#pragma once

#include <QDialog>
#include <memory>

#include "faxmodem/port/com_port.h"
#include "faxmodem/session/send_fax.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace orv {

class TPortDeviceBox;
class TRadioGroup;

class TPreferences : public QDialog {
  Q_OBJECT
 public:
  explicit TPreferences(QWidget* parent = nullptr);
  ~TPreferences() override;

  bool FirstTime() const { return firstTime_; }
  void SetFirstTime(bool on);
  // Fills every control from Settings.
  void FillFromSettings();
  // Copies every control into Settings in the wizard's order and saves;
  // false (nothing saved) when a number does not read as an integer.
  bool CopyToSettings();

  int Page() const;
  void ShowPage(int page);
  void SetButtons();

  // Command handlers.
  void BackClick();
  void NextClick();
  void FinishClick();
  void HelpClick();
  void FindModemPortClick();
  void CheckFaxClassClick();
  void InitHelpClick(bool forSending);
  void SameAsSendClass();
  void SameAsSendRate();
  void SameAsSendInit();
  void ChooseWaveClick();
  void PlayNowClick();

  QComboBox* PageList = nullptr;
  QLabel* HeadingLabel = nullptr;
  QStackedWidget* Pages = nullptr;
  QPushButton* BackButton = nullptr;
  QPushButton* NextButton = nullptr;
  QPushButton* FinishButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;
  QPushButton* TechHelpButton = nullptr;
  // Page 0.
  QLabel* FirstTimeLabel = nullptr;
  // Page 1.
  TRadioGroup* ComPort = nullptr;
  TPortDeviceBox* PortDevice = nullptr;
  QPushButton* FindModemButton = nullptr;
  TRadioGroup* ToneOrPulse = nullptr;
  QLineEdit* ResetString = nullptr;
  QLineEdit* ResetAfterString = nullptr;
  QCheckBox* chkSM56 = nullptr;
  // Page 2.
  TRadioGroup* FaxClass = nullptr;
  QPushButton* CheckFaxClassButton = nullptr;
  QComboBox* TransferRate = nullptr;
  QLineEdit* ModemInit = nullptr;
  QPushButton* InitHelpButton = nullptr;
  // Page 3.
  QLineEdit* Name = nullptr;
  QLineEdit* FaxNumber = nullptr;
  QCheckBox* UseECM = nullptr;
  QLineEdit* DialPrefix = nullptr;
  QLineEdit* DialSuffix = nullptr;
  // Page 4.
  QLineEdit* DialAttempts = nullptr;
  QLineEdit* RetryWait = nullptr;
  QCheckBox* RenegotiateBetween = nullptr;
  QCheckBox* CheckBlindDial = nullptr;
  QCheckBox* CheckIgnoreBusy = nullptr;
  // Page 5.
  TRadioGroup* FaxClassReceive = nullptr;
  QPushButton* CheckFaxClassReceiveButton = nullptr;
  QComboBox* TransferRateReceive = nullptr;
  QLineEdit* ModemInitReceive = nullptr;
  QPushButton* InitHelpReceiveButton = nullptr;
  QPushButton* SameClassButton = nullptr;
  QPushButton* SameRateButton = nullptr;
  QPushButton* SameInitButton = nullptr;
  // Page 6.
  TRadioGroup* AnswerOnRing = nullptr;
  QCheckBox* ReceiveAtStartup = nullptr;
  QCheckBox* UseECMReceive = nullptr;
  // Page 7.
  QLineEdit* WaveFileEdit = nullptr;
  QPushButton* ChooseButton = nullptr;
  QPushButton* PlayNowButton = nullptr;
  QPushButton* NoneButton = nullptr;
  QCheckBox* PrintFaxOnReceipt = nullptr;
  QComboBox* PrintFaxOnReceiptPrinter = nullptr;
  QCheckBox* DisableReceivingFaxesNotification = nullptr;
  // Page 8.
  QCheckBox* ImposeWaitBeforePrinting = nullptr;
  QCheckBox* UseAltHeaderFont = nullptr;

  TFxComPort FxComPort1;
  std::unique_ptr<TEventMarshaller> marshaller_;
  std::unique_ptr<TFxSendFax> FxSendFax1;

 private:
  QWidget* BuildPage(int page);
  bool firstTime_ = false;
};

}  // namespace orv
