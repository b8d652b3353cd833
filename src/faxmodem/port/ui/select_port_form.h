// File: faxmodem/port/ui/select_port_form.h
//
// The "Select Port" dialog: shown when a port is opened with no COM number
// chosen, it lists the serial ports found (COM slots with their devices,
// then other serial devices by path; busy ones marked) and lets the user
// pick one. InstallPortUi() makes the serial layer use it, and lets the
// layer run the program's pending events while it waits.
#pragma once

#include <QDialog>
#include <vector>

#include "faxmodem/port/serial_port_list.h"

class QListWidget;
class QPushButton;

namespace orv {

class TSelectPortForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSelectPortForm(const std::vector<TSerialPortInfo>& ports, QWidget* parent = nullptr);

  QListWidget* PortList() const { return portList_; }
  QPushButton* OkButton() const { return okButton_; }
  // The port chosen; valid after the dialog was accepted.
  const TSerialPortInfo& Chosen() const { return chosen_; }

  void accept() override;

 private:
  void UpdateButtons();

  std::vector<TSerialPortInfo> ports_;
  TSerialPortInfo chosen_;
  QListWidget* portList_;
  QPushButton* okButton_;
};

// Shows the dialog modally; true with `chosen` set when the user picked one.
bool SelectPortDialog(const std::vector<TSerialPortInfo>& ports, TSerialPortInfo& chosen);

// The serial layer's port prompt becomes SelectPortDialog, and its yield
// handler QCoreApplication::processEvents.
void InstallPortUi();

}  // namespace orv
