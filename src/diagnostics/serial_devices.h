// File: diagnostics/serial_devices.h
//
// The serial devices of the machine as the kernel describes them, for the
// report's modem section: every tty under <root>/sys/class/tty with a device
// behind it (UART lines whose "type" is 0, lines the kernel lists without a
// UART, are left out), plus any device named in <root>/dev/serial/by-id.
// Manufacturer and model come from the nearest USB device above the tty, the
// driver from the tty device's driver link.
#pragma once

#include <string>
#include <vector>

namespace orv::diagnostics {

struct TSerialDeviceFacts {
  std::string DevicePath;    // "/dev/ttyACM0"
  std::string Manufacturer;  // USB "manufacturer", or empty
  std::string Model;         // USB "product", else the by-id name, or empty
  std::string Driver;        // "cdc_acm", "ftdi_sio", "serial8250", or empty
};

// Sorted by device path. Empty when <root>/sys/class/tty cannot be read and
// no by-id entry exists; `readable` tells whether either folder was there.
std::vector<TSerialDeviceFacts> ListSerialDevices(const std::string& root, bool* readable = nullptr);

}  // namespace orv::diagnostics
