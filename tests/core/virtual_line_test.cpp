// A first start without a modem, offscreen: quick setup offers the virtual
// fax line, the user takes it, turns receive mode on and has the line's fax
// machine call in from the Virtual Fax Line menu; the fax is stored and
// logged. The menu's last-fax item says when there is none and otherwise
// opens the view window on the newest fax the line received. Waits are for
// receive mode's signals, never sleeps.
#include <gtest/gtest.h>

#include "../support/test_application.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <filesystem>

#include "ui_base/modal.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/ui/main_screen.h"
#include "core/ui/receive_mode.h"
#include "core/value_helpers.h"
#include "core/virtual_line.h"
#include "faximage/ofa_file.h"
#include "faximage/windows/fax_view_form.h"
#include "setup/ui/port_device_box.h"
#include "setup/ui/quick_setup_form.h"
#include "setup/ui/radio_group.h"
#include "setup/ui/setup_ui.h"
#include "temp_home.h"
#include "ui_base/window_helpers.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A call ends in well under this; the bound only keeps a broken build from hanging.
constexpr int kCallBoundMs = 240000;

int Pages(const std::string& ofa) {
  TOfaReader reader;
  return reader.Open(ofa) < 0 ? -1 : reader.Header().pageCount;
}

TEST(VirtualLineFirstRun, QuickSetupOffersTheLineAndItsMachineCallsIn) {
  testing::TempHome home;
  QStringList messages;
  SetMessageResponder([&messages](const QString& text, const QString&) {
    messages << text;
    return false;
  });
  TMainScreen w;
  w.show();

  // Quick setup lists "virtual:" among the devices; the user picks it for Com1.
  QStringList offered;
  SetModalHook([&offered](QDialog& dialog) {
    auto* form = qobject_cast<TQuickSetupForm*>(&dialog);
    if (!form) return kModalCancel;
    for (int i = 0; i < form->PortDevice->DeviceCombo->count(); ++i)
      offered << form->PortDevice->DeviceCombo->itemText(i);
    form->ComPort->SetItemIndex(0);
    form->PortDevice->DeviceCombo->setEditText("virtual:");
    form->NameEdit->setText("New User");
    return kModalOk;
  });
  ASSERT_TRUE(RunQuickSetup(&w));
  SetModalHook(nullptr);
  EXPECT_TRUE(offered.contains("virtual:")) << offered.join(", ").toStdString();
  Settings.PortDevices.fill("");
  LoadSettings();
  EXPECT_EQ(Settings.ComPort, 0);
  EXPECT_EQ(Settings.PortDevices[0], "virtual:");
  EXPECT_FALSE(Settings.SetupRequired);

  // Calling in is refused until receive mode listens on the line.
  messages.clear();
  EXPECT_TRUE(w.mnuVirtualCallInClick().isEmpty());
  ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
  EXPECT_EQ(messages.takeFirst(), kVirtualCallInNotice);

  Settings.FaxClassReceive = 1;
  TReceiveMode& receive = w.Receiver();
  QSignalSpy stored(&receive, &TReceiveMode::FaxStored);
  w.ReceiveButtonClick();
  ASSERT_TRUE(w.ReceiveMode()) << messages.join(" | ").toStdString();
  const QString sample = w.mnuVirtualCallInClick();
  ASSERT_FALSE(sample.isEmpty()) << messages.join(" | ").toStdString();
  ASSERT_TRUE(stored.wait(kCallBoundMs)) << "no fax was stored";
  const std::string file = stored.takeFirst().at(0).toString().toStdString();
  EXPECT_EQ(fs::path(file).filename(), "FAX0001.OFA");
  EXPECT_EQ(Pages(file), Pages(sample.toStdString()));
  EXPECT_GE(Pages(file), 1);
  tables::Table& row = *w.Tables().RecEngine.Data();
  row.Go(row.RecCount());
  EXPECT_EQ(TrimSpaces(row.GetString("FROM")), "Virtual fax line");
  EXPECT_EQ(TrimSpaces(row.GetString("FAXFILE")), "FAX0001.OFA");
  w.ReceiveButtonClick();
  EXPECT_FALSE(w.ReceiveMode());

  // The last fax the line's machine received: none yet, then the newest.
  messages.clear();
  w.mnuVirtualLastFaxClick();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages.takeFirst(), kVirtualLineEmptyNotice);
  fs::create_directories(VirtualLineFolder());
  fs::copy_file(sample.toStdString(), VirtualLineFolder() + "fax0001.ofa");
  fs::copy_file(file, VirtualLineFolder() + "fax0002.ofa");
  QString viewed;
  SetModalHook([&viewed](QDialog& dialog) {
    if (auto* viewer = qobject_cast<TFaxViewer*>(&dialog)) viewed = viewer->FaxViewer1->FileName();
    return kModalCancel;
  });
  w.mnuVirtualLastFaxClick();
  SetModalHook(nullptr);
  EXPECT_EQ(viewed.toStdString(), VirtualLineFolder() + "fax0002.ofa");
  EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
  SetMessageResponder(nullptr);
}

}  // namespace
}  // namespace orv
