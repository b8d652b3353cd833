/*
 * Checks the dialog that lets the user pick a serial port: its labels, how busy ports are shown,
 * what accept returns, and its use as the port prompt when a port is opened with no COM number.
 */
#include "faxmodem/port/ui/select_port_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "faxmodem/port/com_port.h"
#include "base/fx_exception.h"

namespace orv {
namespace {

int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};
// Qt widgets need a QApplication to exist before any of them is made, so one is built at namespace
// scope during static initialization.
QApplication app(argc, argv);

// Each entry is a COM number, a device path, an in-use flag and the text shown; COM number 0 is a
// device with no slot.
const std::vector<TSerialPortInfo> kPorts = {
    {1, "/dev/ttyS0", false, "COM1 (/dev/ttyS0)"},
    {4, "/dev/ttyUSB0", true, "COM4 (/dev/ttyUSB0)"},
    {0, "/dev/ttyACM7", false, "/dev/ttyACM7"},
};

TEST(SelectPortForm, ListsPortsWithTheirDevicesAndMarksBusyOnes) {
  TSelectPortForm form(kPorts);
  QStringList labels;
  for (auto* label : form.findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("The configured serial port is not valid."));
  EXPECT_TRUE(labels.contains("Please choose another port."));
  EXPECT_EQ(form.windowTitle(), "Select Port");
  ASSERT_EQ(form.PortList()->count(), 3);
  EXPECT_EQ(form.PortList()->item(0)->text(), "COM1 (/dev/ttyS0)");
  // A busy port keeps its text with "  (in use)" appended.
  EXPECT_EQ(form.PortList()->item(1)->text(), "COM4 (/dev/ttyUSB0)  (in use)");
  EXPECT_EQ(form.PortList()->item(2)->text(), "/dev/ttyACM7");
}

TEST(SelectPortForm, AcceptTakesTheSelectedPort) {
  TSelectPortForm form(kPorts);
  form.PortList()->setCurrentRow(2);
  form.accept();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Chosen().Path, "/dev/ttyACM7");
  EXPECT_EQ(form.Chosen().ComNumber, 0);
}

TEST(SelectPortForm, NothingToChooseKeepsOkDisabled) {
  // With no ports the OK button stays disabled, and accept does not close the dialog as accepted.
  TSelectPortForm form({});
  EXPECT_FALSE(form.OkButton()->isEnabled());
  form.accept();
  EXPECT_NE(form.result(), QDialog::Accepted);
}

// Answers the next modal dialog: picks `row` and accepts, or cancels.
void AnswerNextDialog(int row) {
  // The zero-delay timer fires from inside the modal dialog's own event loop; if the dialog isn't
  // active yet, the function schedules itself again.
  QTimer::singleShot(0, [row] {
    auto* form = qobject_cast<TSelectPortForm*>(QApplication::activeModalWidget());
    if (!form) return AnswerNextDialog(row);
    if (row < 0) return form->reject();
    form->PortList()->setCurrentRow(row);
    form->accept();
  });
}

TEST(SelectPortForm, PortOpenedWithoutNumberAsksThroughTheDialog) {
  // InstallPortUi makes this dialog the port prompt; the resolver gives COM2 a missing device and
  // every other COM number an empty path.
  InstallPortUi();
  SetComDeviceResolver([](int n) { return n == 2 ? std::string("/dev/orvelle-missing-com2") : std::string(); });
  TSerialPortInfo chosen;
  AnswerNextDialog(1);
  ASSERT_TRUE(SelectPortDialog(kPorts, chosen));
  EXPECT_EQ(chosen.ComNumber, 4);

  // Cancelled: the port is left without a number (-2011).
  TFxComPort port;
  AnswerNextDialog(-1);
  EXPECT_THROW(port.SetOpen(true), ENoPortSelected);
  // These hooks are process-wide and are reset so that later tests start without them.
  SetPortPrompt(nullptr);
  SetYieldHandler(nullptr);
  SetComDeviceResolver(nullptr);
}

}  // namespace
}  // namespace orv
