// TFxComPort against a pseudo-terminal whose other side plays the modem.
#include "faxmodem/port/com_port.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "base/error_codes.h"
#include "base/fx_exception.h"
#include "../../support/pty_modem.h"

namespace orv {
namespace {

using testing::TPtyModem;

// Waits (with a generous limit that only a broken port reaches) until `done`.
template <typename F>
bool WaitUntil(F done, int seconds = 10) {
  // This polls every 2 ms, so seconds × 500 polls make roughly the given number of seconds. It
  // calls done() once more at the end so the result reports the final state even when the limit
  // was reached.
  for (int i = 0; i < seconds * 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return done();
}

class ComPortTest : public ::testing::Test {
 protected:
  // An ASSERT inside this helper only returns from the helper, so the calling test goes on even
  // when the open failed.
  void OpenOn(TPtyModem& modem, TFxComPort& port) {
    ASSERT_TRUE(modem.Ok());
    port.SetDevicePath(modem.SlavePath());
    port.SetOpen(true);
    ASSERT_TRUE(port.Open());
  }
  // Runs AwaitText on another thread, as the program's window thread would,
  // so the test can move the manual clock meanwhile.
  std::future<bool> AwaitAsync(TFxComPort& port, const std::string& text, int ticks, bool ignoreCase) {
    // text and the flags are copied into the task because the future can outlive the caller's
    // arguments. port is captured by reference and has to outlive the future.
    auto result = std::async(std::launch::async, [&port, text, ticks, ignoreCase] {
      return port.AwaitText(text, ticks, false, ignoreCase);
    });
    // AwaitText starts its timer before it suspends dispatching.
    EXPECT_TRUE(WaitUntil([&] {
      // Moving the manual clock before AwaitText has started its timer would be lost. The wait
      // therefore lasts until dispatching is suspended, or until the task has already finished,
      // which happens when the reply matched at once.
      return port.Dispatcher().DispatchSuspended() ||
             result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    return result;
  }
};

// Checks every published property default, and that a trace or log size of 4000001 is refused with
// EBadArgument.
TEST_F(ComPortTest, PublishedDefaults) {
  TFxComPort port;
  EXPECT_EQ(port.DeviceLayer(), dlWin32);
  EXPECT_EQ(port.ComNumber(), 0);
  EXPECT_EQ(port.Baud(), 19200);
  EXPECT_TRUE(port.PromptForPort());
  EXPECT_EQ(port.Parity(), pNone);
  EXPECT_EQ(port.DataBits(), 8);
  EXPECT_EQ(port.StopBits(), 1);
  EXPECT_EQ(port.InSize(), 4096);
  EXPECT_EQ(port.OutSize(), 4096);
  EXPECT_TRUE(port.AutoOpen());
  EXPECT_FALSE(port.Open());
  EXPECT_TRUE(port.DTR());
  EXPECT_TRUE(port.RTS());
  EXPECT_EQ(port.HWFlowOptions(), 0);
  EXPECT_EQ(port.SWFlowOptions(), swfNone);
  EXPECT_EQ(port.XOnChar(), 0x11);
  EXPECT_EQ(port.XOffChar(), 0x13);
  EXPECT_EQ(port.BufferFull(), 0);
  EXPECT_EQ(port.BufferResume(), 0);
  EXPECT_EQ(port.Tracing(), tlOff);
  EXPECT_EQ(port.Logging(), tlOff);
  EXPECT_EQ(port.TraceSize(), 10000u);
  EXPECT_EQ(port.LogSize(), 10000u);
  EXPECT_TRUE(port.TraceHex());
  EXPECT_TRUE(port.LogHex());
  EXPECT_TRUE(port.UseMSRShadow());
  EXPECT_TRUE(port.UseEventWord());
  EXPECT_EQ(port.CommNotificationLevel(), 10);
  EXPECT_EQ(port.TapiMode(), tmAuto);
  EXPECT_FALSE(port.RS485Mode());
  EXPECT_THROW(port.SetTraceSize(4000001), EBadArgument);
  EXPECT_THROW(port.SetLogSize(4000001), EBadArgument);
}

TEST_F(ComPortTest, AwaitTextSeesTheReplyAndReportsEachCharacter) {
  TPtyModem modem;
  TFxComPort port;
  OpenOn(modem, port);
  std::string waited;
  // Every character that AwaitText consumes while waiting is passed to OnWaitChar. Seeing exactly
  // "OK" shows that reporting stops at the match.
  port.OnWaitChar = [&](TFxComPort&, char c) { waited += c; };
  port.QueueText("AT\r");
  EXPECT_TRUE(port.AwaitText("OK", 36, false, true));
  EXPECT_EQ(waited, "OK");
  EXPECT_EQ(modem.Received(), "AT\r");
}

// In each row the modem answers with the reply, and the test checks whether the text is seen.
// Lowercase and uppercase replies match only when case is ignored. The garbage row contains no
// adjacent O and K. "OOK" shows that a false start on the first O still lets the match complete.
TEST_F(ComPortTest, AwaitTextCaseRulesAndGarbage) {
  const struct {
    const char* reply;
    const char* text;
    bool ignoreCase;
    bool seen;
  } cases[] = {
      {"ok\r\n", "OK", true, true},
      {"ok\r\n", "OK", false, false},
      {"OK\r\n", "ok", true, true},
      {"OK\r\n", "OK", false, true},
      {"\x01\xff\x10O K\r\nNO CARRIER\r\n", "OK", true, false},
      {"OOK\r\n", "OK", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reply) + " / " + c.text);
    // Each case gets its own clock, modem and port, so no buffered bytes or timer state carry over
    // from one row to the next.
    TManualClock clock(50000);
    TPtyModem modem([&](const std::string&) { return std::string(c.reply); });
    TFxComPort port;
    port.SetClock(clock);
    OpenOn(modem, port);
    // This counter is atomic because OnWaitChar runs on the AwaitAsync thread while this thread
    // reads it.
    std::atomic<size_t> waited{0};
    port.OnWaitChar = [&](TFxComPort&, char) { ++waited; };
    port.QueueText("AT\r");
    auto result = AwaitAsync(port, c.text, 36, c.ignoreCase);
    // Once the whole reply has been read, only the time limit is left.
    WaitUntil([&] { return waited == std::strlen(c.reply) || result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) clock.AdvanceTicks(37);
    EXPECT_EQ(result.get(), c.seen);
  }
}

TEST_F(ComPortTest, AwaitTextTimeLimitIsPastTheLastTick) {
  // An answer at tick 36 of a 36-tick wait is still in time; at 37 it is late.
  for (int answerTick : {35, 36, 37}) {
    // With 35 or 36 ticks gone the wait must still be pending and accept the late "OK". With 37
    // ticks it must already have returned false.
    SCOPED_TRACE(answerTick);
    TManualClock clock(90000);
    TPtyModem modem(TPtyModem::Silent);
    TFxComPort port;
    port.SetClock(clock);
    OpenOn(modem, port);
    port.QueueText("AT\r");
    // The test waits until the command has reached the modem, so that sending it does not overlap
    // the timed wait.
    ASSERT_TRUE(modem.WaitReceived("AT\r"));
    auto result = AwaitAsync(port, "OK", 36, true);
    // The clock moves one tick at a time so that each tick in between is seen on its own.
    for (int t = 0; t < answerTick; ++t) clock.AdvanceTicks(1);
    if (answerTick > 36) {
      // Expired: the wait ends without any reply.
      EXPECT_FALSE(result.get());
      continue;
    }
    // The wait must still be pending 100 ms after the ticks, before any reply has been sent.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    modem.Send("OK\r\n");
    EXPECT_TRUE(result.get());
  }
}

// The clock stays at 0 and the modem is silent, so only application termination can end this
// yielding wait. The third call to the yield handler sets termination, and AwaitText then returns
// true.
TEST_F(ComPortTest, YieldingAwaitRunsTheYieldHandlerAndEndsOnTermination) {
  TManualClock clock(0);
  TPtyModem modem(TPtyModem::Silent);
  TFxComPort port;
  port.SetClock(clock);
  OpenOn(modem, port);
  std::atomic<int> yields{0};
  SetYieldHandler([&] {
    if (++yields == 3) SetApplicationTerminating(true);
  });
  EXPECT_TRUE(port.AwaitText("OK", 36, true, true));
  EXPECT_EQ(yields, 3);
  // The terminating flag and the yield handler are global, so they are reset here for the tests
  // that follow.
  SetApplicationTerminating(false);
  SetYieldHandler(nullptr);
}

// A missing device and a non-terminal file both raise EBadId (-2001). A device that another port
// already holds raises EAlreadyOpen (-2008) until that port closes it.
TEST_F(ComPortTest, OpenErrors) {
  TFxComPort missing;
  missing.SetDevicePath("/dev/orvelle-no-such-port");
  try {
    missing.SetOpen(true);
    ADD_FAILURE();
  } catch (const EBadId& e) {
    EXPECT_EQ(e.ErrorCode(), -2001);
    EXPECT_STREQ(e.what(), "ie_BadId - Specified comport doesn't exist");
  }
  EXPECT_FALSE(missing.Open());

  TFxComPort notATty;
  notATty.SetDevicePath("/etc/hostname");
  EXPECT_THROW(notATty.SetOpen(true), EBadId);

  TPtyModem modem;
  TFxComPort first, second;
  OpenOn(modem, first);
  second.SetDevicePath(modem.SlavePath());
  try {
    second.SetOpen(true);
    ADD_FAILURE();
  } catch (const EAlreadyOpen& e) {
    EXPECT_EQ(e.ErrorCode(), -2008);
    EXPECT_STREQ(e.what(), "ie_Open - device already open");
  }
  first.SetOpen(false);
  second.SetOpen(true);  // released on close
  EXPECT_TRUE(second.Open());
}

TEST_F(ComPortTest, PermissionDeniedNamesTheGroupToJoin) {
  TPtyModem modem;
  ASSERT_TRUE(modem.Ok());
  // Neither the owner nor others may use it; the child is in neither group.
  ASSERT_EQ(::chmod(modem.SlavePath().c_str(), 0060), 0);
  // Give the device a group as a serial port has ("tty" exists everywhere).
  const struct group* tty = ::getgrnam("tty");
  ASSERT_NE(tty, nullptr);
  // Only root may change the owner, so without root the pseudo-terminal keeps its original group.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(modem.SlavePath().c_str(), 0, tty->gr_gid), 0);
  }
  // Root may open anything, so a child process that has given up root tries.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The child does the open. Under root it first switches to uid and gid 65534, so that the
  // permission bits actually apply to it.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    // Exit status 2 marks a failure to drop root, and the parent's check of the child's status
    // catches it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    std::string report;
    try {
      TFxComPort port;
      port.SetDevicePath(modem.SlavePath());
      port.SetOpen(true);
      report = "opened";
    } catch (const EInOutError& e) {
      report = std::to_string(e.ErrorCode()) + "|" + e.what();
    } catch (const std::exception& e) {
      report = std::string("other|") + e.what();
    }
    if (::write(pipeFds[1], report.data(), report.size()) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[512];
  // This reads until end of file. End of file comes once the child exits, because the parent has
  // already closed its own write end.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  // rfind(prefix, 0) == 0 tests that the report starts with the prefix: error code 13 followed by
  // the permission message for this device.
  EXPECT_EQ(report.rfind("13|Permission denied for " + modem.SlavePath(), 0), 0u) << report;
  EXPECT_NE(report.find("dialout"), std::string::npos) << report;
  // The device's own group is named: "tty" for a pseudo-terminal.
  EXPECT_NE(report.find("become a member of the group \"tty\" that owns the device"), std::string::npos)
      << report;
  EXPECT_NE(report.find("sudo usermod -aG tty $USER"), std::string::npos) << report;
}

// A missing or unusable device maps to -2001, a busy or locked one to -2008, and any other errno
// to its negated value.
TEST(OpenErrorCode, ErrnoToResultCode) {
  const struct {
    int error, code;
  } cases[] = {{ENOENT, -2001}, {ENODEV, -2001}, {ENXIO, -2001}, {ENOTDIR, -2001}, {EIO, -2001},
               {EBUSY, -2008},  {EWOULDBLOCK, -2008}, {EACCES, -EACCES}, {EINVAL, -EINVAL}};
  for (const auto& c : cases) EXPECT_EQ(OpenErrorCode(c.error), c.code) << c.error;
}

// This file's owning group is expected to produce the generic text, which suggests dialout.
TEST(PermissionMessage, DeviceOwnedByRootsGroupNamesDialout) {
  const std::string text = PermissionDeniedMessage("/etc/hostname");
  EXPECT_EQ(text,
            "Permission denied for /etc/hostname. To use this port, become a member of the group that owns "
            "the device (usually dialout): sudo usermod -aG dialout $USER, then log out and in again.");
}

// Without a ComNumber the open raises ENoPortSelected (-2011). The same happens when prompting is
// allowed but no prompt is installed, and when the prompt returns false.
TEST_F(ComPortTest, UnsetComNumberWithoutPromptRaises2011) {
  TFxComPort port;
  port.SetPromptForPort(false);
  try {
    port.SetOpen(true);
    ADD_FAILURE();
  } catch (const ENoPortSelected& e) {
    EXPECT_EQ(e.ErrorCode(), -2011);
    EXPECT_STREQ(e.what(), "The ComNumber property of the TFxComPort has not been set");
  }
  port.SetPromptForPort(true);  // but no prompt installed
  EXPECT_THROW(port.SetOpen(true), ENoPortSelected);
  SetPortPrompt([](const std::vector<TSerialPortInfo>&, TSerialPortInfo&) { return false; });
  EXPECT_THROW(port.SetOpen(true), ENoPortSelected);  // cancelled
  SetPortPrompt(nullptr);
}

TEST_F(ComPortTest, PromptListsTheSlotsWhoseDevicesExistHeldOnesToo) {
  TPtyModem modem;
  ASSERT_TRUE(modem.Ok());
  // The resolver gives COM2 the pseudo-terminal, COM5 a path that does not exist, and every other
  // number no path at all.
  SetComDeviceResolver([&](int n) { return n == 2 ? modem.SlavePath() : n == 5 ? "/dev/orvelle-none" : ""; });
  TFxComPort holder;
  holder.SetComNumber(2);
  holder.SetOpen(true);  // another program holds COM2
  std::vector<TSerialPortInfo> listed;
  SetPortPrompt([&](const std::vector<TSerialPortInfo>& ports, TSerialPortInfo& chosen) {
    listed = ports;
    for (const auto& p : ports)
      if (p.ComNumber == 2) chosen = p;
    return true;
  });
  TFxComPort port;
  // The prompt chooses COM2, which is still held, so the open fails with EAlreadyOpen. The chosen
  // number is nevertheless kept, as the ComNumber check below shows.
  EXPECT_THROW(port.SetOpen(true), EAlreadyOpen);  // chosen, but held
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed[0].ComNumber, 2);
  EXPECT_EQ(listed[0].Path, modem.SlavePath());
  EXPECT_EQ(listed[0].Description, "COM2 (" + modem.SlavePath() + ")");
  // COM5 has a path but no device, so it must not be offered.
  for (const auto& p : listed) EXPECT_NE(p.ComNumber, 5);
  EXPECT_EQ(port.ComNumber(), 2);
  holder.SetOpen(false);
  port.SetOpen(true);
  EXPECT_TRUE(port.Open());
  SetPortPrompt(nullptr);
  SetComDeviceResolver(nullptr);
}

TEST_F(ComPortTest, TraceDumpOfAtAndOk) {
  char pattern[] = "/tmp/orv-port-XXXXXX";
  // The trailing slash is needed because the trace file name is appended straight onto the folder
  // string, as the path read below shows.
  const std::string folder = std::string(::mkdtemp(pattern)) + "/";
  TPtyModem modem;
  TFxComPort port;
  port.SetFileFolder(folder);
  port.SetTracing(tlOn);
  OpenOn(modem, port);
  port.QueueText("AT\r");
  ASSERT_TRUE(port.AwaitText("OK", 36, false, true));
  // The test waits until the CR LF after "OK" has been read into the buffer, so that the trace's
  // receive entry contains it.
  ASSERT_TRUE(WaitUntil([&] { return port.Dispatcher().InBuffUsed() == 2; }));  // CR LF
  // tlDump writes the trace file and turns tracing off. In the file, control bytes appear as
  // bracketed hexadecimal, such as [0D].
  port.SetTracing(tlDump);
  EXPECT_EQ(port.Tracing(), tlOff);
  std::ifstream in(folder + "FAXCOM.TRC", std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text, "Transmit: AT[0D]\r\n\r\nReceive: OK[0D][0A]\r\n");
  std::filesystem::remove_all(folder);
}

TEST_F(ComPortTest, DispatchLogRecordsTraffic) {
  char pattern[] = "/tmp/orv-port-XXXXXX";
  const std::string folder = std::string(::mkdtemp(pattern)) + "/";
  TPtyModem modem;
  TFxComPort port;
  port.SetFileFolder(folder);
  port.SetLogName("port.log");
  port.SetLogging(tlOn);
  OpenOn(modem, port);
  port.QueueText("AT\r");
  ASSERT_TRUE(port.AwaitText("OK", 36, false, true));
  // The port is closed before the dump so that the thread's Stop entry is already in the log.
  port.SetOpen(false);
  port.SetLogging(tlDump);
  std::ifstream in(folder + "port.log", std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text.rfind("FAXCOM v1.00\r\n", 0), 0u);
  // Each entry has a source, an event, a count of eight hexadecimal digits and the data, so here 3
  // bytes of "AT\r".
  EXPECT_NE(text.find("  Dispatch  WriteData     00000003  AT[0D]\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Dispatch  ReadData      "), std::string::npos) << text;
  EXPECT_NE(text.find("  Thread    Stop          00000000  \r\n"), std::string::npos) << text;
  std::filesystem::remove_all(folder);
}

TEST_F(ComPortTest, TriggerEventsReachTheComponent) {
  TPtyModem modem(TPtyModem::Silent);
  std::mutex m;
  std::vector<std::string> events;
  TFxComPort port;  // after what its handlers use, so it closes first
  auto note = [&](std::string e) {
    std::lock_guard lock(m);
    events.push_back(std::move(e));
  };
  // Only whether the count is above zero is recorded, so the check does not depend on how the
  // bytes were split into reads.
  port.OnTriggerAvail = [&](TFxComPort&, uint16_t count) { note("avail " + std::to_string(count > 0)); };
  port.OnTriggerData = [&](TFxComPort&, uint16_t) { note("data"); };
  port.OnTriggerTimer = [&](TFxComPort&, uint16_t) { note("timer"); };
  OpenOn(modem, port);
  TDispatcher& d = port.Dispatcher();
  ASSERT_GT(d.AddDataTrigger("RING", false), 0);
  const int timer = d.AddTimerTrigger();
  // A timer with 0 ticks that is made active fires on a later pass without the test moving any
  // clock.
  d.SetTimerTrigger(timer, 0, true);
  modem.Send("RING\r\n");
  auto has = [&](const std::string& e) {
    std::lock_guard lock(m);
    return std::find(events.begin(), events.end(), e) != events.end();
  };
  EXPECT_TRUE(WaitUntil([&] { return has("data") && has("avail 1") && has("timer"); }));
}

// Closing the modem side must produce exactly one line error marked kLineDeviceGone. Later port
// I/O must fail with device-gone errors, and closing the port must still finish.
TEST_F(ComPortTest, UnpluggedDeviceEndsWithAnErrorAndCloses) {
  TPtyModem modem;
  std::atomic<int> lineErrors{0};
  std::atomic<uint16_t> lastError{0};
  TFxComPort port;
  port.OnTriggerLineError = [&](TFxComPort&, uint16_t error, bool) {
    lastError = error;
    ++lineErrors;
  };
  OpenOn(modem, port);
  port.QueueText("AT\r");
  ASSERT_TRUE(port.AwaitText("OK", 36, false, true));
  modem.Close();
  ASSERT_TRUE(WaitUntil([&] { return lineErrors > 0; }));
  EXPECT_TRUE(lastError & kLineDeviceGone);
  EXPECT_TRUE(port.Dispatcher().DeviceGone());

  // No thread spins on the dead descriptor: the process stays nearly idle.
  auto cpu = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // The user and system CPU times are added together in microseconds. Less than 200000 over a
    // 500 ms sleep means no thread is busy-looping.
    return usage.ru_utime.tv_sec * 1000000L + usage.ru_utime.tv_usec + usage.ru_stime.tv_sec * 1000000L +
           usage.ru_stime.tv_usec;
  };
  const long before = cpu();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_LT(cpu() - before, 200000L) << "microseconds of CPU while idle";
  EXPECT_EQ(lineErrors, 1);

  try {
    port.QueueText("AT\r");
    ADD_FAILURE();
  } catch (const EFxException& e) {
    EXPECT_EQ(e.ErrorCode(), ecDeviceGone);
  }
  EXPECT_THROW(port.AwaitText("OK", 36, false, true), EDeviceGone);
  char c;
  EXPECT_EQ(port.Dispatcher().GetChar(c), ecDeviceGone);
  // The close runs on another thread, so a hang shows up as a failed five-second wait instead of a
  // stuck test.
  auto closed = std::async(std::launch::async, [&] { port.SetOpen(false); });
  ASSERT_EQ(closed.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "close hangs";
  closed.get();
  EXPECT_FALSE(port.Open());
}

// Line settings are applied when the port opens and change at once on an open port. An unsupported
// baud rate is refused and the previous rate is kept.
TEST_F(ComPortTest, LineSettingsFollowTheProperties) {
  TPtyModem modem;
  TFxComPort port;
  port.SetBaud(9600);
  port.SetParity(pEven);
  port.SetDataBits(7);
  port.SetStopBits(2);
  OpenOn(modem, port);
  EXPECT_EQ(port.Dispatcher().LineSettings().Baud, 9600);
  EXPECT_EQ(port.Dispatcher().LineSettings().Parity, pEven);
  port.SetBaud(38400);
  EXPECT_EQ(port.Dispatcher().LineSettings().Baud, 38400);
  EXPECT_THROW(port.SetBaud(12345), EBadArgument);
  EXPECT_EQ(port.Baud(), 38400);
}

TEST_F(ComPortTest, TheSendFormsSettingsWorkOnAPseudoTerminal) {
  // What the program's forms set: hardware flow control, buffer marks, and
  // XON/XOFF for page data; a pseudo-terminal modem must still answer.
  TPtyModem modem;
  TFxComPort port;
  port.SetInSize(8192);
  port.SetOutSize(8192);
  port.SetAutoOpen(false);
  port.SetHWFlowOptions(hwfUseRTS | hwfRequireCTS);
  port.SetBufferFull(7372);
  port.SetBufferResume(819);
  port.SetTapiMode(tmOff);
  port.SetTraceSize(32000);
  // hwfUseRTS and hwfRequireCTS together make 10, and on open they turn on RTS/CTS in the line
  // settings.
  EXPECT_EQ(port.HWFlowOptions(), 10);
  OpenOn(modem, port);
  EXPECT_TRUE(port.Dispatcher().LineSettings().RtsCts);
  port.QueueText("AT\r");
  EXPECT_TRUE(port.AwaitText("OK", 36, false, true));
  // XON/XOFF is enabled with high and low marks of 6144 and 2048 bytes, and the modem must still
  // answer the next command.
  ASSERT_EQ(port.Dispatcher().SWFlowEnable(6144, 2048), 0);
  port.QueueText("ATZ\r");
  EXPECT_TRUE(port.AwaitText("OK", 36, false, true));
  EXPECT_EQ(port.Dispatcher().SWFlowDisable(), 0);
}

TEST_F(ComPortTest, EveryByteValuePassesUnchangedBothWays) {
  // Page data holds any byte: nothing may be translated or swallowed.
  std::string all;
  // All 256 values, including CR, LF and the XON/XOFF characters 0x11 and 0x13, must pass through
  // unchanged.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  TPtyModem modem(TPtyModem::Silent);
  TFxComPort port;
  OpenOn(modem, port);
  port.QueueText(all + all);
  ASSERT_TRUE(WaitUntil([&] { return modem.Received().size() >= 512; }));
  EXPECT_EQ(modem.Received(), all + all);
  modem.Send(all);
  TDispatcher& d = port.Dispatcher();
  std::string got;
  ASSERT_TRUE(WaitUntil([&] {
    char c;
    while (d.GetChar(c) == 0) got += c;
    return got.size() >= 256;
  }));
  EXPECT_EQ(got, all);
}

TEST_F(ComPortTest, AutoOpenOffNeedsAnOpenPort) {
  TPtyModem modem;
  TFxComPort port;
  port.SetDevicePath(modem.SlavePath());
  port.SetAutoOpen(false);
  // With AutoOpen off, queueing text on a closed port raises EPortNotOpen. With it on, the same
  // call opens the port first.
  EXPECT_THROW(port.QueueText("AT\r"), EPortNotOpen);
  port.SetAutoOpen(true);
  port.QueueText("AT\r");  // opens on first use
  EXPECT_TRUE(port.Open());
  EXPECT_TRUE(modem.WaitReceived("AT\r"));
}

}  // namespace
}  // namespace orv
