#include "faxmodem/port/serial_port_list.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(SerialPortList, TheVirtualFaxLineIsAlwaysOffered) {
  // No COM slot exists: the list still ends with the virtual line.
  auto ports = ListSerialPorts([](int) { return std::string("/nonexistent/tty"); }, 6);
  ASSERT_FALSE(ports.empty());
  EXPECT_EQ(ports.back().Path, "virtual:");
  EXPECT_EQ(ports.back().Description, "Virtual fax line (test)");
  EXPECT_EQ(ports.back().ComNumber, 0);

  // A COM slot mapped to it lists it once, under that slot.
  ports = ListSerialPorts([](int n) { return n == 3 ? std::string("virtual:") : "/nonexistent/tty"; }, 6);
  int virtualEntries = 0;
  for (const auto& p : ports)
    if (p.Path == "virtual:") {
      ++virtualEntries;
      EXPECT_EQ(p.ComNumber, 3);
      EXPECT_EQ(p.Description, "COM3 (Virtual fax line (test))");
    }
  EXPECT_EQ(virtualEntries, 1);
}

}  // namespace
}  // namespace orv
