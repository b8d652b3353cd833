// File: setup/ui/port_device_box.h
//
// The device behind each COM slot, shown beside the port choice and
// changeable: an editable list of the serial devices found (under
// /dev/serial/by-id, /dev/ttyACM*, /dev/ttyUSB*, /dev/ttyS*), the virtual
// fax line "virtual:", or a typed path. The box keeps its own copy of the
// six devices; Apply() writes them into Settings.PortDevices.
#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "core/settings.h"

class QComboBox;
class QLabel;

namespace orv {

class TPortDeviceBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPortDeviceBox(QWidget* parent = nullptr);

  // Shows the device of COM slot `comPort` (0-based; -1 shows none).
  void ShowSlot(int comPort);
  const std::array<std::string, kComPortCount>& Devices() const { return devices_; }
  void SetDevice(int comPort, const std::string& device);
  // Writes the six devices into Settings.PortDevices.
  void Apply() const;

  QComboBox* DeviceCombo = nullptr;
  QLabel* DeviceLabel = nullptr;

 private:
  std::array<std::string, kComPortCount> devices_;
  int slot_ = -1;
};

// The device paths offered: those found on this machine, then "virtual:".
QStringList SerialDeviceChoices();

}  // namespace orv
