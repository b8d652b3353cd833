// File: setup/ui/modem_init_string_helper_form.h
//
// "Modem Initialization String Helper": builds an init string from the
// modem type ("I have a:") and, for sending, the box for modems that hang
// up before the far end answers. "Ok" makes the string, "Cancel" keeps the
// input, "Leave it Blank" (a result of its own, -99) empties it.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "setup/init_string_helper.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace orv {

inline constexpr int kLeaveItBlankResult = -99;

class TModemInitStringHelperForm : public QDialog {
  Q_OBJECT
 public:
  TModemInitStringHelperForm(const QString& text, bool forSending, QWidget* parent = nullptr);

  int ModemType() const;
  void SetModemType(int item);
  // The result after the window closed with `modalResult`.
  QString ResultFor(int modalResult) const;

  std::array<QRadioButton*, kModemTypeCount> ModemTypeButtons{};
  QCheckBox* HangsUpBox = nullptr;
  QLabel* HangsUpText = nullptr;  // the box's text; a click on it toggles the box
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* BlankButton = nullptr;

 private:
  QString input_;
  bool forSending_;
  QButtonGroup* group_ = nullptr;
};

// Runs the window on `text`; answers the new string.
QString RunInitStringHelper(const QString& text, bool forSending, QWidget* parent = nullptr);

}  // namespace orv
