// File: faxmodem/port/serial_port_list.h
//
// The serial devices a user may choose from: the COM slots whose devices
// exist (a device held by another program or closed to this user still
// counts: it is there), then any other serial device found under
// /dev/serial/by-id and /sys/class/tty.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orv {

struct TSerialPortInfo {
  int ComNumber = 0;     // 1-based COM slot; 0 for a device outside the slots
  std::string Path;      // device path
  bool Busy = false;     // held by another open, or access denied
  std::string Description;  // "COM1 (/dev/ttyS0)", or the path
};

// What opening `path` tells of it: 0 it opened, 1 it is there but busy or
// closed to us, -1 it is not there.
int ProbeSerialDevice(const std::string& path);

// The built-in virtual fax line, offered wherever ports are chosen.
inline constexpr const char* kVirtualLinePath = "virtual:";
inline constexpr const char* kVirtualLineName = "Virtual fax line (test)";

// COM slots 1..maxCom resolved through `resolver`, then the other devices,
// then the virtual fax line unless a COM slot already names it.
std::vector<TSerialPortInfo> ListSerialPorts(const std::function<std::string(int)>& resolver,
                                             int maxCom = 50);

}  // namespace orv
