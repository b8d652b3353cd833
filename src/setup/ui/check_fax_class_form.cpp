/*
 * Runs the fax class check inside a dialog. The constructor lays out the heading, three class
 * lines, a status line and a hidden Ok. A showing queues FormActivate, which calls CheckFaxClass
 * with hooks for status text, event pumping and questions, then writes the outcome's lines, bolds
 * one, beeps and reveals Ok. checking_ refuses closing during the check and done_ keeps it from
 * running twice; RunCheckFaxClass reads the outcome after the modal loop.
 */
#include "setup/ui/check_fax_class_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui_base/modal.h"
#include "ui_base/window_helpers.h"

namespace orv {

namespace {
// The platform's line breaks for a label: "\r" and "\r\n" become "\n".
QString LabelText(const std::string& text) {
  QString q = QString::fromStdString(text);
  // "\r\n" is replaced before a lone "\r"; otherwise each pair would become two line breaks.
  q.replace("\r\n", "\n");
  q.replace('\r', '\n');
  return q;
}
}  // namespace

TCheckFaxClassForm::TCheckFaxClassForm(TFxComPort& port, TFxAbstractFax& sender, int comNumber, QWidget* parent)
    : QDialog(parent), port_(port), sender_(sender), comNumber_(comNumber) {
  setObjectName("TCheckFaxClassForm");
  setWindowTitle("Finding Fax Class...Please wait");
  auto* layout = new QVBoxLayout(this);
  HeadingLabel = new QLabel("Fax Classes:", this);
  QFont bold = HeadingLabel->font();
  bold.setBold(true);
  HeadingLabel->setFont(bold);
  layout->addWidget(HeadingLabel);
  // A default result gives the lines shown before the check starts.
  const TFaxClassCheckResult blank;
  const char* names[kClassLineCount] = {"Class1Label", "Class2Label", "Class20Label"};
  for (int i = 0; i < kClassLineCount; ++i) {
    ClassLabels[i] = new QLabel(QString::fromStdString(blank.Lines[i]), this);
    ClassLabels[i]->setObjectName(names[i]);
    ClassLabels[i]->setMinimumWidth(380);
    layout->addWidget(ClassLabels[i]);
  }
  StatusLabel = new QLabel("Testing Fax Classes...please wait.", this);
  StatusLabel->setObjectName("StatusLabel");
  StatusLabel->setWordWrap(true);
  StatusLabel->setMinimumHeight(90);
  layout->addWidget(StatusLabel);
  OkButton = new QPushButton("Ok", this);
  OkButton->setObjectName("OkButton");
  OkButton->setVisible(false);
  layout->addWidget(OkButton, 0, Qt::AlignHCenter);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TCheckFaxClassForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A zero timer defers the check, so the window is on screen before the blocking check begins.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TCheckFaxClassForm::closeEvent(QCloseEvent* event) {
  if (checking_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

void TCheckFaxClassForm::reject() {
  if (!checking_) QDialog::reject();
}

void TCheckFaxClassForm::FormActivate() {
  // The hooks pump events, so a second show can arrive mid-check; this guard and done_ keep the
  // check to one run.
  if (checking_ || done_) return;
  checking_ = true;
  TFaxClassCheckHooks hooks;
  hooks.SetStatus = [this](const std::string& text) { StatusLabel->setText(LabelText(text)); };
  hooks.ProcessMessages = [] { QCoreApplication::processEvents(); };
  hooks.AskYesNo = [](const std::string& text, const std::string& caption) {
    return AskYesNo(QString::fromStdString(text), QString::fromStdString(caption));
  };
  hooks.ShowInformation = [](const std::string& text) { ShowInformation(QString::fromStdString(text)); };
  outcome_ = CheckFaxClass(port_, sender_, comNumber_, hooks);
  for (int i = 0; i < kClassLineCount; ++i) {
    ClassLabels[i]->setText(QString::fromStdString(outcome_.Lines[i]));
    QFont font = ClassLabels[i]->font();
    // Only the line at BoldLine is bold; a value outside 0..2 leaves all three plain.
    font.setBold(i == outcome_.BoldLine);
    ClassLabels[i]->setFont(font);
  }
  StatusLabel->setText(LabelText(outcome_.Status));
  Beep();
  QCoreApplication::processEvents();
  OkButton->setVisible(true);
  OkButton->setDefault(true);
  setWindowTitle("Check Fax Class");
  // Cleared only after Ok is shown, so closing and Escape work again once the result is on screen.
  checking_ = false;
  done_ = true;
}

int RunCheckFaxClass(TFxComPort& port, TFxAbstractFax& sender, int comNumber, QString& name, QWidget* parent) {
  TCheckFaxClassForm form(port, sender, comNumber, parent);
  CenterWindow(&form);
  ShowModal(form);
  name = form.ClassName();
  return form.Result();
}

}  // namespace orv
