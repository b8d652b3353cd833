/*
 * Builds the list of ports a user can pick: each COM slot whose resolved path exists, then serial
 * devices under /dev/serial/by-id and /sys/class/tty that no slot already names, then the virtual
 * fax line. Each entry is checked by opening its path. A device that refuses with a permission or
 * busy error is still listed, marked busy.
 */
#include "faxmodem/port/serial_port_list.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace orv {
namespace {

namespace fs = std::filesystem;

// Resolves symbolic links so that a by-id link and its /dev name compare equal; on failure the
// path comes back unchanged.
std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  return ec ? path : resolved.string();
}

// A ttyS line whose UART the kernel did not find is listed by the kernel
// all the same; only lines with hardware behind them count.
bool HasUart(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // A device that cannot be opened for lack of rights, or because it is held, is assumed to have
  // hardware; any other failure means none.
  if (fd < 0) return errno == EACCES || errno == EBUSY || errno == EPERM;
  serial_struct info{};
  // Only a driver that answers TIOCGSERIAL with PORT_UNKNOWN is excluded; a driver without that
  // call counts as present.
  bool present = ::ioctl(fd, TIOCGSERIAL, &info) != 0 || info.type != PORT_UNKNOWN;
  ::close(fd);
  return present;
}

std::vector<std::string> OtherSerialDevices() {
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ec))
    paths.push_back(CanonicalPath(entry.path().string()));
  for (const auto& entry : fs::directory_iterator("/sys/class/tty", ec)) {
    const std::string name = entry.path().filename().string();
    // Only tty entries that have a device link are considered.
    if (!fs::exists(entry.path() / "device", ec)) continue;
    const std::string dev = "/dev/" + name;
    bool usb = name.rfind("ttyACM", 0) == 0 || name.rfind("ttyUSB", 0) == 0;
    bool uart = name.rfind("ttyS", 0) == 0 || name.rfind("ttyAMA", 0) == 0;
    if (usb || (uart && HasUart(dev))) paths.push_back(dev);
  }
  // Sorting and then std::unique drops a path found both through by-id and through sysfs.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace

int ProbeSerialDevice(const std::string& path) {
  if (path.empty()) return -1;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  return (errno == EACCES || errno == EPERM || errno == EBUSY) ? 1 : -1;
}

std::vector<TSerialPortInfo> ListSerialPorts(const std::function<std::string(int)>& resolver,
                                             int maxCom) {
  std::vector<TSerialPortInfo> ports;
  std::vector<std::string> listed;
  bool virtualListed = false;
  for (int n = 1; resolver && n <= maxCom; ++n) {
    const std::string path = resolver(n);
    // rfind at position 0 tests whether the path starts with the virtual-line prefix.
    if (path.rfind(kVirtualLinePath, 0) == 0) {  // made on demand: nothing to probe
      ports.push_back({n, path, false, "COM" + std::to_string(n) + " (" + kVirtualLineName + ")"});
      virtualListed = true;
      continue;
    }
    const int probe = ProbeSerialDevice(path);
    if (probe < 0) continue;
    ports.push_back({n, path, probe == 1, "COM" + std::to_string(n) + " (" + path + ")"});
    // Canonical paths of the listed slots, so that a device already shown as a COM slot is not
    // listed again below.
    listed.push_back(CanonicalPath(path));
  }
  for (const auto& path : OtherSerialDevices()) {
    if (std::find(listed.begin(), listed.end(), path) != listed.end()) continue;
    const int probe = ProbeSerialDevice(path);
    if (probe < 0) continue;
    ports.push_back({0, path, probe == 1, path});
  }
  if (!virtualListed) ports.push_back({0, kVirtualLinePath, false, kVirtualLineName});
  return ports;
}

}  // namespace orv
