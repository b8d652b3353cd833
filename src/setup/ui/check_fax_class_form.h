// File: setup/ui/check_fax_class_form.h
//
// The fax class check window, "Finding Fax Class...Please wait": the three
// class lines, a status line and an "Ok" button that appears when the check
// is over (the caption then reads "Check Fax Class"). The check runs when
// the window is shown, on the port and fax sender lent by the caller.
#pragma once

#include <QDialog>
#include <array>

#include "faxmodem/port/com_port.h"
#include "faxmodem/session/abstract_fax.h"
#include "setup/fax_class_check.h"

class QLabel;
class QPushButton;

namespace orv {

class TCheckFaxClassForm : public QDialog {
  Q_OBJECT
 public:
  TCheckFaxClassForm(TFxComPort& port, TFxAbstractFax& sender, int comNumber, QWidget* parent = nullptr);

  void FormActivate();
  // 0 Class 1, 1 Class 2, 2 Class 2.0, -1 none; and its name.
  int Result() const { return outcome_.Recommended; }
  QString ClassName() const { return QString::fromStdString(outcome_.Name); }
  bool Checking() const { return checking_; }

  QLabel* HeadingLabel = nullptr;
  std::array<QLabel*, kClassLineCount> ClassLabels{};
  QLabel* StatusLabel = nullptr;
  QPushButton* OkButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  TFxComPort& port_;
  TFxAbstractFax& sender_;
  int comNumber_;
  TFaxClassCheckResult outcome_;
  bool checking_ = false;
  bool done_ = false;
};

// Runs the check window; the recommended class (0..2 or -1) with its name.
int RunCheckFaxClass(TFxComPort& port, TFxAbstractFax& sender, int comNumber, QString& name,
                     QWidget* parent = nullptr);

}  // namespace orv
