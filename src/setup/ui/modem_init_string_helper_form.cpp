/*
 * Builds a modem init string in a dialog. The constructor presets the modem type and the hang-up
 * box from the incoming string, and its three buttons end the dialog with accept, reject or
 * kLeaveItBlankResult. ResultFor turns that code into the answer, and RunInitStringHelper chains
 * construction, the modal run and ResultFor.
 */
#include "setup/ui/modem_init_string_helper_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui_base/modal.h"
#include "ui_base/window_helpers.h"

namespace orv {

namespace {
// The check box's text, wrapped over lines; clicking it toggles the box.
class TToggleLabel : public QLabel {
 public:
  TToggleLabel(const QString& text, QCheckBox* box, QWidget* parent) : QLabel(text, parent), box_(box) {
    // A check box's own text does not wrap, so the long text sits in this label beside an empty
    // box.
    setWordWrap(true);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Only a left-button release toggles the box; the event still goes on to QLabel.
    if (event->button() == Qt::LeftButton) box_->toggle();
    QLabel::mouseReleaseEvent(event);
  }

 private:
  QCheckBox* box_;
};
}  // namespace

TModemInitStringHelperForm::TModemInitStringHelperForm(const QString& text, bool forSending, QWidget* parent)
    : QDialog(parent), input_(text), forSending_(forSending) {
  setObjectName("TModemInitStringHelperForm");
  setWindowTitle("Modem Initialization String Helper");
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox("I have a:", this);
  box->setObjectName("ModemType");
  auto* boxLayout = new QVBoxLayout(box);
  group_ = new QButtonGroup(this);
  for (int i = 0; i < kModemTypeCount; ++i) {
    // The items keep their doubled ampersand, which a button shows as one.
    ModemTypeButtons[i] = new QRadioButton(kModemTypeItems[i], box);
    ModemTypeButtons[i]->setObjectName(QString("ModemType%1").arg(i));
    // Each button's id is its item index, which ModemType reads back through checkedId.
    group_->addButton(ModemTypeButtons[i], i);
    boxLayout->addWidget(ModemTypeButtons[i]);
  }
  layout->addWidget(box);
  auto* hangsUpRow = new QWidget(this);
  auto* rowLayout = new QHBoxLayout(hangsUpRow);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  HangsUpBox = new QCheckBox(hangsUpRow);
  HangsUpBox->setObjectName("HangsUpBox");
  HangsUpText = new TToggleLabel(
      "The Faxmodem frequently hangs up before the faxmodem/fax machine on the other end answers and/or I have "
      "problems with international calls",
      HangsUpBox, hangsUpRow);
  HangsUpText->setObjectName("HangsUpText");
  rowLayout->addWidget(HangsUpBox, 0, Qt::AlignTop);
  rowLayout->addWidget(HangsUpText, 1);
  layout->addWidget(hangsUpRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OkButton = new QPushButton("Ok", this);
  OkButton->setObjectName("OkButton");
  OkButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  BlankButton = new QPushButton("Leave it Blank", this);
  BlankButton->setObjectName("BlankButton");
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(BlankButton);
  layout->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // -99 differs from the accept and reject codes, so ResultFor can tell this button apart.
  connect(BlankButton, &QPushButton::clicked, this, [this] { done(kLeaveItBlankResult); });

  const std::string input = text.toStdString();
  HangsUpBox->setChecked(InitStringS7Box(input));
  // An item outside 0..kModemTypeCount-1 checks no button, and ModemType then reports 0.
  SetModemType(InitStringModemItem(input));
  // Hidden for receiving, the box still holds the state read from the input, and that state is
  // passed to BuildInitString.
  hangsUpRow->setVisible(forSending);
}

// checkedId is -1 while no button is checked; that case counts as item 0.
int TModemInitStringHelperForm::ModemType() const { return std::max(0, group_->checkedId()); }

void TModemInitStringHelperForm::SetModemType(int item) {
  if (item >= 0 && item < kModemTypeCount) ModemTypeButtons[item]->setChecked(true);
}

QString TModemInitStringHelperForm::ResultFor(int modalResult) const {
  if (modalResult == kLeaveItBlankResult) return QString();
  // Cancel or closing the window gives back the input unchanged; only Ok builds a new string.
  if (modalResult != kModalOk) return input_;
  return QString::fromStdString(BuildInitString(ModemType(), HangsUpBox->isChecked(), forSending_));
}

QString RunInitStringHelper(const QString& text, bool forSending, QWidget* parent) {
  TModemInitStringHelperForm form(text, forSending, parent);
  CenterWindow(&form);
  const int result = ShowModalResult(form);
  return form.ResultFor(result);
}

}  // namespace orv
