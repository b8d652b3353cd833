// File: maintenance/ui/delete_for_conditions.h
//
// The condition dialog, "Delete Faxes Where....": three choices, each a
// radio button with an edit field ("Fax is FROM:", "RECIPIENT is:",
// "FAX # is:"), and "Text must match exactly" (ticked at first). On the
// outgoing log only RECIPIENT and FAX # can be chosen, on the received log
// only FROM; the fields start with the current entry's values. "Ok" asks
// for a value when the chosen field is blank, then asks to confirm; Yes
// closes the dialog with Ok and Expression() gives the condition.
#pragma once

#include <QDialog>
#include <string>

#include "maintenance/cleanup_conditions.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orv {

class TDeleteForConditions : public QDialog {
  Q_OBJECT
 public:
  explicit TDeleteForConditions(QWidget* parent = nullptr);

  // Sets the choices for the log; the values are the current entry's
  // (RECIPIENT and PHONE, or FROM), as the table holds them.
  void Setup(TLogKind kind, const QString& recipient, const QString& phone, const QString& from);
  TMatchField Chosen() const;
  // The condition for the chosen field and value; "" when the value is blank.
  std::string Expression() const;

  QRadioButton* FromRadio = nullptr;
  QRadioButton* RecipientRadio = nullptr;
  QRadioButton* PhoneRadio = nullptr;
  QLineEdit* FromEdit = nullptr;
  QLineEdit* RecipientEdit = nullptr;
  QLineEdit* PhoneEdit = nullptr;
  QCheckBox* ExactCheck = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  void OkButtonClick();
  QLineEdit* ChosenEdit() const;
};

}  // namespace orv
