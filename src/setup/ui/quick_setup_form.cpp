/*
 * Builds and runs the quick setup dialog, which asks for the port and the device behind it, the
 * user's name and fax number, and the SM56 switch. RunQuickSetup loads the settings, fills the
 * controls, centres the form and shows it modally. Ok leads to StoreSettings, which writes the
 * controls into Settings and saves them. The SM56 box drives the serial layer's poll-on-idle
 * switch while it is toggled, so Cancel sets that switch back to the stored value.
 */
#include "setup/ui/quick_setup_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_base/modal.h"
#include "core/settings.h"
#include "faxmodem/port/poll_on_idle.h"
#include "setup/ui/port_device_box.h"
#include "setup/ui/radio_group.h"
#include "setup/ui/setup_ui.h"
#include "ui_base/window_helpers.h"

namespace orv {

TQuickSetupForm::TQuickSetupForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TQuickSetupForm");
  setWindowTitle("Quick Setup Form");
  // The form's own port gets the setup windows' serial properties before Find Modem Port uses it.
  ConfigureSetupPort(FxComPort1);
  auto* layout = new QVBoxLayout(this);
  auto* portRow = new QHBoxLayout;
  // Six items in 3 columns: rows = (6 + 3 - 1) / 3 = 2, filled column by column, so Com1 and Com2
  // share the first column.
  ComPort = new TRadioGroup("Port", {"Com1", "Com2", "Com3", "Com4", "Com5", "Com6"}, 3, this);
  ComPort->setObjectName("ComPort");
  portRow->addWidget(ComPort, 1);
  FindModemButton = new QPushButton("Find Modem Port", this);
  FindModemButton->setObjectName("FindModemButton");
  // Without auto-default, Enter goes to the default Ok button rather than starting a search.
  FindModemButton->setAutoDefault(false);
  portRow->addWidget(FindModemButton, 0, Qt::AlignVCenter);
  layout->addLayout(portRow);
  PortDevice = new TPortDeviceBox(this);
  layout->addWidget(PortDevice);

  auto* form = new QFormLayout;
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName("NameEdit");
  NameEdit->setMaxLength(35);
  FaxNumberEdit = new QLineEdit(this);
  FaxNumberEdit->setObjectName("FaxNumberEdit");
  FaxNumberEdit->setMaxLength(20);
  auto* nameLabel = new QLabel("Your &name", this);
  nameLabel->setBuddy(NameEdit);
  auto* faxLabel = new QLabel("Your &fax number (Station ID#)", this);
  faxLabel->setBuddy(FaxNumberEdit);
  form->addRow(nameLabel, NameEdit);
  form->addRow(faxLabel, FaxNumberEdit);
  layout->addLayout(form);
  layout->addWidget(new QLabel("(Note: these are optional fields)", this));
  chkSM56 = new QCheckBox("My modem is a Motorola SM56", this);
  chkSM56->setObjectName("chkSM56");
  layout->addWidget(chkSM56);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OkButton = new QPushButton("Ok", this);
  OkButton->setObjectName("OkButton");
  OkButton->setDefault(true);
  CancelButton = new QPushButton("Cance&l", this);
  CancelButton->setObjectName("CancelButton");
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);

  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(FindModemButton, &QPushButton::clicked, this, [this] { FindModemPortClick(); });
  // Keeps the device box showing the slot of whichever port is checked.
  connect(ComPort, &TRadioGroup::ItemIndexChanged, PortDevice, &TPortDeviceBox::ShowSlot);
  // The serial layer's switch follows the box at once.
  connect(chkSM56, &QCheckBox::toggled, this, [](bool on) { SetPollOnIdle(on); });
}

TQuickSetupForm::~TQuickSetupForm() = default;

void TQuickSetupForm::FillFromSettings() {
  // A negative stored port selects Com1 (index 0).
  ComPort->SetItemIndex(Settings.ComPort >= 0 ? Settings.ComPort : 0);
  // ItemIndexChanged fires only when a button's check changes, so the device box is told directly.
  PortDevice->ShowSlot(ComPort->ItemIndex());
  NameEdit->setText(QString::fromStdString(Settings.UserName));
  FaxNumberEdit->setText(QString::fromStdString(Settings.StationId));
  chkSM56->setChecked(Settings.UseMotorolaSM56Fix);
}

void TQuickSetupForm::StoreSettings() {
  // Clearing this flag keeps quick setup from running again at the next start.
  Settings.SetupRequired = false;
  Settings.ComPort = ComPort->ItemIndex();
  Settings.UserName = NameEdit->text().toStdString();
  Settings.StationId = FaxNumberEdit->text().toStdString();
  Settings.UseMotorolaSM56Fix = chkSM56->isChecked();
  SetPollOnIdle(Settings.UseMotorolaSM56Fix);
  PortDevice->Apply();
  SaveSettings();
}

void TQuickSetupForm::FindModemPortClick() {
  ComPort->SetItemIndex(FindModemPort(FxComPort1, *PortDevice, ComPort->ItemIndex(), this));
}

bool RunQuickSetup(QWidget* parent) {
  TQuickSetupForm form(parent);
  LoadSettings();
  form.FillFromSettings();
  CenterWindow(&form);
  // Any result other than Ok counts as cancelled.
  if (ShowModal(form) != kModalOk) {
    // Nothing is stored; the serial layer's switch goes back to the setting.
    SetPollOnIdle(Settings.UseMotorolaSM56Fix);
    return false;
  }
  // A throw is shown to the user and reported as false, though fields set before it may already be
  // in Settings.
  try {
    form.StoreSettings();
  } catch (const std::exception& e) {
    ShowInformation(QString::fromStdString(e.what()));
    return false;
  }
  return true;
}

}  // namespace orv
