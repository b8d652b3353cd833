/*
 * Shows modal error windows one at a time. RunErrorWindow guards with a static flag, so a request
 * made while one is up returns 0 without showing anything. Each window converts line breaks, may
 * show Continue, and may close itself on a timer. It then fits its height to the wrapped message
 * lines. Its modal result decides whether the caller continues or the problem solver opens.
 */
#include "compose/ui/show_error_form.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ui_base/modal.h"
#include "ui_base/window_helpers.h"

namespace orv {

namespace {

bool& Showing() {
  static bool showing = false;
  return showing;
}

// Shows one error window; answers its modal result, or 0 when another is up.
int RunErrorWindow(const QString& title, const QString& message, bool stayOpen, bool withContinue) {
  // A nested request answers 0, which AskContinueWindow reads as "do not continue".
  if (Showing()) return 0;
  Showing() = true;
  int result = 0;
  {
    // Scoped so the form is destroyed before the flag clears and before the problem solver opens.
    TShowErrorForm form;
    CenterWindow(&form);
    form.setWindowTitle(title);
    form.SetMessage(message);
    form.SetContinueShown(withContinue);
    // Auto-close applies only when stayOpen is false.
    if (!stayOpen) form.Timer1->start();
    form.FitHeightToMessage();
    // Centred again because fitting changed the height.
    CenterWindow(&form);
    result = ShowModalResult(form);
  }
  Showing() = false;
  // Opened only after the window has closed and the flag is clear.
  if (result == kErrorWindowProblemSolver) ShowProblemSolver();
  return result;
}

}  // namespace

TShowErrorForm::TShowErrorForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ShowErrorForm");
  // Dialog border without border icons: the window is left through its buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedWidth(440);
  auto* layout = new QVBoxLayout(this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->viewport()->setAutoFillBackground(false);
  Memo1->setStyleSheet("QPlainTextEdit { background: transparent; }");
  layout->addWidget(Memo1, 1);
  InfoLabel = new QLabel("For more information and possible solutions, click the Fax Problem Solver button", this);
  InfoLabel->setWordWrap(true);
  layout->addWidget(InfoLabel);
  auto* buttons = new QHBoxLayout;
  BitBtn1 = new QPushButton("Ok", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  ContinueButton = new QPushButton("Continue", this);
  ContinueButton->setObjectName("ContinueButton");
  ContinueButton->hide();
  BitBtn2 = new QPushButton("Technical Help", this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setToolTip("Start the Fax Problem Solver to read about solutions to this error");
  buttons->addWidget(BitBtn1);
  buttons->addWidget(ContinueButton);
  buttons->addStretch();
  buttons->addWidget(BitBtn2);
  layout->addLayout(buttons);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(kErrorWindowTimeoutMs);
  // Repeating, but Timer1Timer stops it on the first timeout.
  Timer1->setSingleShot(false);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { done(kModalOk); });
  connect(ContinueButton, &QPushButton::clicked, this, [this] { done(kErrorWindowContinue); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TShowErrorForm::SetMessage(const QString& message) {
  QString text = message;
  // "\r\n" is converted first so it becomes one break, not two; lone "\r" is converted after.
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  Memo1->setPlainText(text);
}

void TShowErrorForm::SetContinueShown(bool shown) { ContinueButton->setVisible(shown); }

int TShowErrorForm::MemoLineCount() const {
  // The lines as the memo shows them: each paragraph's wrapped lines at the
  // memo's width.
  const int width = Memo1->viewport()->width() - 2 * static_cast<int>(Memo1->document()->documentMargin());
  const QFontMetrics metrics(Memo1->font());
  int lines = 0;
  for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next()) {
    QTextLayout layout(block.text(), Memo1->font());
    layout.beginLayout();
    int n = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // At least one average character wide, so a viewport not yet sized still ends the loop with
      // a finite line count.
      line.setLineWidth(std::max(width, metrics.averageCharWidth()));
      ++n;
    }
    layout.endLayout();
    // An empty paragraph still takes one line.
    lines += std::max(n, 1);
  }
  return lines;
}

void TShowErrorForm::FitHeightToMessage() {
  layout()->activate();
  // The window's height outside the memo, from the layout's own measures
  // (the window may not have been sized yet).
  const int outside = std::max(0, layout()->sizeHint().height() - Memo1->sizeHint().height());
  const int lineHeight = QFontMetrics(font()).boundingRect("Wj").height();
  // Three spare lines on top of the text: four wrapped lines at 16 pixels give (4 + 3) * 16 = 112
  // pixels.
  const int memoHeight = (MemoLineCount() + 3) * lineHeight;
  Memo1->setFixedHeight(memoHeight);
  setFixedHeight(memoHeight + outside);
}

void TShowErrorForm::BitBtn2Click() {
  // In ask mode the solver opens over the window and the window stays open, so the Continue answer
  // can still be given. Otherwise the window closes with kErrorWindowProblemSolver, and
  // RunErrorWindow acts on that.
  if (!ContinueButton->isHidden())
    ShowProblemSolver();
  else
    done(kErrorWindowProblemSolver);
}

void TShowErrorForm::Timer1Timer() {
  Timer1->stop();
  done(kModalOk);
}

// Every close path, whether a button, the timer or the problem solver, comes through here.
void TShowErrorForm::done(int result) {
  Timer1->stop();  // closing by any means stops the timer
  QDialog::done(result);
}

void ShowErrorWindow(const QString& title, const QString& message, bool stayOpen) {
  RunErrorWindow(title, message, stayOpen, false);
}

bool AskContinueWindow(const QString& title, const QString& message, bool stayOpen) {
  return RunErrorWindow(title, message, stayOpen, true) == kErrorWindowContinue;
}

bool ErrorWindowShowing() { return Showing(); }

}  // namespace orv
