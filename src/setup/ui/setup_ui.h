// File: setup/ui/setup_ui.h
//
// The entry points of the modem setup windows, for the main window and the
// send dialog (which gets the wizard through its Preferences hook).
#pragma once

#include <QString>

#include "faxmodem/port/com_port.h"

class QWidget;

namespace orv {

class TPortDeviceBox;

// The serial port properties of the setup windows' own port component: the
// main window's receiving port's, with a trace size of 32000.
void ConfigureSetupPort(TFxComPort& port);

// Runs quick setup; true when the user confirmed it (settings saved).
bool RunQuickSetup(QWidget* parent = nullptr);
// Runs the preferences wizard; true when the user finished with save.
bool ShowPreferences(QWidget* parent = nullptr);

// "Find Modem Port" of quick setup and the wizard: searches with `port`
// through the devices in `devices`; when a modem was found on another slot
// than `selected` (0-based), asks whether to take it. Answers the slot to
// select (0-based), which is `selected` unless the user said Yes.
int FindModemPort(TFxComPort& port, const TPortDeviceBox& devices, int selected, QWidget* parent);

// Makes the send dialog's Preferences button open the wizard.
void InstallSetupUi();

}  // namespace orv
