/*
 * Lists serial ports in two passes merged in a std::map keyed by "/dev/<name>". The first pass
 * takes ttys under <root>/sys/class/tty that have a device link and describes them from sysfs
 * attributes and the driver link. The second takes symlinks in <root>/dev/serial/by-id, which add
 * ports not yet seen and fill an empty model. The map also gives the result its byte-order sort.
 */
#include "diagnostics/serial_devices.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "diagnostics/system_facts.h"

namespace orv::diagnostics {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxEntries = 4096;   // entries looked at in one folder
constexpr size_t kMaxAttribute = 4096;  // bytes read of one sysfs attribute

// Returns the attribute's first line, cleaned, cut to 256 bytes and trimmed; it is empty when the
// file is missing or blank.
std::string Attribute(const fs::path& file) {
  const std::optional<std::string> text = ReadBoundedFile(file.string(), kMaxAttribute);
  if (!text) return {};
  std::string value = CleanText(text->substr(0, text->find('\n')), 256);
  const size_t b = value.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return value.substr(b, value.find_last_not_of(' ') - b + 1);
}

// "usb-U.S._Robotics_USR5637-if00-port0" -> "U.S._Robotics_USR5637".
std::string DevicePath(const fs::path& name) {
  // Uses only the last path element, so tty folder "ttyUSB0" and by-id target "../../ttyUSB0" both
  // give "/dev/ttyUSB0".
  std::string path = "/dev/";
  path += CleanText(name.filename().string(), 256);
  return path;
}

std::string ModelFromById(std::string name) {
  const size_t dash = name.find('-');
  // A bus prefix is dropped only when its dash falls within the first eight characters:
  // "usb-Maker_Modem-if00-port0" gives "Maker_Modem".
  if (dash != std::string::npos && dash < 8) name = name.substr(dash + 1);
  const size_t iface = name.rfind("-if");
  if (iface != std::string::npos) name = name.substr(0, iface);
  return CleanText(name, 256);
}

void Describe(const fs::path& ttyFolder, TSerialDeviceFacts& facts) {
  std::error_code ec;
  const fs::path device = ttyFolder / "device";
  const fs::path driver = fs::read_symlink(device / "driver", ec);
  if (!ec) facts.Driver = CleanText(driver.filename().string(), 256);
  // The USB device sits one level above an ACM interface and two above a
  // usb-serial port; "device/.." follows the link as the kernel's path does.
  fs::path level = device;
  for (int up = 0; up < 4; ++up, level /= "..") {
    const std::string manufacturer = Attribute(level / "manufacturer");
    const std::string product = Attribute(level / "product");
    // Tries the device and up to three parents; the first level with either attribute sets both
    // fields, even if one of them is empty.
    if (manufacturer.empty() && product.empty()) continue;
    facts.Manufacturer = manufacturer;
    facts.Model = product;
    break;
  }
}

}  // namespace

std::vector<TSerialDeviceFacts> ListSerialDevices(const std::string& root, bool* readable) {
  std::map<std::string, TSerialDeviceFacts> found;  // by device path
  bool any = false;
  std::error_code ec;
  const fs::path base(root.empty() ? "/" : root);
  const fs::path classTty = base / "sys/class/tty";
  size_t seen = 0;
  for (fs::directory_iterator it(classTty, ec), end; !ec && it != end && seen < kMaxEntries; it.increment(ec), ++seen) {
    any = true;
    const fs::path folder = it->path();
    std::error_code exists;
    if (!fs::exists(folder / "device", exists)) continue;
    // A UART line without hardware behind it reports type 0.
    const std::string type = Attribute(folder / "type");
    // A missing type file reads as empty and keeps the tty; only "0" drops it.
    if (type == "0") continue;
    TSerialDeviceFacts facts;
    facts.DevicePath = DevicePath(folder);
    Describe(folder, facts);
    found[facts.DevicePath] = std::move(facts);
  }
  // A tty folder read without error counts as readable even when it is empty; an empty by-id
  // folder does not.
  if (!ec) any = true;
  std::error_code byIdError;
  seen = 0;
  for (fs::directory_iterator it(base / "dev/serial/by-id", byIdError), end;
       !byIdError && it != end && seen < kMaxEntries; it.increment(byIdError), ++seen) {
    any = true;
    std::error_code linkError;
    const fs::path target = fs::read_symlink(it->path(), linkError);
    if (linkError) continue;
    const std::string path = DevicePath(target);
    // Creates the entry when the tty pass missed this port, in which case its manufacturer and
    // driver stay empty.
    TSerialDeviceFacts& facts = found[path];
    facts.DevicePath = path;
    if (facts.Model.empty()) facts.Model = ModelFromById(it->path().filename().string());
  }
  if (readable) *readable = any;
  std::vector<TSerialDeviceFacts> devices;
  for (auto& entry : found) devices.push_back(std::move(entry.second));
  return devices;
}

}  // namespace orv::diagnostics
