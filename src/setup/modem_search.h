// File: setup/modem_search.h
//
// The modem search: COM1 to COM6 are probed in this order with one serial
// port component; each slot gets a line of text ("Com 2: MODEM", "Com 3:
// Port does not exist", ...) and the first slot whose modem answered is the
// result. Every slot is probed, the port is closed after each.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/settings.h"
#include "faxmodem/port/com_port.h"

namespace orv {

inline constexpr const char* kPortBusyText = "Port is already open (could be modem)";
inline constexpr const char* kPortMissingText = "Port does not exist";

struct TModemSearchHooks {
  // A slot's line changed (n is 1-based).
  std::function<void(int n, const std::string& line)> SetLine;
  // Lets pending window messages run.
  std::function<void()> ProcessMessages;
};

struct TModemSearchResult {
  int Port = -1;          // 1..6, the first slot with a modem; -1 none
  bool PortBusy = false;  // some slot was held by another program
  std::array<std::string, kComPortCount> Lines;
};

// "Com N: " followed by what opening with error `code` means (the library's
// "in use" and "already open" codes, "does not exist", another library code
// with its text or "Unknown Error").
std::string OpenFailureText(int code);

// Probes the six slots with `port` (its COM number is changed; the device of
// each slot comes from the [Ports] settings).
TModemSearchResult SearchModems(TFxComPort& port, const TModemSearchHooks& hooks);

// The message line after the search.
std::string ModemSearchMessage(const TModemSearchResult& result);

// The question asked when the search found a modem on another slot than the
// selected one: "Set Com Port to Com " + N.
std::string SetComPortQuestion(int port);

}  // namespace orv
