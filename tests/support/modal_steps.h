// Driving the windows of a GUI test: the modal windows answered in turn
// through the modal hook, and the message boxes recorded and answered through
// the message responder. Header-only; the test program links GoogleTest, Qt
// Widgets and the libraries of ui_base/modal.h and ui_base.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "ui_base/modal.h"
#include "ui_base/window_helpers.h"

namespace orv::testing {

// Answers each modal window in turn with the next step; a window nobody
// expected fails the test and is cancelled. The hook that was installed
// before is put back at the end of the scope, so a step may answer the
// windows its own window opens with a ModalSteps of its own. The result
// given back is the window's own (a step closes the window with a button;
// one it leaves open is closed with its result, 0 when it has none).
class ModalSteps {
 public:
  using Step = std::function<void(QDialog&)>;
  ModalSteps() {
    previous_ = SetModalHook([this](QDialog& dialog) {
      if (steps_.empty()) {
        ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString() << ": "
                      << dialog.windowTitle().toStdString();
        return kModalCancel;
      }
      Step step = std::move(steps_.front());
      steps_.pop_front();
      ++shown_;
      step(dialog);
      return dialog.result();
    });
  }
  ~ModalSteps() {
    SetModalHook(std::move(previous_));
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " expected windows were not shown";
  }
  ModalSteps(const ModalSteps&) = delete;
  ModalSteps& operator=(const ModalSteps&) = delete;

  ModalSteps& Then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  // Windows answered so far.
  int Shown() const { return shown_; }
  // Steps still waiting for their window.
  size_t Pending() const { return steps_.size(); }

 private:
  std::deque<Step> steps_;
  int shown_ = 0;
  TModalHook previous_;
};

// The window as the class a step expects; another class throws, which
// GoogleTest reports as a failure of the test.
template <typename T>
T& As(QDialog& dialog) {
  T* window = qobject_cast<T*>(&dialog);
  if (!window)
    throw std::runtime_error("unexpected window " + dialog.objectName().toStdString() + ": " +
                             dialog.windowTitle().toStdString());
  return *window;
}

// Records the message boxes for the scope and answers their questions with
// `answer`: `texts` holds each text as shown, `captioned` each as
// "caption: text".
struct MessageBoxes {
  QStringList texts;
  QStringList captioned;
  bool answer = false;

  explicit MessageBoxes(bool answerQuestions = false) : answer(answerQuestions) {
    SetMessageResponder([this](const QString& text, const QString& caption) {
      texts << text;
      captioned << caption + ": " + text;
      return answer;
    });
  }
  ~MessageBoxes() { SetMessageResponder(nullptr); }
  MessageBoxes(const MessageBoxes&) = delete;
  MessageBoxes& operator=(const MessageBoxes&) = delete;

  // Forgets what was recorded.
  void Clear() {
    texts.clear();
    captioned.clear();
  }
};

}  // namespace orv::testing
