// The dispatcher driven one pass at a time over an in-memory device and a
// clock the test moves: the same way a fax state machine test drives it.
#include "faxmodem/port/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/error_codes.h"
#include "base/fx_exception.h"
#include "faxmodem/port/poll_on_idle.h"

namespace orv {
namespace {

// Records one trigger handler call. The defaulted == lets whole vectors of messages be compared.
struct TMessage {
  uint16_t msg, handle;
  uint32_t data;
  bool operator==(const TMessage&) const = default;
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    auto device = std::make_unique<TMemoryDevice>();
    device_ = device.get();
    // The dispatcher owns the device, so device_ is valid only while dispatcher_ exists. The rings
    // are 64 bytes. clock_ is declared before dispatcher_, so it is built before the dispatcher
    // and destroyed after it.
    dispatcher_ = std::make_unique<TDispatcher>(std::move(device), 64, clock_);
    dispatcher_->RegisterTriggerHandler(
        [this](uint16_t msg, uint16_t handle, uint32_t data) { messages_.push_back({msg, handle, data}); });
  }
  // One pass; answers the messages it delivered.
  std::vector<TMessage> Pump() {
    messages_.clear();
    dispatcher_->Pump();
    return messages_;
  }
  // The upper 16 bits hold the port index and the lower 16 bits the trigger's value: index 1 with
  // 4 gives 0x00010004.
  uint32_t Data(uint16_t low) const { return (uint32_t(dispatcher_->PortIndex()) << 16) | low; }

  TManualClock clock_{100000};
  std::vector<TMessage> messages_;
  TMemoryDevice* device_;
  std::unique_ptr<TDispatcher> dispatcher_;
};

// A timer set for 5 ticks stays quiet while 0 to 5 ticks have passed and fires on the pass after
// the sixth. It fires once only, until it is set again.
TEST_F(DispatcherTest, TimerTriggerFiresOnceAfterItsTicksNeverBefore) {
  const int timer = dispatcher_->AddTimerTrigger();
  ASSERT_GT(timer, 0);
  ASSERT_EQ(dispatcher_->SetTimerTrigger(timer, 5, true), 0);
  for (int tick = 0; tick <= 5; ++tick) {
    EXPECT_TRUE(Pump().empty()) << "fired early at tick " << tick;
    clock_.AdvanceTicks(1);
  }
  EXPECT_EQ(Pump(), (std::vector<TMessage>{{kTriggerTimer, uint16_t(timer), Data(0)}}));
  clock_.AdvanceTicks(100);
  EXPECT_TRUE(Pump().empty());
  // Set again, it fires again.
  dispatcher_->SetTimerTrigger(timer, 0, true);
  clock_.AdvanceTicks(1);
  EXPECT_EQ(Pump().size(), 1u);
}

TEST_F(DispatcherTest, InactiveAndRemovedTimersStayQuiet) {
  const int a = dispatcher_->AddTimerTrigger();
  const int b = dispatcher_->AddTimerTrigger();
  // An inactive timer never fires, and a removed handle is then refused with ecBadTriggerHandle.
  dispatcher_->SetTimerTrigger(a, 1, false);
  dispatcher_->SetTimerTrigger(b, 1, true);
  EXPECT_EQ(dispatcher_->RemoveTrigger(b), 0);
  clock_.AdvanceTicks(10);
  EXPECT_TRUE(Pump().empty());
  EXPECT_EQ(dispatcher_->SetTimerTrigger(b, 1, true), ecBadTriggerHandle);
  EXPECT_EQ(dispatcher_->RemoveTrigger(b), ecBadTriggerHandle);
}

TEST_F(DispatcherTest, TriggerSlotsRunOut) {
  for (int i = 0; i < kMaxTriggersPerKind; ++i) ASSERT_GT(dispatcher_->AddTimerTrigger(), 0);
  EXPECT_EQ(dispatcher_->AddTimerTrigger(), ecNoMoreTriggers);
}

TEST_F(DispatcherTest, StatusTriggerKinds) {
  // Kinds outside the range stModem to stOutSent, such as 0, 6, -1 and 100, are refused with
  // ecBadArgument.
  for (int kind : {0, 6, -1, 100}) EXPECT_EQ(dispatcher_->AddStatusTrigger(kind), ecBadArgument) << kind;
  for (int kind = stModem; kind <= stOutSent; ++kind) EXPECT_GT(dispatcher_->AddStatusTrigger(kind), 0);
}

TEST_F(DispatcherTest, OutputBufferTriggers) {
  const int freeTrigger = dispatcher_->AddStatusTrigger(stOutBuffFree);
  const int usedTrigger = dispatcher_->AddStatusTrigger(stOutBuffUsed);
  const int sentTrigger = dispatcher_->AddStatusTrigger(stOutSent);
  ASSERT_EQ(dispatcher_->PutString(std::string(40, 'x')), 0);
  EXPECT_EQ(dispatcher_->OutBuffUsed(), 40);
  // 40 bytes queued in the 64-byte ring leave 24 free.
  EXPECT_EQ(dispatcher_->OutBuffFree(), 24);
  dispatcher_->SetStatusTrigger(freeTrigger, 60, true);  // 64 free once sent
  dispatcher_->SetStatusTrigger(usedTrigger, 10, true);
  dispatcher_->SetStatusTrigger(sentTrigger, 0, true);
  // Sending the 40 bytes empties the ring. The free trigger reports 64, and the used and sent
  // triggers report 0.
  auto fired = Pump();  // sends the 40 bytes
  EXPECT_EQ(device_->TakeOutput(), std::string(40, 'x'));
  EXPECT_NE(std::find(fired.begin(), fired.end(), TMessage{kTriggerStatus, uint16_t(freeTrigger), Data(64)}), fired.end());
  EXPECT_NE(std::find(fired.begin(), fired.end(), TMessage{kTriggerStatus, uint16_t(usedTrigger), Data(0)}), fired.end());
  EXPECT_NE(std::find(fired.begin(), fired.end(), TMessage{kTriggerStatus, uint16_t(sentTrigger), Data(0)}), fired.end());
  EXPECT_TRUE(Pump().empty());  // one-shot until set again
}

TEST_F(DispatcherTest, OutputRingLimits) {
  // A block larger than the ring is refused outright with ecOutputBufferTooSmall. A block that
  // would fit in an empty ring but not in the 4 free bytes gets ecOutputBufferFull.
  EXPECT_EQ(dispatcher_->PutBlock(std::string(65, 'a').data(), 65), ecOutputBufferTooSmall);
  EXPECT_EQ(dispatcher_->PutString(std::string(60, 'a')), 0);
  EXPECT_EQ(dispatcher_->PutString("12345"), ecOutputBufferFull);
  Pump();
  // The ring wraps: the next block lies across its end.
  EXPECT_EQ(dispatcher_->PutString(std::string(30, 'b')), 0);
  Pump();
  EXPECT_EQ(device_->TakeOutput(), std::string(60, 'a') + std::string(30, 'b'));
  EXPECT_EQ(dispatcher_->PutString("xy"), 0);
  // Flushing discards the queued "xy" before it is sent.
  EXPECT_EQ(dispatcher_->FlushOutBuffer(), 0);
  Pump();
  EXPECT_EQ(device_->TakeOutput(), "");
}

TEST_F(DispatcherTest, DataAvailableAndCharacters) {
  EXPECT_FALSE(dispatcher_->CharReady());
  char c;
  EXPECT_EQ(dispatcher_->GetChar(c), ecBufferIsEmpty);
  device_->Feed("OK\r\n");
  // The avail message carries the unread count: 4 here, and 3 after one byte has been taken.
  EXPECT_EQ(Pump(), (std::vector<TMessage>{{kTriggerAvail, 0, Data(4)}}));
  EXPECT_EQ(dispatcher_->InBuffUsed(), 4);
  ASSERT_EQ(dispatcher_->PeekChar(c), 0);
  EXPECT_EQ(c, 'O');
  ASSERT_EQ(dispatcher_->GetChar(c), 0);
  EXPECT_EQ(c, 'O');
  // Reported as long as unread bytes remain.
  EXPECT_EQ(Pump(), (std::vector<TMessage>{{kTriggerAvail, 0, Data(3)}}));
  dispatcher_->FlushInBuffer();
  EXPECT_TRUE(Pump().empty());
}

TEST_F(DispatcherTest, DataTriggersMatchAcrossReadsAndCase) {
  const int ok = dispatcher_->AddDataTrigger("OK\r\n", true);
  const int connect = dispatcher_->AddDataTrigger("CONNECT", false);
  EXPECT_EQ(dispatcher_->AddDataTrigger("", false), ecBadArgument);
  device_->Feed("o");
  // "o" alone matches nothing yet. The rest of the OK text arrives in the next read and still
  // completes the case-insensitive match.
  EXPECT_EQ(Pump().size(), 1u);  // avail only
  device_->Feed("k\r\nconnect CONNECT");
  auto fired = Pump();
  // The lowercase "connect" does not match the case-sensitive trigger and the uppercase one does,
  // so there is one data message for each trigger. Both come before the pass's avail message.
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[0], (TMessage{kTriggerData, uint16_t(ok), Data(0)}));
  EXPECT_EQ(fired[1], (TMessage{kTriggerData, uint16_t(connect), Data(0)}));
  EXPECT_EQ(fired[2].msg, kTriggerAvail);
}

TEST_F(DispatcherTest, SuspendedDispatchDeliversNothing) {
  const int timer = dispatcher_->AddTimerTrigger();
  dispatcher_->SetTimerTrigger(timer, 0, true);
  dispatcher_->SuspendDispatch();
  clock_.AdvanceTicks(2);
  device_->Feed("data");
  EXPECT_TRUE(Pump().empty());
  // While dispatch is suspended, input is still read into the buffer. The held messages come on
  // the first pass after RestoreDispatch, timer first.
  EXPECT_EQ(dispatcher_->InBuffUsed(), 4);  // still read
  dispatcher_->RestoreDispatch();
  auto fired = Pump();
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].msg, kTriggerTimer);
  EXPECT_EQ(fired[1].msg, kTriggerAvail);
}

TEST_F(DispatcherTest, HandlersRegisterAndDeregister) {
  int calls = 0;
  const int id = dispatcher_->RegisterTriggerHandler([&](uint16_t, uint16_t, uint32_t) { ++calls; });
  device_->Feed("x");
  Pump();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dispatcher_->DeregisterTriggerHandler(id), 0);
  // A second deregistration and a null handler are both refused with ecBadArgument. The fixture's
  // own handler also keeps running throughout.
  EXPECT_EQ(dispatcher_->DeregisterTriggerHandler(id), ecBadArgument);
  Pump();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dispatcher_->RegisterTriggerHandler(nullptr), ecBadArgument);
}

TEST_F(DispatcherTest, HandlerMayUseThePortFromInsideATrigger) {
  // A state machine answers a reply from within its trigger handler.
  dispatcher_->RegisterTriggerHandler([&](uint16_t msg, uint16_t, uint32_t) {
    char c;
    if (msg != kTriggerAvail) return;
    while (dispatcher_->GetChar(c) == 0)
      if (c == '\n') dispatcher_->PutString("ATA\r");
  });
  device_->Feed("RING\r\n");
  Pump();
  Pump();
  EXPECT_EQ(device_->TakeOutput(), "ATA\r");
}

TEST_F(DispatcherTest, ModemStatusTriggerAndCarrier) {
  const int trigger = dispatcher_->AddStatusTrigger(stModem);
  dispatcher_->SetStatusTrigger(trigger, kMsrDeltaDCD, true);
  EXPECT_TRUE(dispatcher_->CheckDCD());
  device_->SetModemStatus(kMsrCTS | kMsrDSR);  // carrier lost
  auto fired = Pump();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].handle, trigger);
  // Losing DCD sets its delta bit. The low byte of the message carries that delta together with
  // the current CTS and DSR lines.
  EXPECT_EQ(fired[0].data & 0xFF, kMsrDeltaDCD | kMsrCTS | kMsrDSR);
  EXPECT_FALSE(dispatcher_->CheckDCD());
}

TEST_F(DispatcherTest, LineSettingsAndModemLines) {
  EXPECT_EQ(dispatcher_->SetBaud(9600), 0);
  EXPECT_EQ(device_->Baud(), 9600);
  EXPECT_EQ(dispatcher_->LineSettings().Baud, 9600);
  dispatcher_->SetDTR(true);
  dispatcher_->SetRTS(true);
  EXPECT_TRUE(device_->DTR());
  EXPECT_TRUE(device_->RTS());
  dispatcher_->SetDTR(false);
  EXPECT_FALSE(device_->DTR());
}

// In RS485 mode RTS is raised once for the burst and dropped after sending. This runs on the
// dispatcher thread, so the test polls for up to about five seconds.
TEST_F(DispatcherTest, Rs485ModeDropsRtsOnceSent) {
  dispatcher_->SetRS485Mode(true);
  dispatcher_->SetRTS(false);
  const int rises = device_->RtsRises();
  dispatcher_->Start();
  ASSERT_EQ(dispatcher_->PutString("ATDT123\r"), 0);
  for (int i = 0; i < 1000 && device_->TakeOutput().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // RTS goes back down after the burst.
  for (int i = 0; i < 1000 && device_->RTS(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(device_->RTS());
  EXPECT_EQ(device_->RtsRises(), rises + 1);  // raised for the burst
  EXPECT_EQ(dispatcher_->Stop(), 0);
}

TEST_F(DispatcherTest, XonXoffMarksThrottleTheSender) {
  EXPECT_EQ(dispatcher_->SWFlowEnable(10, 4), 0);
  EXPECT_EQ(dispatcher_->SWFlowEnable(4, 10), ecBadArgument);
  device_->Feed(std::string(12, 'd'));
  Pump();
  // 12 unread bytes reach the high mark of 10, so XOFF is sent. Marks where the low mark is above
  // the high mark are refused.
  EXPECT_EQ(device_->TakeOutput(), "\x13");  // XOFF at the high mark
  char c;
  for (int i = 0; i < 7; ++i) dispatcher_->GetChar(c);
  EXPECT_EQ(device_->TakeOutput(), "");  // 5 left: above the low mark
  dispatcher_->GetChar(c);
  // Taking the eighth byte leaves 4, which is the low mark, so XON is sent.
  EXPECT_EQ(device_->TakeOutput(), "\x11");  // XON at 4
  EXPECT_EQ(dispatcher_->SWFlowDisable(), 0);
  device_->Feed(std::string(20, 'd'));
  Pump();
  // After SWFlowDisable, 20 unread bytes send no XOFF.
  EXPECT_EQ(device_->TakeOutput(), "");
}

// A modem whose driver never signals received data.
class TSilentEventsDevice : public TMemoryDevice {
 public:
  // kEvRxChar is removed and input is not watched, so arriving bytes never wake the dispatcher.
  // Only idle polling can read them.
  uint32_t WaitEvent(uint32_t timeoutMs, bool /*watchInput*/, bool watchDevice) override {
    return TMemoryDevice::WaitEvent(timeoutMs, false, watchDevice) & ~kEvRxChar;
  }
};

TEST(DispatcherPolling, PollOnIdleReadsOnEveryTimeOut) {
  auto device = std::make_unique<TSilentEventsDevice>();
  TSilentEventsDevice* raw = device.get();
  TDispatcher d(std::move(device), 64);
  auto waitPasses = [&](int n) {
    const uint64_t target = d.DispatchPasses() + n;
    while (d.DispatchPasses() < target) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  // Poll-on-idle is a global setting: the test turns it off first, and turns it off again at the
  // end.
  SetPollOnIdle(false);
  raw->Feed("abc");
  d.Start();
  waitPasses(3);
  EXPECT_EQ(d.InBuffUsed(), 0);
  SetPollOnIdle(true);
  waitPasses(3);
  EXPECT_EQ(d.InBuffUsed(), 3);
  SetPollOnIdle(false);
  EXPECT_EQ(d.Stop(), 0);
}

TEST_F(DispatcherTest, DeviceGoneIsReportedOnceAndFailsLaterIo) {
  const int line = dispatcher_->AddStatusTrigger(stLine);
  dispatcher_->SetStatusTrigger(line, 0, true);
  device_->Unplug();
  // The unplug is reported once, to the line trigger and with handle 0. Later passes stay quiet,
  // and any I/O then returns ecDeviceGone.
  auto fired = Pump();
  EXPECT_TRUE(dispatcher_->DeviceGone());
  EXPECT_NE(std::find(fired.begin(), fired.end(), TMessage{kTriggerStatus, uint16_t(line), Data(kLineDeviceGone)}), fired.end());
  EXPECT_NE(std::find(fired.begin(), fired.end(), TMessage{kTriggerStatus, 0, Data(kLineDeviceGone)}), fired.end());
  EXPECT_TRUE(Pump().empty());
  char c;
  EXPECT_EQ(dispatcher_->GetChar(c), ecDeviceGone);
  EXPECT_EQ(dispatcher_->PutString("AT\r"), ecDeviceGone);
  EXPECT_EQ(dispatcher_->SetDTR(false), ecDeviceGone);
}

TEST_F(DispatcherTest, ThreadedTimerFiresOnceAfterItsTicks) {
  std::atomic<int> fired{0};
  std::atomic<uint32_t> firedAt{0};
  const int timer = dispatcher_->AddTimerTrigger();
  dispatcher_->RegisterTriggerHandler([&](uint16_t msg, uint16_t, uint32_t) {
    if (msg != kTriggerTimer) return;
    firedAt = clock_.Ticks();
    ++fired;
  });
  const uint32_t start = clock_.Ticks();
  dispatcher_->SetTimerTrigger(timer, 3, true);
  dispatcher_->Start();
  // Starting a dispatcher that is already running throws.
  EXPECT_THROW(dispatcher_->Start(), EFxException);
  auto waitPasses = [&](int n) {
    const uint64_t target = dispatcher_->DispatchPasses() + n;
    while (dispatcher_->DispatchPasses() < target) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  for (int i = 0; i < 3; ++i) {
    clock_.AdvanceTicks(1);
    // Waiting two passes after each tick makes sure the thread has seen that tick before the test
    // checks that nothing fired.
    waitPasses(2);
    EXPECT_EQ(fired, 0) << "fired " << i + 1 << " ticks after start";
  }
  clock_.AdvanceTicks(1);
  for (int i = 0; i < 500 && fired == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  waitPasses(3);
  EXPECT_EQ(fired, 1);
  // The timer fires after the fourth tick, one past its limit of 3, which matches the single-pass
  // rule above.
  EXPECT_EQ(firedAt - start, 4u);
  EXPECT_EQ(dispatcher_->Stop(), 0);
}

}  // namespace
}  // namespace orv
