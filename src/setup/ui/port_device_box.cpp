/*
 * Lets the user set the device of each COM slot. The box copies Settings.PortDevices when built,
 * ShowSlot puts one slot's device into an editable combo filled by SerialDeviceChoices, edits go
 * back into the copy for the shown slot, and Apply writes the copy to Settings.
 */
#include "setup/ui/port_device_box.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "faxmodem/port/serial_port_list.h"

namespace orv {

QStringList SerialDeviceChoices() {
  QStringList paths;
  auto add = [&paths](const QString& path) {
    // Empty and already listed paths are skipped.
    if (!path.isEmpty() && !paths.contains(path)) paths << path;
  };
  const QDir byId("/dev/serial/by-id");
  for (const QFileInfo& info : byId.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
    add(info.absoluteFilePath());
  const QDir dev("/dev");
  // By-id links come first, then each pattern's devices sorted by name; QDir::System is needed for
  // device nodes to be listed.
  for (const char* pattern : {"ttyACM*", "ttyUSB*", "ttyS*"}) {
    for (const QFileInfo& info : dev.entryInfoList({pattern}, QDir::System | QDir::Files, QDir::Name))
      add(info.absoluteFilePath());
  }
  add(kVirtualLinePath);
  return paths;
}

TPortDeviceBox::TPortDeviceBox(QWidget* parent) : QWidget(parent), devices_(Settings.PortDevices) {
  setObjectName("PortDeviceBox");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  DeviceLabel = new QLabel("Device:", this);
  DeviceCombo = new QComboBox(this);
  DeviceCombo->setObjectName("DeviceCombo");
  DeviceCombo->setEditable(true);
  DeviceCombo->setInsertPolicy(QComboBox::NoInsert);
  DeviceCombo->addItems(SerialDeviceChoices());
  DeviceCombo->setMinimumContentsLength(24);
  DeviceCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  DeviceCombo->setToolTip("The device this COM port stands for: a serial device, the virtual fax line "
                          "\"virtual:\", or a path you type");
  DeviceLabel->setBuddy(DeviceCombo);
  layout->addWidget(DeviceLabel);
  layout->addWidget(DeviceCombo, 1);
  connect(DeviceCombo, &QComboBox::editTextChanged, this, [this](const QString& text) {
    // Edits store trimmed text into the shown slot; with slot_ at -1 nothing is stored.
    if (slot_ >= 0) devices_[slot_] = text.trimmed().toStdString();
  });
}

void TPortDeviceBox::ShowSlot(int comPort) {
  slot_ = -1;  // no write-back while the text changes
  const bool valid = comPort >= 0 && comPort < kComPortCount;
  DeviceCombo->setEnabled(valid);
  DeviceCombo->setEditText(valid ? QString::fromStdString(devices_[comPort]) : QString());
  DeviceLabel->setText(valid ? QString("Com%1 device:").arg(comPort + 1) : QString("Device:"));
  // Set only after the text is in place; an invalid slot leaves the combo disabled and empty.
  slot_ = valid ? comPort : -1;
}

void TPortDeviceBox::SetDevice(int comPort, const std::string& device) {
  if (comPort < 0 || comPort >= kComPortCount) return;
  devices_[comPort] = device;
  // Refreshed only when the changed slot is the one shown.
  if (comPort == slot_) ShowSlot(comPort);
}

// Until this runs, edits live only in the box's copy.
void TPortDeviceBox::Apply() const { Settings.PortDevices = devices_; }

}  // namespace orv
