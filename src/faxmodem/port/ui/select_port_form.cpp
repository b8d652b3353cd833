/*
 * Builds the modal dialog that lists serial ports and returns the one the user picks, and hooks it
 * into the serial layer. List rows match ports_ index for index, so the current row picks the
 * entry copied into chosen_ on accept. OK is enabled only while a row is current.
 */
#include "faxmodem/port/ui/select_port_form.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_base/window_helpers.h"
#include "faxmodem/port/com_port.h"

namespace orv {

TSelectPortForm::TSelectPortForm(const std::vector<TSerialPortInfo>& ports, QWidget* parent)
    : QDialog(parent), ports_(ports) {
  setObjectName("TSelectPortForm");
  setWindowTitle("Select Port");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("The configured serial port is not valid.", this));
  layout->addWidget(new QLabel("Please choose another port.", this));
  portList_ = new QListWidget(this);
  portList_->setObjectName("PortList");
  for (const auto& port : ports_)
    portList_->addItem(QString::fromStdString(port.Description) + (port.Busy ? "  (in use)" : ""));
  layout->addWidget(portList_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  okButton_ = buttons->button(QDialogButtonBox::Ok);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TSelectPortForm::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TSelectPortForm::reject);
  connect(portList_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(portList_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  // Preselecting the first port lets the user accept at once. With no ports, no row is current and
  // UpdateButtons leaves OK disabled.
  if (!ports_.empty()) portList_->setCurrentRow(0);
  UpdateButtons();
}

void TSelectPortForm::UpdateButtons() { okButton_->setEnabled(portList_->currentRow() >= 0); }

void TSelectPortForm::accept() {
  const int row = portList_->currentRow();
  // A double-click also arrives here, so this row check covers both paths. Without a valid row the
  // dialog stays open.
  if (row < 0 || static_cast<size_t>(row) >= ports_.size()) return;
  chosen_ = ports_[static_cast<size_t>(row)];
  QDialog::accept();
}

bool SelectPortDialog(const std::vector<TSerialPortInfo>& ports, TSerialPortInfo& chosen) {
  TSelectPortForm form(ports);
  CenterWindow(&form);
  if (form.exec() != QDialog::Accepted) return false;
  chosen = form.Chosen();
  return true;
}

void InstallPortUi() {
  SetPortPrompt(SelectPortDialog);
  // While the serial layer waits, Qt keeps handling pending events through this handler.
  SetYieldHandler([] { QCoreApplication::processEvents(); });
}

}  // namespace orv
