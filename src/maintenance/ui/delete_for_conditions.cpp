/*
 * Builds the condition dialog and turns its choice into a deletion condition. The constructor
 * makes three radio-and-edit rows, the exact-match box and the buttons. Setup then enables the
 * rows that fit the log and fills them from the current entry. Ok goes through OkButtonClick,
 * which checks the value and asks for confirmation before accepting. Only after that is
 * Expression() read.
 */
#include "maintenance/ui/delete_for_conditions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <tuple>
#include <utility>

#include "ui_base/table_grid_model.h"
#include "ui_base/window_helpers.h"

namespace orv {

TDeleteForConditions::TDeleteForConditions(QWidget* parent) : QDialog(parent) {
  setObjectName("TDeleteForConditions");
  setWindowTitle("Delete Faxes Where....");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // Makes one grid row, a radio button beside its edit field. It returns both so std::tie can
  // store them in the members. The width caps the typed length at the log field's size.
  auto addChoice = [this, grid](int row, const char* radioName, const QString& text, const char* editName,
                                int width) {
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(radioName);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(editName);
    edit->setMaxLength(width);
    edit->setMinimumWidth(220);
    grid->addWidget(radio, row, 0);
    grid->addWidget(edit, row, 1);
    return std::pair{radio, edit};
  };
  // Field widths of the logs: FROM C 20, RECIPIENT C 35, PHONE C 25.
  std::tie(FromRadio, FromEdit) = addChoice(0, "FromRadio", "Fax is FROM:", "FromEdit", 20);
  std::tie(RecipientRadio, RecipientEdit) = addChoice(1, "RecipientRadio", "RECIPIENT is:", "RecipientEdit", 35);
  std::tie(PhoneRadio, PhoneEdit) = addChoice(2, "PhoneRadio", "FAX # is:", "PhoneEdit", 25);
  layout->addLayout(grid);
  ExactCheck = new QCheckBox("Text must match exactly", this);
  ExactCheck->setObjectName("ExactCheck");
  // Exact matching is the default, so an untouched dialog deletes only equal values.
  ExactCheck->setChecked(true);
  layout->addWidget(ExactCheck);
  auto* note = new QLabel("(uncheck to allow  partial matches)", this);
  note->setObjectName("NoteLabel");
  layout->addWidget(note);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OkButton = new QPushButton("Ok", this);
  OkButton->setObjectName("OkButton");
  OkButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  // Ok is not wired to accept, so a blank value or a No answer keeps the dialog open.
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The two logs have different fields. Outgoing enables only RECIPIENT and FAX #, received only
// FROM, and the matching radio is checked. FROM is trimmed before it is shown; recipient and phone
// are shown as passed.
void TDeleteForConditions::Setup(TLogKind kind, const QString& recipient, const QString& phone,
                                 const QString& from) {
  const bool outgoing = kind == TLogKind::Outgoing;
  FromRadio->setEnabled(!outgoing);
  FromEdit->setEnabled(!outgoing);
  for (QWidget* w : {static_cast<QWidget*>(RecipientRadio), static_cast<QWidget*>(RecipientEdit),
                     static_cast<QWidget*>(PhoneRadio), static_cast<QWidget*>(PhoneEdit)})
    w->setEnabled(outgoing);
  if (outgoing) {
    RecipientRadio->setChecked(true);
    RecipientEdit->setText(recipient);
    PhoneEdit->setText(phone);
  } else {
    FromRadio->setChecked(true);
    FromEdit->setText(from.trimmed());
  }
}

// FROM is the fallback, so it is returned whenever neither of the other radios is checked.
TMatchField TDeleteForConditions::Chosen() const {
  if (RecipientRadio->isChecked()) return TMatchField::Recipient;
  if (PhoneRadio->isChecked()) return TMatchField::Phone;
  return TMatchField::From;
}

QLineEdit* TDeleteForConditions::ChosenEdit() const {
  switch (Chosen()) {
    case TMatchField::Recipient: return RecipientEdit;
    case TMatchField::Phone: return PhoneEdit;
    case TMatchField::From: break;
  }
  return FromEdit;
}

// The edit text goes through TableText untrimmed, together with the state of the exact-match box.
std::string TDeleteForConditions::Expression() const {
  return MatchCondition(Chosen(), TableText(ChosenEdit()->text()), ExactCheck->isChecked());
}

void TDeleteForConditions::OkButtonClick() {
  // Trimming first means a value of only spaces counts as blank.
  if (ChosenEdit()->text().trimmed().isEmpty()) {
    ShowInformation(kPleaseEnterValue);
    return;
  }
  if (AskYesNo(kConditionsQuestion, kVerifyDeleteTitle)) accept();
}

}  // namespace orv
