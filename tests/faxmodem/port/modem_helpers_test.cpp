// The modem helpers run before every fax session, against a pseudo-terminal
// modem.
#include "core/modem_helpers.h"

#include <gtest/gtest.h>

#include <future>

#include "../../core/temp_home.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "../../support/pty_modem.h"

namespace orv {
namespace {

using testing::TPtyModem;

// Polls `done` every 2 ms, seconds * 500 times, so about `seconds` seconds in all. It returns one
// last check so that a condition met during the final sleep still counts.
template <typename F>
bool WaitUntil(F done, int seconds = 10) {
  for (int i = 0; i < seconds * 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return done();
}

class ModemHelpersTest : public ::testing::Test {
 protected:
  // Settings is shared program state; resetting it before and after each test keeps one test's
  // port mapping or reset string from reaching the next. The yield handler is cleared for the same
  // reason.
  ModemHelpersTest() { Settings = TSettings{}; }
  ~ModemHelpersTest() override {
    Settings = TSettings{};
    SetYieldHandler(nullptr);
  }
  // Opens COM3 mapped to the modem's device.
  void OpenCom3(TPtyModem& modem, TFxComPort& port) {
    ASSERT_TRUE(modem.Ok());
    // Index 2 is COM3, since the device table is zero-based.
    Settings.PortDevices[2] = modem.SlavePath();
    port.SetComNumber(3);
    std::string message;
    ASSERT_TRUE(OpenComPort(port, message)) << message;
    EXPECT_EQ(message, "");
  }
  // Waits until the helper on another thread sits in its OK wait, then lets
  // `ticks` pass.
  void ExpireOkWait(TFxComPort& port, const std::string& sent, TPtyModem& modem, TManualClock& clock, int ticks) {
    ASSERT_TRUE(modem.WaitReceived(sent));
    // DispatchSuspended shows the helper is blocked waiting for a reply, so the clock moves only
    // after that wait has started timing.
    ASSERT_TRUE(WaitUntil([&] { return port.Dispatcher().DispatchSuspended(); }));
    clock.AdvanceTicks(ticks);
  }
  // What the port sent, up to a marker queued after the helper returned.
  std::string SentBeforeMarker(TFxComPort& port, TPtyModem& modem) {
    // Queuing a marker and waiting for it proves that everything the helper sent has reached the
    // modem.
    port.QueueText("#");
    EXPECT_TRUE(modem.WaitReceived("#"));
    std::string sent = modem.Received();
    return sent.substr(0, sent.find('#'));
  }

  testing::TempHome home_;
};

TEST_F(ModemHelpersTest, SendModemCommandAddsAtOnlyWhenMissing) {
  const struct {
    const char* text;
    const char* sent;
  } cases[] = {{"&F", "AT&F\r"}, {"atz", "atz\r"}, {"S0=0", "ATS0=0\r"}, {"x&aT1", "x&aT1\r"}, {"", "AT\r"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TPtyModem modem([](const std::string&) { return std::string("OK\r\n"); });
    TFxComPort port;
    OpenCom3(modem, port);
    std::string text = c.text;
    EXPECT_TRUE(SendModemCommand(port, text));
    // The helper changes `text` in place to what it sent, without the trailing carriage return.
    EXPECT_EQ(text + "\r", c.sent);  // the caller logs the changed form
    EXPECT_EQ(SentBeforeMarker(port, modem), c.sent);
  }
}

TEST_F(ModemHelpersTest, ResetModemSendsFactoryReset) {
  TPtyModem modem;
  TFxComPort port;
  OpenCom3(modem, port);
  EXPECT_TRUE(ResetModem(port));
  EXPECT_EQ(SentBeforeMarker(port, modem), "AT&F\r");
}

TEST_F(ModemHelpersTest, OkWaitIsThirtySixTicks) {
  // An answer after 36 ticks is still accepted; after 37 the helper has given up and returns
  // false.
  for (int answerTick : {36, 37}) {
    SCOPED_TRACE(answerTick);
    TManualClock clock(7000);
    TPtyModem modem(TPtyModem::Silent);
    TFxComPort port;
    port.SetClock(clock);
    OpenCom3(modem, port);
    auto result = std::async(std::launch::async, [&] { return ResetModem(port); });
    ExpireOkWait(port, "AT&F\r", modem, clock, answerTick);
    // The reply is sent only after the clock has moved, so the tick count alone decides the
    // result.
    if (answerTick == 36) modem.Send("OK\r\n");
    EXPECT_EQ(result.get(), answerTick == 36);
  }
}

TEST_F(ModemHelpersTest, ModemRespondsPausesWithMessagesThenWaitsWithout) {
  TManualClock clock(0);
  TPtyModem modem;
  TFxComPort port;
  port.SetClock(clock);
  std::atomic<int> yields{0};
  std::atomic<uint32_t> lastYieldMs{0};
  SetYieldHandler([&] {
    ++yields;
    lastYieldMs = clock.Milliseconds();
  });
  OpenCom3(modem, port);
  const uint32_t start = clock.Milliseconds();
  EXPECT_TRUE(ModemResponds(port));
  EXPECT_GT(yields, 0);
  // 660 ms is 12 ticks of 55 ms.
  EXPECT_EQ(clock.Milliseconds() - start, 660u);  // the pause: 12 ticks
  // The yield handler ran during the pause but not during the OK wait that follows it.
  EXPECT_LT(lastYieldMs - start, 660u);           // no messages ran after it
  EXPECT_EQ(SentBeforeMarker(port, modem), "AT\r");
}

TEST_F(ModemHelpersTest, ModemRespondsWithBlankResetStringSendsNothingMore) {
  for (const char* reset : {"", "   "}) {
    SCOPED_TRACE(std::string("[") + reset + "]");
    Settings.ResetString = reset;
    TManualClock clock(0);
    TPtyModem modem(TPtyModem::Silent);
    TFxComPort port;
    port.SetClock(clock);
    OpenCom3(modem, port);
    auto result = std::async(std::launch::async, [&] { return ModemResponds(port); });
    // After "AT" gets no answer within 37 ticks, a reset string that is empty or only spaces is
    // not sent, and the helper returns false.
    ExpireOkWait(port, "AT\r", modem, clock, 37);
    EXPECT_FALSE(result.get());
    EXPECT_EQ(SentBeforeMarker(port, modem), "AT\r");
  }
}

TEST_F(ModemHelpersTest, ModemRespondsFallsBackToTheResetStringAsIs) {
  const struct {
    const char* reset;
    bool answered;
  } cases[] = {{" ATZ0 ", true}, {"Z", true}, {"ATZ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reset);
    Settings.ResetString = c.reset;
    TManualClock clock(0);
    // The modem ignores "AT" but answers the reset string, when told to.
    TPtyModem modem([&](const std::string& line) {
      return line == Settings.ResetString && c.answered ? std::string("OK\r\n") : std::string();
    });
    TFxComPort port;
    port.SetClock(clock);
    OpenCom3(modem, port);
    auto result = std::async(std::launch::async, [&] { return ModemResponds(port); });
    ExpireOkWait(port, "AT\r", modem, clock, 37);
    const std::string resetLine = std::string(c.reset) + "\r";
    ASSERT_TRUE(modem.WaitReceived("AT\r" + resetLine));
    // The reset string also gets no answer, so its own OK wait has to be run out.
    if (!c.answered) {
      ASSERT_TRUE(WaitUntil([&] { return port.Dispatcher().DispatchSuspended(); }));
      clock.AdvanceTicks(37);
    }
    EXPECT_EQ(result.get(), c.answered);
    EXPECT_EQ(SentBeforeMarker(port, modem), "AT\r" + resetLine);
  }
}

TEST_F(ModemHelpersTest, HelpersGiveFalseOnAnyException) {
  TPtyModem modem;
  TFxComPort port;
  OpenCom3(modem, port);
  modem.Close();
  // Closing the modem's end makes the dispatcher notice that the device is gone; each helper must
  // then return false instead of letting the failure escape.
  ASSERT_TRUE(WaitUntil([&] { return port.Dispatcher().DeviceGone(); }));
  std::string text = "&F";
  EXPECT_FALSE(SendModemCommand(port, text));
  EXPECT_FALSE(ResetModem(port));
  EXPECT_FALSE(ModemResponds(port));
}

TEST_F(ModemHelpersTest, OpenComPortMessages) {
  const std::string inUse =
      "The communications port is in use ( Com 3 )\r\n\r\nPlease make sure that all communication programs "
      "(internet, AOL, etc) are closed, and then try again.";
  TPtyModem modem;
  TFxComPort holder;
  OpenCom3(modem, holder);
  // Opening through OpenComPort also sets the port's file folder to the program folder.
  EXPECT_EQ(holder.FileFolder(), ProgramFolder());

  std::string message = "stale";
  TFxComPort second;
  second.SetComNumber(3);
  // A second port on the same COM number fails with the in-use message, which replaces the old
  // contents of `message`.
  EXPECT_FALSE(OpenComPort(second, message));
  EXPECT_EQ(message, inUse);
  // Closing the holder frees COM3 for the last open below.
  holder.SetOpen(false);

  Settings.PortDevices[3] = "/dev/orvelle-no-such-port";
  TFxComPort missing;
  missing.SetComNumber(4);
  EXPECT_FALSE(OpenComPort(missing, message));
  // Index 3 is COM4, mapped here to a device that doesn't exist.
  EXPECT_EQ(message, "Unable to open the specified communications port ( Com4 )");

  TFxComPort badSpeed;
  badSpeed.SetComNumber(3);
  // A baud rate the port refuses adds the library's error text for -1002 to the message.
  badSpeed.SetBaud(12345);
  EXPECT_FALSE(OpenComPort(badSpeed, message));
  EXPECT_EQ(message, "Unable to open the specified communications port ( Com3 )\r\n"
                     "Error message: Bad argument passed to function");

  // With no COM number set, opening asks the port prompt; an exception thrown by the prompt ends
  // up in the message, whose text has no space before the parenthesis.
  SetPortPrompt([](const std::vector<TSerialPortInfo>&, TSerialPortInfo&) -> bool {
    throw std::runtime_error("no display to ask on");
  });
  TFxComPort unchosen;
  EXPECT_FALSE(OpenComPort(unchosen, message));
  EXPECT_EQ(message, "Unable to open the specified communications port( Com0 )\r\n"
                     "Error message: no display to ask on");
  // The prompt is process-wide, so it is cleared before later tests run.
  SetPortPrompt(nullptr);

  TFxComPort fine;
  fine.SetComNumber(3);
  EXPECT_TRUE(OpenComPort(fine, message));
  EXPECT_EQ(message, "");
}

}  // namespace
}  // namespace orv
