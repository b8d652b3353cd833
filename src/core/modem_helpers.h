// File: core/modem_helpers.h
//
// The serial-port and modem helpers used before every fax session (send,
// receive, quick setup, the modem dialogs). Waiting for OK always means the
// port's AwaitText for "OK", ignoring case, for at most 36 ticks (1.98 s),
// without letting window messages run.
#pragma once

#include <string>

#include "faxmodem/port/com_port.h"

namespace orv {

inline constexpr int kOkWaitTicks = 36;
inline constexpr uint32_t kModemRespondsPauseMs = 660;  // 12 ticks

// Makes COM n resolve through the [Ports] settings (Settings.PortDevices).
void InstallComPortResolver();

// The built-in virtual fax line: started in this process the first time a
// port names the device "virtual:" (or on this call); a simulated remote fax
// machine behind it stores what it receives in ProgramFolder + "virtual-line/".
// Returns its device path, or "" with `error` set.
std::string StartVirtualLine(std::string& error);
// Line seconds per wall-clock second of the virtual line started next
// (default 1, a real line's pace); the headless tour runs it faster.
void SetVirtualLineTimeScale(double scale);
// Makes the virtual line's remote machine call in and send an OFA file; ""
// or an error text. `faults`: the emulator's fault list for this call only
// (e.g. "drop=3000@2"), "" for a clean call.
std::string VirtualLineCallIn(const std::string& ofaFile, const std::string& faults = "");

// Opens the port; true on success. On failure `message` says why, for the
// user (in use, missing, or the library's or the exception's text).
bool OpenComPort(TFxComPort& port, std::string& message);

// Sends "AT&F\r" and waits for OK. Any exception gives false.
bool ResetModem(TFxComPort& port);

// Prefixes `text` with "AT" when its upper-cased form holds no "AT" (the
// caller logs the changed form), sends it with "\r", waits for OK. Any
// exception gives false.
bool SendModemCommand(TFxComPort& port, std::string& text);

// Pauses 660 ms letting window messages run, sends "AT\r" and waits for OK.
// Without OK, sends Settings.ResetString (untrimmed, no "AT" added) with "\r"
// when it holds more than blanks and answers whether OK came; else false.
// Any exception gives false.
bool ModemResponds(TFxComPort& port);

}  // namespace orv
