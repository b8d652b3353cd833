// File: core/ui/main_screen.h
//
// The main window: the two fax logs and the commands over them.
#pragma once

#include <QMainWindow>

namespace orv {

class TMainScreen : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainScreen(QWidget* parent = nullptr);
};

}  // namespace orv
