// File: core/ui/single_instance.h
//
// Keeps Orvelle to one running instance per user. The first instance listens
// on a local socket named after the program (and the program folder, so
// tests with separate $ORVELLE_HOME folders do not meet); a second start
// connects, asks the first to raise its window, and exits.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <functional>

namespace orv {

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit TSingleInstance(QObject* parent = nullptr);

  // True when another instance runs; it has then been asked to raise its
  // window and this process should exit.
  bool AnotherInstanceRuns();
  // Starts listening; `raise` runs whenever a later start asks for it.
  void Listen(std::function<void()> raise);

  static QString ServerName();

 private:
  QLocalServer server_;
  std::function<void()> raise_;
};

// Brings a window to the front, restoring it when minimised.
void RaiseWindow(QWidget* window);

}  // namespace orv
