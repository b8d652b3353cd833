/*
 * Runs an open serial port. Queued output sits in a ring under outMutex_ and reaches the device
 * through WriteOutput, which the output thread or Pump calls. Each dispatch pass reads received
 * bytes into the input ring under mutex_, feeds the data matchers, collects timer, status and
 * availability messages, and only then calls the handlers with no lock held. The event thread and
 * the dispatch thread pass events through eventMutex_: pendingEvents_ gathers the bits, and
 * eventBusy_ holds the event thread until the pass ends. A failed read or write, or a line error,
 * marks the device gone, and Stop must take down the output, event and dispatch threads in that
 * order.
 */
#include "faxmodem/port/dispatcher.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/error_codes.h"
#include "base/fx_exception.h"
#include "faxmodem/port/poll_on_idle.h"

namespace orv {
namespace {

// The process-wide list of dispatchers; a trigger message's data carries
// the port's index in it.
std::mutex portListMutex;
// A port's slot number is its index; RegisterPort reuses freed slots, so a new port may get the
// index of one already destroyed.
std::vector<TDispatcher*> portList;

// Takes the first empty slot, else appends; with slots [A, null, C] the new port gets index 1.
int RegisterPort(TDispatcher* d) {
  std::lock_guard lock(portListMutex);
  for (size_t i = 0; i < portList.size(); ++i)
    if (!portList[i]) {
      portList[i] = d;
      return static_cast<int>(i);
    }
  portList.push_back(d);
  return static_cast<int>(portList.size() - 1);
}

void UnregisterPort(int index) {
  std::lock_guard lock(portListMutex);
  if (index >= 0 && static_cast<size_t>(index) < portList.size()) portList[static_cast<size_t>(index)] = nullptr;
}

// CTS, DSR and DCD report any change, while RI reports only the trailing edge. For example, RI set
// before and clear after gives kMsrTrailingRI, and RI rising gives nothing.
uint8_t StatusDelta(uint8_t before, uint8_t after) {
  uint8_t delta = 0;
  uint8_t changed = before ^ after;
  if (changed & kMsrCTS) delta |= kMsrDeltaCTS;
  if (changed & kMsrDSR) delta |= kMsrDeltaDSR;
  if ((before & kMsrRI) && !(after & kMsrRI)) delta |= kMsrTrailingRI;
  if (changed & kMsrDCD) delta |= kMsrDeltaDCD;
  return delta;
}

// The pointer points into the vector, so it is valid only while the caller holds mutex_ and the
// list is not changed.
template <typename T>
T* FindTrigger(std::vector<T>& list, int handle) {
  auto it = std::find_if(list.begin(), list.end(), [&](const T& t) { return t.Handle == handle; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

// out_ has at least one byte, so the modulo arithmetic on out_.size() never divides by zero. A
// null trace or log is replaced, so later calls need no null check.
TDispatcher::TDispatcher(std::unique_ptr<TSerialDevice> device, size_t outSize, const TTickClock& clock,
                         std::shared_ptr<TTraceRecorder> trace, std::shared_ptr<TDispatchLogger> log)
    : device_(std::move(device)),
      clock_(clock),
      input_(kInputBufferSize),
      out_(std::max<size_t>(outSize, 1)),
      trace_(trace ? std::move(trace) : std::make_shared<TTraceRecorder>()),
      log_(log ? std::move(log) : std::make_shared<TDispatchLogger>()) {
  portIndex_ = RegisterPort(this);
  modemStatus_ = device_->ModemStatus();
}

// The threads are joined before the slot is freed, so no message still being delivered carries an
// index that another port could take.
TDispatcher::~TDispatcher() {
  Stop();
  UnregisterPort(portIndex_);
}

// ---- threads ----

void TDispatcher::Start() {
  // exchange lets only one caller see false; every later call throws until Stop clears the flag.
  if (started_.exchange(true)) throw EFxException("Dispatcher already started", 0);
  // Resetting the flags lets a dispatcher that was stopped start again.
  stop_ = stopOutput_ = false;
  eventDone_ = dispatchDone_ = outputDone_ = false;
  dispatchThread_ = std::thread([this] { DispatchThread(); });
  eventThread_ = std::thread([this] { EventThread(); });
  outputThread_ = std::thread([this] { OutputThread(); });
  LogEvent(dtThread, dstStart, 0);
}

int TDispatcher::Stop(const std::function<void()>& yield) {
  if (!started_) return 0;
  // Handlers run on the dispatch thread, and waiting for that thread from itself could never
  // finish, so the call is refused.
  if (std::this_thread::get_id() == dispatchThreadId_) return ecBadArgument;
  // Checks the done flag every 5 ms, so `yield` runs between waits, and joins only once the flag
  // is set.
  auto awaitThread = [&](std::thread& t, std::atomic<bool>& done) {
    while (!done.load()) {
      if (yield) yield();
      std::unique_lock lock(eventMutex_);
      eventHandled_.wait_for(lock, std::chrono::milliseconds(5));
    }
    if (t.joinable()) t.join();
  };
  stopOutput_ = true;
  { std::lock_guard lock(outMutex_); }
  outQueued_.notify_all();
  // Wake interrupts a device wait such as WaitWritable or WaitEvent.
  device_->Wake();
  awaitThread(outputThread_, outputDone_);
  {
    // stop_ is set under eventMutex_ so that an event thread blocked in its predicate wait sees
    // it.
    std::lock_guard lock(eventMutex_);
    stop_ = true;
  }
  device_->Wake();
  // Releases an event thread that is waiting for eventBusy_ to clear.
  eventHandled_.notify_all();
  eventSignal_.notify_all();
  awaitThread(eventThread_, eventDone_);
  // A second signal after the event thread ends makes the dispatch thread's predicate (stop_ &&
  // eventDone_) true at once.
  eventSignal_.notify_all();
  awaitThread(dispatchThread_, dispatchDone_);
  started_ = false;
  LogEvent(dtThread, dstStop, 0);
  return 0;
}

void TDispatcher::EventThread() {
  while (!stop_) {
    bool watchInput;
    {
      std::lock_guard lock(mutex_);
      // When the input ring is full, input is not watched, so WaitEvent does not keep reporting
      // bytes that ReadDevice has no room for.
      watchInput = inCount_ < input_.size();
    }
    uint32_t events = device_->WaitEvent(kDispatchWaitMs, watchInput, !gone_);
    // kEvWake is only the poke from Stop and is not dispatched.
    events &= ~kEvWake;
    if (stop_) break;
    if (!events) continue;
    std::unique_lock lock(eventMutex_);
    pendingEvents_ |= events;
    eventBusy_ = true;
    eventSignal_.notify_all();
    // Waits for the pass to finish, so readable bytes are not reported again before they are read.
    eventHandled_.wait(lock, [&] { return !eventBusy_ || stop_; });
  }
  eventDone_ = true;
  eventHandled_.notify_all();
}

void TDispatcher::DispatchThread() {
  // Recorded for Stop's check against being called from a handler.
  dispatchThreadId_ = std::this_thread::get_id();
  while (true) {
    uint32_t events;
    {
      std::unique_lock lock(eventMutex_);
      // A time-out after kDispatchWaitMs leaves events at 0, which gives an idle pass that still
      // runs the timers.
      eventSignal_.wait_for(lock, std::chrono::milliseconds(kDispatchWaitMs),
                            [&] { return pendingEvents_ != 0 || (stop_ && eventDone_); });
      // Exits only once the event thread is done and nothing is pending, so the last events are
      // still dispatched.
      if (stop_ && eventDone_ && pendingEvents_ == 0) break;
      events = std::exchange(pendingEvents_, 0);
    }
    Dispatch(events);
    {
      std::lock_guard lock(eventMutex_);
      // Cleared after every pass, including idle ones; the event thread waits only after it set
      // the flag itself.
      eventBusy_ = false;
    }
    eventHandled_.notify_all();
  }
  dispatchDone_ = true;
  eventHandled_.notify_all();
}

void TDispatcher::OutputThread() {
  while (!stopOutput_) {
    {
      std::unique_lock lock(outMutex_);
      outQueued_.wait_for(lock, std::chrono::milliseconds(kDispatchWaitMs),
                          [&] { return stopOutput_ || (outCount_ > 0 && !gone_); });
      if (stopOutput_) break;
      if (outCount_ == 0 || gone_) continue;
    }
    // RTS is raised once per burst; rtsRaised_ is set only when SetRTS returns 0.
    if (rs485Mode_ && !rtsRaised_) rtsRaised_ = device_->SetRTS(true) == 0;
    // With no progress it waits up to kDispatchWaitMs for the device to become writable instead of
    // spinning.
    if (!WriteOutput()) device_->WaitWritable(kDispatchWaitMs);
    if (rs485Mode_ && rtsRaised_ && OutBuffUsed() == 0) {
      // A half-duplex line: let the transmitter empty, then let go of it.
      device_->DrainOutput();
      device_->SetRTS(false);
      rtsRaised_ = false;
    }
  }
  outputDone_ = true;
  eventHandled_.notify_all();
}

// Writes until WriteOutput makes no progress, then polls with a zero timeout and runs one pass,
// which is an idle pass when no event is waiting.
void TDispatcher::Pump() {
  while (WriteOutput()) {
  }
  uint32_t events = device_->WaitEvent(0, true, !gone_) & ~kEvWake;
  Dispatch(events);
}

// ---- one dispatch pass ----

void TDispatcher::Dispatch(uint32_t events) {
  // Messages are gathered while locks are held and delivered afterwards, so handlers can call back
  // into the dispatcher.
  std::vector<TMessage> messages;
  uint8_t delta = 0;
  if (events & kEvLineError) MarkGone();
  // Once the device is gone, the status is read again on every pass.
  if ((events & kEvModem) || gone_) {
    uint8_t status = device_->ModemStatus();
    std::lock_guard lock(mutex_);
    delta = StatusDelta(modemStatus_, status);
    modemStatus_ = status;
  }
  if (delta) LogEvent(dtModem, dstModemStatus, delta, TLogOther::ModemStatus, delta | modemStatus_);
  // Reads on kEvRxChar, or on an idle pass only when PollOnIdle() is set.
  if (!gone_ && ((events & kEvRxChar) || (events == 0 && PollOnIdle()))) ReadDevice(messages);
  CollectTriggers(events, delta, messages);
  Deliver(messages);
  passes_.fetch_add(1);
}

void TDispatcher::ReadDevice(std::vector<TMessage>& messages) {
  // The buffer never overflows, because room is at most input_.size(), which equals
  // kInputBufferSize.
  char buffer[kInputBufferSize];
  size_t room;
  {
    std::lock_guard lock(mutex_);
    room = input_.size() - inCount_;
  }
  if (room == 0) return;
  int n;
  {
    std::lock_guard order(traceOrderMutex_);
    n = device_->Read(buffer, room);
    if (n > 0) trace_->Add('R', std::string_view(buffer, static_cast<size_t>(n)));
  }
  // A negative count means the device failed.
  if (n < 0) {
    MarkGone();
    return;
  }
  if (n == 0) return;
  LogEvent(dtDispatch, dstReadData, static_cast<uint32_t>(n), TLogOther::Bytes, 0, std::string(buffer, static_cast<size_t>(n)));
  {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < n; ++i) {
      // The write slot is (head + count) mod size; the room check keeps it from overwriting unread
      // bytes.
      input_[(inHead_ + inCount_) % input_.size()] = buffer[i];
      ++inCount_;
      // While suspended, bytes are still buffered but the matchers are not fed.
      if (suspended_) continue;
      for (auto& t : dataTriggers_)
        if (t.Matcher.Feed(buffer[i])) messages.push_back({kTriggerData, static_cast<uint16_t>(t.Handle), 0});
    }
  }
  inputArrived_.notify_all();
  // Called after the lock is released because it takes mutex_ itself.
  CheckReceiveFlow();
}

void TDispatcher::CollectTriggers(uint32_t events, uint8_t statusDelta, std::vector<TMessage>& messages) {
  // Read under outMutex_ before mutex_ is taken, so the two locks are never held together here.
  const int used = OutBuffUsed();
  const int free = OutBuffFree();
  std::lock_guard lock(mutex_);
  // While suspended, nothing fires or is cleared: expired timers stay active, and outSent_ and
  // lineErrors_ are kept for the first pass after restore.
  if (suspended_) return;
  const bool gone = gone_;
  if (gone) lineErrors_ |= kLineDeviceGone;
  for (auto& t : timers_) {
    // Timers are one-shot; SetTimerTrigger arms them again.
    if (!t.Active || !orv::TimerExpired(t.Timer, clock_)) continue;
    t.Active = false;
    messages.push_back({kTriggerTimer, static_cast<uint16_t>(t.Handle), 0});
  }
  for (auto& t : statusTriggers_) {
    if (!t.Active) continue;
    bool fire = false;
    uint16_t data = 0;
    switch (t.Kind) {
      case stModem:
        // Fires when a changed bit matches the Level mask, or on a pass that saw a line error once
        // the device is gone. For example, Level = kMsrDeltaDCD fires when DCD drops, with data =
        // delta | status.
        fire = (statusDelta & t.Level) != 0 || (gone && (events & kEvLineError));
        data = static_cast<uint16_t>(statusDelta | modemStatus_);
        break;
      case stLine:
        // Level 0 means any line error.
        fire = lineErrors_ != 0 && (t.Level == 0 || (lineErrors_ & t.Level) || gone);
        data = lineErrors_;
        break;
      case stOutBuffFree:
        // With a 1024-byte ring holding 1000 bytes, free is 24, so Level 100 does not fire.
        fire = free >= static_cast<int>(t.Level);
        data = static_cast<uint16_t>(std::min(free, 0xFFFF));
        break;
      case stOutBuffUsed:
        // Level 0 waits until the ring is empty.
        fire = used <= static_cast<int>(t.Level);
        data = static_cast<uint16_t>(std::min(used, 0xFFFF));
        break;
      case stOutSent:
        // outSent_ is set when WriteOutput empties the ring and cleared after every collecting
        // pass, so only a trigger active on that pass sees it.
        fire = outSent_;
        break;
    }
    if (!fire) continue;
    t.Active = false;
    messages.push_back({kTriggerStatus, static_cast<uint16_t>(t.Handle), data});
  }
  outSent_ = false;
  // Once the device is gone, lineErrors_ keeps kLineDeviceGone, so a line trigger armed later
  // still fires.
  if (!gone) lineErrors_ = 0;
  // The message with handle 0 is sent only once.
  if (gone && !goneAnnounced_) {
    goneAnnounced_ = true;
    messages.push_back({kTriggerStatus, 0, kLineDeviceGone});
  }
  // Sent on every unsuspended pass while bytes remain, idle passes included; the count is capped
  // at 0xFFFF.
  if (inCount_ > 0)
    messages.push_back({kTriggerAvail, 0, static_cast<uint16_t>(std::min<size_t>(inCount_, 0xFFFF))});
}

void TDispatcher::Deliver(const std::vector<TMessage>& messages) {
  for (const auto& m : messages) {
    // Copied for each message, so handlers may register or deregister during the calls.
    std::vector<std::pair<int, TTriggerHandler>> handlers;
    {
      std::lock_guard lock(mutex_);
      // If a handler suspends dispatch, the rest of this pass's messages are dropped.
      if (suspended_) return;
      handlers = handlers_;
    }
    LogEvent(dtTrigger, m.Msg == kTriggerAvail  ? dstAvail
                        : m.Msg == kTriggerData ? dstDataTrigger
                        : m.Msg == kTriggerTimer ? dstTimerTrigger
                                                 : dstStatusTrigger,
             m.Handle);
    // The high 16 bits hold the port index and the low 16 bits the message data; index 2 with data
    // 0x0010 gives 0x00020010.
    const uint32_t data = (static_cast<uint32_t>(portIndex_) << 16) | m.Data;
    for (auto& entry : handlers) {
      const auto id = entry.first;
      {
        // A handler removed by an earlier handler of this pass is skipped.
        std::lock_guard lock(mutex_);
        if (std::none_of(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == id; })) continue;
      }
      entry.second(m.Msg, m.Handle, data);
    }
  }
}

void TDispatcher::MarkGone() {
  // Only the first caller logs and records the error. The notifies wake WaitForInput and let the
  // output thread see gone_.
  if (gone_.exchange(true)) return;
  LogEvent(dtError, dstDeviceGone, 0);
  {
    std::lock_guard lock(mutex_);
    lineErrors_ |= kLineDeviceGone;
  }
  inputArrived_.notify_all();
  outQueued_.notify_all();
}

// ---- output ----

bool TDispatcher::WriteOutput() {
  const char* piece;
  size_t size;
  uint64_t flushes;
  {
    std::lock_guard lock(outMutex_);
    if (outCount_ == 0 || gone_) return false;
    // Snapshot of the flush count, so a FlushOutBuffer during the unlocked Write is detected.
    flushes = outFlushes_;
    piece = out_.data() + outTail_;
    // With a 16-byte ring, tail 12 and count 8, this writes 4 bytes now and the wrapped 4 on the
    // next call.
    size = std::min(outCount_, out_.size() - outTail_);  // the first contiguous piece
  }
  int n;
  {
    std::lock_guard order(traceOrderMutex_);
    n = device_->Write(piece, size);
    if (n > 0) trace_->Add('T', std::string_view(piece, static_cast<size_t>(n)));
  }
  if (n < 0) {
    MarkGone();
    return false;
  }
  if (n == 0) return false;
  LogEvent(dtDispatch, dstWriteData, static_cast<uint32_t>(n), TLogOther::Bytes, 0, std::string(piece, static_cast<size_t>(n)));
  bool empty;
  {
    std::lock_guard lock(outMutex_);
    // After a flush the ring was already reset, so the advance is skipped.
    if (flushes == outFlushes_) {
      outTail_ = (outTail_ + static_cast<size_t>(n)) % out_.size();
      outCount_ -= static_cast<size_t>(n);
    }
    empty = outCount_ == 0;
  }
  if (empty) {
    std::lock_guard lock(mutex_);
    // Set under mutex_ because CollectTriggers reads it there.
    outSent_ = true;
  }
  return true;
}

// The whole block is queued or none of it is. A block larger than the ring can never fit, while
// ecOutputBufferFull may clear as output drains.
int TDispatcher::PutBlock(const void* data, size_t size) {
  if (gone_) return ecDeviceGone;
  if (size > out_.size()) return ecOutputBufferTooSmall;
  {
    std::lock_guard lock(outMutex_);
    if (size > out_.size() - outCount_) return ecOutputBufferFull;
    const char* bytes = static_cast<const char*>(data);
    // Copies byte by byte, wrapping at the end of the ring.
    for (size_t i = 0; i < size; ++i) out_[(outHead_ + i) % out_.size()] = bytes[i];
    outHead_ = (outHead_ + size) % out_.size();
    outCount_ += size;
  }
  outQueued_.notify_all();
  return 0;
}

int TDispatcher::PutChar(char c) { return PutBlock(&c, 1); }
int TDispatcher::PutString(std::string_view text) { return PutBlock(text.data(), text.size()); }

int TDispatcher::OutBuffUsed() {
  std::lock_guard lock(outMutex_);
  return static_cast<int>(outCount_);
}

int TDispatcher::OutBuffFree() {
  std::lock_guard lock(outMutex_);
  return static_cast<int>(out_.size() - outCount_);
}

// Bumping outFlushes_ discards the advance of a write already in flight. The device is flushed
// even when gone, yet the call still returns ecDeviceGone.
int TDispatcher::FlushOutBuffer() {
  {
    std::lock_guard lock(outMutex_);
    outHead_ = outTail_ = outCount_ = 0;
    ++outFlushes_;
  }
  device_->FlushOutput();
  LogEvent(dtPort, dstFlushOut, 0);
  return gone_ ? ecDeviceGone : 0;
}

// ---- input ----

bool TDispatcher::CharReady() {
  std::lock_guard lock(mutex_);
  return inCount_ > 0;
}

int TDispatcher::InBuffUsed() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(inCount_);
}

// Leaves the byte in the buffer; on an empty buffer it returns ecDeviceGone when the device is
// gone, else ecBufferIsEmpty.
int TDispatcher::PeekChar(char& c) {
  std::lock_guard lock(mutex_);
  if (inCount_ == 0) return gone_ ? ecDeviceGone : ecBufferIsEmpty;
  c = input_[inHead_];
  return 0;
}

int TDispatcher::GetChar(char& c) {
  {
    std::lock_guard lock(mutex_);
    if (inCount_ == 0) return gone_ ? ecDeviceGone : ecBufferIsEmpty;
    c = input_[inHead_];
    inHead_ = (inHead_ + 1) % input_.size();
    --inCount_;
  }
  // May send XON once the fill level has dropped enough.
  CheckReceiveFlow();
  return 0;
}

int TDispatcher::FlushInBuffer() {
  {
    std::lock_guard lock(mutex_);
    inHead_ = inCount_ = 0;
  }
  device_->FlushInput();
  LogEvent(dtPort, dstFlushIn, 0);
  CheckReceiveFlow();
  return gone_ ? ecDeviceGone : 0;
}

bool TDispatcher::WaitForInput(uint32_t ms) {
  std::unique_lock lock(mutex_);
  inputArrived_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return inCount_ > 0 || gone_; });
  // Returns false when the device is gone and the buffer is empty, even though the wait ended
  // early.
  return inCount_ > 0;
}

// ---- flow control ----

void TDispatcher::SetReceiveFlow(bool software, bool hardware, int full, int resume) {
  std::lock_guard lock(mutex_);
  swReceiveFlow_ = software;
  hwReceiveFlow_ = hardware;
  flowFull_ = full;
  flowResume_ = resume;
}

void TDispatcher::SetFlowChars(char xon, char xoff) {
  std::lock_guard lock(lineMutex_);
  line_.XOnChar = xon;
  line_.XOffChar = xoff;
}

void TDispatcher::SetLineSettings(const TLineSettings& settings) {
  std::lock_guard lock(lineMutex_);
  line_ = settings;
}

TLineSettings TDispatcher::LineSettings() {
  std::lock_guard lock(lineMutex_);
  return line_;
}

// Hysteresis: with full 6000 and resume 2000, XOFF goes out at 6000 bytes and XON only when the
// buffer falls to 2000.
void TDispatcher::CheckReceiveFlow() {
  bool sendXoff = false, sendXon = false, hardware, software;
  {
    std::lock_guard lock(mutex_);
    // Does nothing when no flow control is on or full is not positive.
    if ((!swReceiveFlow_ && !hwReceiveFlow_) || flowFull_ <= 0) return;
    hardware = hwReceiveFlow_;
    software = swReceiveFlow_;
    if (!throttled_ && static_cast<int>(inCount_) >= flowFull_) sendXoff = throttled_ = true;
    if (throttled_ && static_cast<int>(inCount_) <= flowResume_) {
      sendXon = true;
      throttled_ = false;
    }
  }
  if (sendXoff || sendXon) {
    if (software) {
      const TLineSettings line = LineSettings();
      const char c = sendXoff ? line.XOffChar : line.XOnChar;
      std::lock_guard order(traceOrderMutex_);
      device_->Write(&c, 1);
      trace_->Add('T', std::string_view(&c, 1));
    }
    // RTS drops on XOFF and rises on XON.
    if (hardware) device_->SetRTS(sendXon);
    LogEvent(dtFlow, sendXoff ? dstXOff : dstXOn, static_cast<uint32_t>(InBuffUsed()));
  }
}

int TDispatcher::SWFlowEnable(int highMark, int lowMark) {
  // Requires 0 <= low < high <= kInputBufferSize; for example, 8192/100 is accepted and 8193/100
  // is refused.
  if (highMark <= 0 || lowMark < 0 || lowMark >= highMark || highMark > static_cast<int>(kInputBufferSize))
    return ecBadArgument;
  int result;
  {
    std::lock_guard lock(lineMutex_);
    line_.XonXoffOut = true;
    result = device_->SetLine(line_);
  }
  bool hardware;
  {
    std::lock_guard lock(mutex_);
    hardware = hwReceiveFlow_;
  }
  // Keeps the existing hardware receive flow setting.
  SetReceiveFlow(true, hardware, highMark, lowMark);
  return result;
}

int TDispatcher::SWFlowDisable() {
  TLineSettings line;
  int result;
  {
    std::lock_guard lock(lineMutex_);
    line_.XonXoffOut = false;
    result = device_->SetLine(line_);
    line = line_;
  }
  bool wasThrottled;
  {
    std::lock_guard lock(mutex_);
    swReceiveFlow_ = false;
    wasThrottled = std::exchange(throttled_, false);
  }
  // When throttled, sends XON so that the remote sender is not left paused.
  if (wasThrottled) device_->Write(&line.XOnChar, 1);
  return result;
}

// ---- line ----

int TDispatcher::SetBaud(int baud) {
  int result;
  {
    std::lock_guard lock(lineMutex_);
    // Applied to a copy, so line_ changes only when the device accepts it; the change is logged
    // even on failure.
    TLineSettings line = line_;
    line.Baud = baud;
    result = device_->SetLine(line);
    if (result == 0) line_ = line;
  }
  LogEvent(dtPort, dstSetBaud, static_cast<uint32_t>(baud));
  return result;
}

int TDispatcher::SetDTR(bool on) {
  LogEvent(dtPort, dstSetDTR, on);
  // Once gone, the device is not touched.
  return gone_ ? ecDeviceGone : device_->SetDTR(on);
}

int TDispatcher::SetRTS(bool on) {
  LogEvent(dtPort, dstSetRTS, on);
  return gone_ ? ecDeviceGone : device_->SetRTS(on);
}

uint8_t TDispatcher::ModemStatus() {
  // Returns 0 once gone, so CheckDCD reports false.
  if (gone_) return 0;
  return device_->ModemStatus();
}

bool TDispatcher::CheckDCD() { return (ModemStatus() & kMsrDCD) != 0; }

// ---- triggers ----

int TDispatcher::NewHandle() {
  // Handles run from 1 to 0xFFFF and then wrap to 1, so they fit the 16-bit message field and
  // never equal 0, the handle of the gone message. Callers hold mutex_.
  const int handle = nextHandle_;
  nextHandle_ = nextHandle_ >= 0xFFFF ? 1 : nextHandle_ + 1;
  return handle;
}

int TDispatcher::RegisterTriggerHandler(TTriggerHandler handler) {
  if (!handler) return ecBadArgument;
  std::lock_guard lock(mutex_);
  // Handler ids start at 1 and are never reused.
  const int id = nextHandlerId_++;
  handlers_.emplace_back(id, std::move(handler));
  return id;
}

int TDispatcher::DeregisterTriggerHandler(int handlerId) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == handlerId; });
  if (it == handlers_.end()) return ecBadArgument;
  handlers_.erase(it);
  return 0;
}

int TDispatcher::AddTimerTrigger() {
  std::lock_guard lock(mutex_);
  if (timers_.size() >= kMaxTriggersPerKind) return ecNoMoreTriggers;
  // A new timer is inactive until SetTimerTrigger.
  timers_.push_back({NewHandle(), {}, false});
  return timers_.back().Handle;
}

int TDispatcher::SetTimerTrigger(int handle, int32_t ticks, bool active) {
  std::lock_guard lock(mutex_);
  TTimerTrigger* t = FindTrigger(timers_, handle);
  if (!t) return ecBadTriggerHandle;
  // Restarts the timer from now even when `active` is false.
  orv::NewTimer(t->Timer, ticks, clock_);
  t->Active = active;
  return 0;
}

int TDispatcher::AddStatusTrigger(int kind) {
  if (kind < stModem || kind > stOutSent) return ecBadArgument;
  std::lock_guard lock(mutex_);
  if (statusTriggers_.size() >= kMaxTriggersPerKind) return ecNoMoreTriggers;
  statusTriggers_.push_back({NewHandle(), kind, 0, false});
  return statusTriggers_.back().Handle;
}

int TDispatcher::SetStatusTrigger(int handle, uint32_t level, bool active) {
  std::lock_guard lock(mutex_);
  TStatusTrigger* t = FindTrigger(statusTriggers_, handle);
  if (!t) return ecBadTriggerHandle;
  t->Level = level;
  t->Active = active;
  // Arming clears outSent_, so an emptying that happened earlier does not fire the trigger.
  if (t->Kind == stOutSent && active) outSent_ = false;
  return 0;
}

int TDispatcher::StatusTriggerKind(int handle) {
  std::lock_guard lock(mutex_);
  TStatusTrigger* t = FindTrigger(statusTriggers_, handle);
  return t ? t->Kind : 0;
}

int TDispatcher::AddDataTrigger(std::string_view text, bool ignoreCase) {
  if (text.empty()) return ecBadArgument;
  std::lock_guard lock(mutex_);
  if (dataTriggers_.size() >= kMaxTriggersPerKind) return ecNoMoreTriggers;
  dataTriggers_.push_back({NewHandle(), TDataMatcher(text, ignoreCase)});
  return dataTriggers_.back().Handle;
}

int TDispatcher::RemoveTrigger(int handle) {
  std::lock_guard lock(mutex_);
  auto drop = [&](auto& list) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& t) { return t.Handle == handle; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
  };
  // One shared NewHandle counter serves all three lists, so a handle is looked for in each.
  return drop(timers_) || drop(statusTriggers_) || drop(dataTriggers_) ? 0 : ecBadTriggerHandle;
}

void TDispatcher::SuspendDispatch() {
  std::lock_guard lock(mutex_);
  // Nests: each Suspend needs its own Restore.
  ++suspended_;
}

void TDispatcher::RestoreDispatch() {
  std::lock_guard lock(mutex_);
  if (suspended_ > 0) --suspended_;
  if (suspended_ == 0)
    for (auto& t : dataTriggers_) t.Matcher.Reset();
}

bool TDispatcher::DispatchSuspended() {
  std::lock_guard lock(mutex_);
  return suspended_ > 0;
}

void TDispatcher::LogEvent(TDispatchType type, TDispatchSubType subType, uint32_t data,
                           TLogOther otherKind, uint32_t other, std::string bytes) {
  // No entry is built while recording is off.
  if (!log_->Recording()) return;
  log_->Add({clock_.Milliseconds(), type, subType, data, otherKind, other, std::move(bytes)});
}

}  // namespace orv
