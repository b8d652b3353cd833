// File: faxmodem/port/dispatcher.h
//
// The dispatcher of an open port. It owns the device and, once started,
// three threads:
//   - the event thread waits (poll) for received bytes, modem-status changes
//     and hang-ups, hands each event to the dispatch thread and waits until
//     it has been handled;
//   - the dispatch thread waits up to 50 ms for an event, reads the received
//     bytes into the 8192-byte input buffer, and runs the triggers (data,
//     timer, status, data available); on a time-out it runs only the timer
//     and status triggers, and also reads when PollOnIdle() is set;
//   - the output thread writes the output ring buffer (OutSize bytes) to the
//     device.
// Without Start() nothing runs by itself: Pump() does one pass of all three
// on the calling thread, which is how tests drive it over a TMemoryDevice
// and a TManualClock.
//
// A device that vanishes (hang-up, EIO) marks the dispatcher gone: line and
// modem status triggers fire with kLineDeviceGone, later reads and writes
// answer -3010, and the threads idle until Stop(). Handlers also get one
// status message with trigger handle 0 and data kLineDeviceGone, so that
// even a handler without a line-status trigger learns of it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "faxmodem/port/data_matcher.h"
#include "faxmodem/port/port_ops.h"
#include "faxmodem/port/serial_device.h"
#include "faxmodem/port/trace_log.h"

namespace orv {

inline constexpr size_t kInputBufferSize = 8192;
inline constexpr int kMaxTriggersPerKind = 50;
inline constexpr uint32_t kDispatchWaitMs = 50;

class TDispatcher : public TPortOps {
 public:
  // `trace` and `log` record into rings the owner keeps (new ones when null).
  TDispatcher(std::unique_ptr<TSerialDevice> device, size_t outSize,
              const TTickClock& clock = SystemClock(),
              std::shared_ptr<TTraceRecorder> trace = nullptr,
              std::shared_ptr<TDispatchLogger> log = nullptr);
  ~TDispatcher() override;

  // Starts the three threads; starting twice raises "Dispatcher already started".
  void Start();
  // Stops the output, event and dispatch threads in that order. `yield` runs
  // while waiting for them (the program keeps its windows alive). Returns
  // ecBadArgument when called from a trigger handler.
  int Stop(const std::function<void()>& yield = {});
  // One pass without threads: write pending output, read input, run triggers.
  void Pump();
  bool Started() const { return started_; }

  int PortIndex() const { return portIndex_; }
  TSerialDevice& Device() { return *device_; }
  TTraceRecorder& Trace() { return *trace_; }
  TDispatchLogger& Log() { return *log_; }
  // The kind of status trigger `handle` (stModem ...), or 0.
  int StatusTriggerKind(int handle);
  // Number of dispatch passes so far (tests wait on it).
  uint64_t DispatchPasses() const { return passes_.load(); }
  // Waits until received bytes are in the input buffer, the device is gone
  // or `ms` pass; true when bytes wait.
  bool WaitForInput(uint32_t ms);
  // Receive flow control by the input buffer's fill level (BufferFull /
  // BufferResume): XOFF when `software`, and RTS dropped when `hardware`.
  void SetReceiveFlow(bool software, bool hardware, int full, int resume);
  void SetFlowChars(char xon, char xoff);
  // Half-duplex (RS-485) lines: the output thread raises RTS to send and
  // drops it once the transmitter is empty.
  void SetRS485Mode(bool on) { rs485Mode_ = on; }

  // TPortOps
  bool CharReady() override;
  int InBuffUsed() override;
  int GetChar(char& c) override;
  int PeekChar(char& c) override;
  int PutChar(char c) override;
  int PutString(std::string_view text) override;
  int PutBlock(const void* data, size_t size) override;
  int OutBuffUsed() override;
  int OutBuffFree() override;
  int FlushInBuffer() override;
  int FlushOutBuffer() override;
  int SetBaud(int baud) override;
  int SetDTR(bool on) override;
  int SetRTS(bool on) override;
  bool CheckDCD() override;
  uint8_t ModemStatus() override;
  int SWFlowEnable(int highMark, int lowMark) override;
  int SWFlowDisable() override;
  bool DeviceGone() override { return gone_.load(); }
  int RegisterTriggerHandler(TTriggerHandler handler) override;
  int DeregisterTriggerHandler(int handlerId) override;
  int AddTimerTrigger() override;
  int SetTimerTrigger(int handle, int32_t ticks, bool active) override;
  int AddStatusTrigger(int kind) override;
  int SetStatusTrigger(int handle, uint32_t level, bool active) override;
  int AddDataTrigger(std::string_view text, bool ignoreCase) override;
  int RemoveTrigger(int handle) override;
  void SuspendDispatch() override;
  void RestoreDispatch() override;
  bool DispatchSuspended();
  const TTickClock& Clock() const override { return clock_; }

  // The current line settings (SetBaud and flow control change them).
  void SetLineSettings(const TLineSettings& settings);
  TLineSettings LineSettings();

 private:
  struct TTimerTrigger {
    int Handle;
    TEventTimer Timer;
    bool Active;
  };
  struct TStatusTrigger {
    int Handle;
    int Kind;
    uint32_t Level;
    bool Active;
  };
  struct TDataTrigger {
    int Handle;
    TDataMatcher Matcher;
  };
  struct TMessage {
    uint16_t Msg;
    uint16_t Handle;
    uint16_t Data;
  };

  void EventThread();
  void DispatchThread();
  void OutputThread();
  // One dispatch pass; `events` are kEv* bits (0 for a time-out).
  void Dispatch(uint32_t events);
  void ReadDevice(std::vector<TMessage>& messages);
  void CollectTriggers(uint32_t events, uint8_t statusDelta, std::vector<TMessage>& messages);
  void Deliver(const std::vector<TMessage>& messages);
  // Writes what the ring holds; false when nothing could be written.
  bool WriteOutput();
  void MarkGone();
  int NewHandle();
  void LogEvent(TDispatchType type, TDispatchSubType subType, uint32_t data,
                TLogOther otherKind = TLogOther::None, uint32_t other = 0, std::string bytes = {});
  void CheckReceiveFlow();

  std::unique_ptr<TSerialDevice> device_;
  const TTickClock& clock_;
  std::mutex lineMutex_;
  TLineSettings line_;
  int portIndex_ = 0;

  // Triggers, input buffer and trace: mutex_.
  std::mutex mutex_;
  std::condition_variable inputArrived_;
  std::vector<char> input_;
  size_t inHead_ = 0, inCount_ = 0;
  std::vector<std::pair<int, TTriggerHandler>> handlers_;
  std::vector<TTimerTrigger> timers_;
  std::vector<TStatusTrigger> statusTriggers_;
  std::vector<TDataTrigger> dataTriggers_;
  int nextHandle_ = 1;
  int nextHandlerId_ = 1;
  int suspended_ = 0;
  uint8_t modemStatus_ = 0;
  uint16_t lineErrors_ = 0;
  bool outSent_ = false;
  bool swReceiveFlow_ = false, hwReceiveFlow_ = false, throttled_ = false;
  int flowFull_ = 0, flowResume_ = 0;

  // Output ring: outMutex_.
  std::mutex outMutex_;
  std::condition_variable outQueued_;
  std::vector<char> out_;
  size_t outHead_ = 0, outTail_ = 0, outCount_ = 0;
  uint64_t outFlushes_ = 0;
  std::atomic<bool> rs485Mode_{false};
  bool rtsRaised_ = false;  // output thread only  // a flush while a piece is written drops that piece's advance

  // Held across each device read or write and its trace entry, so the trace
  // shows a reply after the command that caused it.
  std::mutex traceOrderMutex_;
  std::shared_ptr<TTraceRecorder> trace_;
  std::shared_ptr<TDispatchLogger> log_;
  bool goneAnnounced_ = false;

  // Threads.
  std::mutex eventMutex_;
  std::condition_variable eventSignal_, eventHandled_;
  uint32_t pendingEvents_ = 0;
  bool eventBusy_ = false;
  std::atomic<bool> stop_{false}, stopOutput_{false}, gone_{false}, started_{false};
  std::thread eventThread_, dispatchThread_, outputThread_;
  std::atomic<bool> eventDone_{false}, dispatchDone_{false}, outputDone_{false};
  std::atomic<std::thread::id> dispatchThreadId_{};
  std::atomic<uint64_t> passes_{0};
};

}  // namespace orv
