// File: setup/ui/find_modem_form.h
//
// The modem search window, "Finding Modem...Please wait": one line per COM
// slot, a message line and an "Ok" button that appears when the search is
// over (the caption then reads "Find Modem"). The search runs when the
// window is shown, on the serial port component lent by the caller.
#pragma once

#include <QDialog>
#include <array>

#include "core/settings.h"
#include "faxmodem/port/com_port.h"

class QLabel;
class QPushButton;

namespace orv {

class TFindModemForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFindModemForm(TFxComPort& port, QWidget* parent = nullptr);

  // Runs the search (once per showing); the found slot or -1.
  void FormActivate();
  int Result() const { return result_; }
  bool Searching() const { return searching_; }

  QLabel* HeadingLabel = nullptr;
  std::array<QLabel*, kComPortCount> PortLabels{};
  QLabel* MessageLabel = nullptr;
  QPushButton* OkButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  TFxComPort& port_;
  int result_ = -1;
  bool searching_ = false;
};

// Runs the modem search window: the found slot (1..6) or -1.
int RunFindModem(TFxComPort& port, QWidget* parent = nullptr);

}  // namespace orv
