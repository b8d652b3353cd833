// One QApplication for a GUI test program: made before the first test runs
// and never destroyed, since widgets and Qt's own statics may outlive the
// tests at exit.
#pragma once

#include <QApplication>

namespace orv::testing {

inline QApplication& TestApplication() {
  static int argc = 1;
  static char arg0[] = "orvelle-test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Constructed at start-up by the test file that includes this header.
inline QApplication& testApplication = TestApplication();

}  // namespace orv::testing
