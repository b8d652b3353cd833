/*
 * Runs the COM port search inside a dialog. The constructor builds six "Com N:" lines, a message
 * line and a hidden Ok. A showing queues FormActivate, which runs SearchModems under a wait cursor
 * with hooks that rewrite a slot's line and pump events, then shows the summary, reveals Ok and
 * beeps. RunFindModem reads the found slot after the modal loop.
 */
#include "setup/ui/find_modem_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui_base/modal.h"
#include "setup/modem_search.h"
#include "ui_base/window_helpers.h"

namespace orv {

TFindModemForm::TFindModemForm(TFxComPort& port, QWidget* parent) : QDialog(parent), port_(port) {
  setObjectName("TFindModemForm");
  setWindowTitle("Finding Modem...Please wait");
  auto* layout = new QVBoxLayout(this);
  HeadingLabel = new QLabel("Communications Ports:", this);
  QFont bold = HeadingLabel->font();
  bold.setBold(true);
  HeadingLabel->setFont(bold);
  layout->addWidget(HeadingLabel);
  for (int n = 1; n <= kComPortCount; ++n) {
    QLabel* label = new QLabel(QString("Com %1:").arg(n), this);
    label->setObjectName(QString("Com%1Label").arg(n));
    label->setMinimumWidth(380);
    PortLabels[n - 1] = label;
    layout->addWidget(label);
  }
  MessageLabel = new QLabel("Testing Communications ports...please wait.", this);
  MessageLabel->setObjectName("MessageLabel");
  MessageLabel->setWordWrap(true);
  MessageLabel->setMinimumHeight(60);
  layout->addWidget(MessageLabel);
  OkButton = new QPushButton("Ok", this);
  OkButton->setObjectName("OkButton");
  OkButton->setVisible(false);
  layout->addWidget(OkButton, 0, Qt::AlignHCenter);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TFindModemForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A zero timer lets the window appear before the blocking search starts.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

// The window stays until the search is over: the port is in use meanwhile.
void TFindModemForm::closeEvent(QCloseEvent* event) {
  if (searching_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

void TFindModemForm::reject() {
  // Escape is ignored until the search ends.
  if (!searching_) QDialog::reject();
}

void TFindModemForm::FormActivate() {
  // Ok is visible only after a finished search, so a later show does not search again; searching_
  // stops re-entry through the pumped events.
  if (searching_ || OkButton->isVisible()) return;
  searching_ = true;
  OkButton->setVisible(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TModemSearchHooks hooks;
  // The hook counts slots from 1: Com 3 updates PortLabels[2].
  hooks.SetLine = [this](int n, const std::string& text) { PortLabels[n - 1]->setText(QString::fromStdString(text)); };
  hooks.ProcessMessages = [] { QCoreApplication::processEvents(); };
  const TModemSearchResult found = SearchModems(port_, hooks);
  result_ = found.Port;
  // Restored before the message is set, pairing the override cursor pushed above.
  QApplication::restoreOverrideCursor();
  MessageLabel->setText(QString::fromStdString(ModemSearchMessage(found)));
  OkButton->setVisible(true);
  OkButton->setDefault(true);
  setWindowTitle("Find Modem");
  searching_ = false;
  Beep();
}

int RunFindModem(TFxComPort& port, QWidget* parent) {
  TFindModemForm form(port, parent);
  CenterWindow(&form);
  ShowModal(form);
  return form.Result();
}

}  // namespace orv
