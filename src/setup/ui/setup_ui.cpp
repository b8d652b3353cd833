#include "setup/ui/setup_ui.h"

#include "compose/ui/send_fax_form.h"
#include "core/settings.h"
#include "setup/modem_search.h"
#include "setup/ui/find_modem_form.h"
#include "setup/ui/port_device_box.h"
#include "ui_base/window_helpers.h"

namespace orv {

void ConfigureSetupPort(TFxComPort& port) {
  port.SetInSize(8192);
  port.SetOutSize(8192);
  port.SetAutoOpen(false);
  port.SetHWFlowOptions(hwfUseRTS | hwfRequireCTS);
  port.SetBufferFull(7372);
  port.SetBufferResume(819);
  port.SetTraceName("FAXCOM.TRC");
  port.SetLogName("FAXCOM.LOG");
  port.SetTapiMode(tmNone);
  port.SetTraceSize(32000);
  // A slot without a device is reported, never asked for.
  port.SetPromptForPort(false);
}

int FindModemPort(TFxComPort& port, const TPortDeviceBox& devices, int selected, QWidget* parent) {
  // The search probes the devices as the window shows them, changed or not;
  // the settings keep theirs until the window is confirmed.
  const auto saved = Settings.PortDevices;
  Settings.PortDevices = devices.Devices();
  const int found = RunFindModem(port, parent);
  Settings.PortDevices = saved;
  port.SetComNumber(static_cast<uint16_t>(std::max(0, selected + 1)));
  if (found > 0 && found != selected + 1 &&
      AskYesNo(QString::fromStdString(SetComPortQuestion(found)), "Com Port"))
    return found - 1;
  return selected;
}

void InstallSetupUi() {
  SetPreferencesRunner([](QWidget* parent) { return ShowPreferences(parent); });
}

}  // namespace orv
