// File: setup/ui/quick_setup_form.h
//
// "Quick Setup Form": run by the main window at the first start, it asks
// only for the port (with the device behind it), the user's name and fax
// number, and the Motorola SM56 switch. "Ok" stores them and clears the
// setup-required flag; "Cance&l" stores nothing, so quick setup runs again
// at the next start.
#pragma once

#include <QDialog>

#include "faxmodem/port/com_port.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace orv {

class TPortDeviceBox;
class TRadioGroup;

class TQuickSetupForm : public QDialog {
  Q_OBJECT
 public:
  explicit TQuickSetupForm(QWidget* parent = nullptr);
  ~TQuickSetupForm() override;

  // Fills the controls from Settings (after LoadSettings).
  void FillFromSettings();
  // Stores the controls into Settings and ORV.INI ("Ok").
  void StoreSettings();
  void FindModemPortClick();

  TRadioGroup* ComPort = nullptr;
  TPortDeviceBox* PortDevice = nullptr;
  QPushButton* FindModemButton = nullptr;
  QLineEdit* NameEdit = nullptr;
  QLineEdit* FaxNumberEdit = nullptr;
  QCheckBox* chkSM56 = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  TFxComPort FxComPort1;
};

}  // namespace orv
