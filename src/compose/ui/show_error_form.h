// File: compose/ui/show_error_form.h
//
// The error window of sending and receiving: the message in a borderless
// memo, a pointer to the fax problem solver, "Ok" (result 1), "Continue"
// (result -99, shown only when asked), "Technical Help", and a 30-second
// timer that closes the window with result 1 unless it is told to stay open.
// Only one error window is shown at a time: a second one asked for while one
// is up is not shown.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace orv {

inline constexpr int kErrorWindowContinue = -99;
inline constexpr int kErrorWindowProblemSolver = 4;
inline constexpr int kErrorWindowTimeoutMs = 30000;

class TShowErrorForm : public QDialog {
  Q_OBJECT
 public:
  explicit TShowErrorForm(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1 = nullptr;
  QLabel* InfoLabel = nullptr;
  QPushButton* BitBtn1 = nullptr;         // "Ok"
  QPushButton* ContinueButton = nullptr;  // "Continue", hidden unless asked for
  QPushButton* BitBtn2 = nullptr;         // "Technical Help"
  QTimer* Timer1 = nullptr;

  // The message as the memo shows it (line breaks of the texts: CR LF or CR).
  void SetMessage(const QString& message);
  void SetContinueShown(bool shown);
  // The height rule: (lines the memo shows + 3) x the height of "Wj" plus
  // the window's height outside the memo.
  void FitHeightToMessage();
  int MemoLineCount() const;

  void done(int result) override;

 private:
  void BitBtn2Click();
  void Timer1Timer();
};

// Shows the error window without "Continue"; nothing when one is already up.
void ShowErrorWindow(const QString& title, const QString& message, bool stayOpen);
// The same with "Continue"; true exactly when the user pressed it (false
// at once when an error window is already up).
bool AskContinueWindow(const QString& title, const QString& message, bool stayOpen);
// True while an error window is shown.
bool ErrorWindowShowing();

}  // namespace orv
