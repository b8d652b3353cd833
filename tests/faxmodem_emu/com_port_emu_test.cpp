// The project's serial port (TFxComPort and its dispatcher) talking to the
// emulated modem: replies arrive through the port's threads, and a call
// placed through the port rings the scripted DTE on the other end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "emulator/emu_session.h"
#include "faxmodem/port/com_port.h"
#include "pty_dte.h"

namespace orv::emu::test {
namespace {

TEST(ComPortOnEmulator, CommandsAndACallThroughTheProjectsPort) {
  TSessionOptions options;
  options.timeScale = 10;
  TEmuSession session(options);
  ASSERT_EQ(session.StartPair("", ""), "");
  std::atomic<bool> stop{false};
  std::thread loop([&] { session.Run(stop); });

  TFxComPort port;
  port.SetDevicePath(session.SlavePath(0));
  port.SetOpen(true);
  ASSERT_TRUE(port.Open());
  port.QueueText("ATE0\r");
  EXPECT_TRUE(port.AwaitText("OK", 36, false, true));
  port.QueueText("AT+FCLASS=?\r");
  EXPECT_TRUE(port.AwaitText("0,1,2,2.0", 36, false, false));
  port.QueueText("AT+FCLASS=1\r");
  EXPECT_TRUE(port.AwaitText("OK", 36, false, true));
  port.QueueText("AT+FTM=?\r");
  EXPECT_TRUE(port.AwaitText("121,122,145,146", 36, false, false));

  TPtyDte far;
  ASSERT_TRUE(far.Open(session.SlavePath(1)));
  ASSERT_NE(far.Command("ATE0;+FCLASS=1;S0=1").find("OK"), std::string::npos);
  port.QueueText("ATDT5550100\r");
  // Dialling, one ring, the answer tone: a few seconds of line time.
  EXPECT_TRUE(port.AwaitText("CONNECT", 182, false, false));
  EXPECT_NE(far.ReadUntil("CONNECT", 10).find("RING"), std::string::npos);
  // The answering side ends its V.21 transmission without a frame: the
  // caller's receive ends with NO CARRIER, and the port hangs up.
  far.Write("\x10\x03");
  EXPECT_TRUE(port.AwaitText("NO CARRIER", 182, false, false));
  port.QueueText("ATH0\r");
  EXPECT_TRUE(port.AwaitText("OK", 36, false, true));
  port.SetOpen(false);
  stop = true;
  loop.join();
  EXPECT_FALSE(session.Line().Connected());
}

}  // namespace
}  // namespace orv::emu::test
