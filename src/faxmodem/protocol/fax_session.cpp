/*
 * Drives a fax modem through the port, using synchronous AT commands for start-up and class
 * detection and trigger-driven steps for the session itself. AllocateTriggers registers
 * HandleMessage, which under mutex_ takes up cancels, sends the periodic status report and steps
 * RunMachine. SendCommand and StartTimer arm the reply timer, whose trigger calls back later.
 * ReadReplyLine either splits text at CR or, in frame mode, collects a DLE-stuffed HDLC frame for
 * OnFrame. Failures go through Fail, which records LastError, notifies and enters the abort state.
 */
#include "faxmodem/protocol/fax_session.h"

#include "faxmodem/port/com_port.h"
#include "base/error_codes.h"

namespace orv {

namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

TFaxSession::TFaxSession(TPortOps& port, TFaxNotifier& notifier) : port_(port), notifier_(notifier) {}

int SyncModemCommand(TPortOps& port, const std::string& command, std::string* reply, int32_t ticks,
                     const std::function<void()>& idle) {
  port.DelayMs(kCommandPauseMs);
  port.PutString(command + "\r");
  TEventTimer timer;
  port.NewTimer(timer, ticks);
  std::string buffer;
  bool other = false;
  while (!port.TimerExpired(timer)) {
    char c;
    while (port.GetChar(c) == 0) {
      if (c == '\n') continue;
      if (c != '\r') {
        if (buffer.size() < kMaxReplyLine && static_cast<unsigned char>(c) >= 0x20) buffer.push_back(c);
        continue;
      }
      const std::string line = Trim(buffer);
      buffer.clear();
      // Blank lines and the echo of the command are skipped. An error line fails at once and OK
      // succeeds. The first other line becomes the reply, and a second non-OK line after it also
      // counts as success.
      if (line.empty() || line == command) continue;
      if (IsErrorLine(line)) return ecFaxBadModemResult;
      if (IsOkLine(line) || other) return ecOK;
      other = true;
      if (reply) *reply = line;
    }
    // When the device disappears, polling stops and the command fails.
    if (port.DeviceGone()) break;
    // Without an idle callback, the loop yields to the application and sleeps 10 ms between polls.
    if (idle) {
      idle();
    } else {
      YieldToApplication();
      port.DelayMs(10);
    }
  }
  return ecFaxBadModemResult;
}

uint8_t QueryModemClasses(TPortOps& port, const std::function<void()>& idle) {
  std::string reply;
  if (SyncModemCommand(port, "AT+FCLASS=?", &reply, kReplyTicks, idle) != ecOK) reply.clear();
  return TFaxSession::ClassesFromReply(reply);
}

int TFaxSession::SyncCommand(const std::string& command, std::string* reply, int32_t ticks) {
  return SyncModemCommand(port_, command, reply, ticks, Idle);
}

// Reads class flags from the +FCLASS=? reply. Any '1' sets Class 1. When "2.0" appears, Class 2
// needs "2,", so the 2 inside "2.0" does not count: "0,1,2,2.0" sets all three, while "1,2.0" sets
// only Class 1 and 2.0.
uint8_t TFaxSession::ClassesFromReply(const std::string& reply) {
  uint8_t classes = 0;
  const bool has20 = reply.find("2.0") != std::string::npos;
  if (reply.find('1') != std::string::npos) classes |= 1u << kClass1;
  if (has20) classes |= 1u << kClass2_0;
  if (has20 ? reply.find("2,") != std::string::npos : reply.find('2') != std::string::npos)
    classes |= 1u << kClass2;
  return classes;
}

uint8_t TFaxSession::QueryClasses() {
  // During an active session no command is sent, and the result of the last query is returned.
  if (active_) return lastClasses_;
  lastClasses_ = QueryModemClasses(port_, Idle);
  return lastClasses_;
}

int TFaxSession::StartModem() {
  if (FaxClass == kClassUnknown) FaxClass = kClassDetect;
  if (FaxClass == kClassDetect) {
    // The default init is tried twice before giving up. Detection then prefers Class 2.0, then 2,
    // then 1.
    if (SyncCommand(DefaultInit) != 0 && SyncCommand(DefaultInit) != 0) return ecFaxBadModemResult;
    const uint8_t classes = QueryClasses();
    if (classes & (1u << kClass2_0))
      FaxClass = kClass2_0;
    else if (classes & (1u << kClass2))
      FaxClass = kClass2;
    else if (classes & (1u << kClass1))
      FaxClass = kClass1;
    else
      return ecFaxBadModemResult;
  }
  if (!ModemInitialized) {
    // The user's init string, if any, runs before the default one. ModemInitialized is set only
    // after both succeed, so a failure repeats them on the next start.
    if (!ModemInit.empty() && SyncCommand(ModemInit) != 0) return ecFaxBadModemResult;
    if (SyncCommand(DefaultInit) != 0) return ecFaxBadModemResult;
    ModemInitialized = true;
  }
  return ecOK;
}

int TFaxSession::AllocateTriggers() {
  handlerId_ = port_.RegisterTriggerHandler(
      [this](uint16_t msg, uint16_t handle, uint32_t data) { HandleMessage(msg, handle, data); });
  timerHandle_ = port_.AddTimerTrigger();
  statusTimerHandle_ = port_.AddTimerTrigger();
  outFreeHandle_ = port_.AddStatusTrigger(stOutBuffFree);
  outUsedHandle_ = port_.AddStatusTrigger(stOutBuffUsed);
  modemHandle_ = port_.AddStatusTrigger(stModem);
  // One failed allocation releases every handle already taken, so the session never runs with only
  // part of its triggers.
  if (handlerId_ < 0 || timerHandle_ <= 0 || statusTimerHandle_ <= 0 || outFreeHandle_ <= 0 ||
      outUsedHandle_ <= 0 || modemHandle_ <= 0) {
    ReleaseTriggers();
    return ecNoMoreTriggers;
  }
  // HandleMessage polls statusTimer_. This trigger makes sure messages keep arriving for that poll
  // even when nothing else happens.
  port_.NewTimer(statusTimer_, SecsToTicks(StatusInterval));
  port_.SetTimerTrigger(statusTimerHandle_, SecsToTicks(StatusInterval), true);
  return ecOK;
}

void TFaxSession::ReleaseTriggers() {
  for (int* h : {&timerHandle_, &statusTimerHandle_, &outFreeHandle_, &outUsedHandle_, &modemHandle_}) {
    if (*h > 0) port_.RemoveTrigger(*h);
    *h = 0;
  }
  if (handlerId_ >= 0) port_.DeregisterTriggerHandler(handlerId_);
  handlerId_ = -1;
}

void TFaxSession::HandleMessage(uint16_t msg, uint16_t, uint32_t) {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (msg == kFaxCancelMsg) {
    // A cancel from an event handler arrives while the engine waits for that
    // handler: it is left for the engine to take up when the handler returns.
    if (!lock.try_lock()) {
      cancelPending_ = true;
      return;
    }
  } else {
    lock.lock();
  }
  // active_ is checked again before each later step, since Cancel leads through Fail into the
  // abort state.
  if (!active_) return;
  if (msg == kFaxCancelMsg || cancelPending_.exchange(false)) Cancel();
  if (active_ && port_.TimerExpired(statusTimer_)) StatusTick();
  if (active_) RunMachine();
}

void TFaxSession::Cancel() {
  if (!CanCancel()) return;
  cancelled_ = true;
  port_.FlushOutBuffer();
  SetProgress(pcUserAbort);
  Fail(ecCancelRequested);
}

bool TFaxSession::FrameRetryLeft() {
  if (++frameRetries_ <= kMaxFrameRetries) return true;
  Fail(ecTimeout);
  return false;
}

bool TFaxSession::Fail(int code) {
  LastError = code;
  notifier_.Error(code);
  EnterAbort();
  return true;
}

bool TFaxSession::CommonReplyChecks(const TModemReply& reply) {
  // A hangup report is always stored in HangupResult. It fails the session only in states that
  // don't handle hangups.
  if (TakeHangupReport(reply) && !StateHandlesHangup()) {
    Fail(ecFaxBadModemResult);
    return false;
  }
  if (reply.Kind == TReplyKind::Error && !StateHandlesError()) {
    Fail(ecFaxBadModemResult);
    return false;
  }
  return true;
}

bool TFaxSession::TakeHangupReport(const TModemReply& reply) {
  if (reply.Kind != TReplyKind::Hangup) return false;
  HangupResult = reply.Values.empty() ? 0 : reply.Values[0];
  return true;
}

bool TFaxSession::TakePendingCancel() {
  if (!cancelPending_.exchange(false)) return false;
  Cancel();
  return true;
}

void TFaxSession::SetProgress(int code) {
  if (code == ProgressCode) return;
  ProgressCode = code;
  if (active_) notifier_.Status(false, false);
}

void TFaxSession::SetSessionParams(int bps, bool fine, uint8_t width, bool ecm, uint8_t coding) {
  const uint8_t resolution = fine ? 1 : 0, correction = ecm ? 1 : 0;
  if (bps == SessionSpeed && resolution == SessionResolution && width == SessionPageWidth &&
      correction == SessionErrorCorrection && coding == SessionTwoDim)
    return;
  SessionTwoDim = coding;
  SessionSpeed = bps;
  SessionResolution = resolution;
  SessionPageWidth = width;
  SessionErrorCorrection = correction;
  if (active_) notifier_.Status(false, false);
}

void TFaxSession::StatusTick() {
  notifier_.Status(false, false);
  port_.NewTimer(statusTimer_, SecsToTicks(StatusInterval));
  if (statusTimerHandle_ > 0) port_.SetTimerTrigger(statusTimerHandle_, SecsToTicks(StatusInterval), true);
}

void TFaxSession::SendCommand(const std::string& command, int32_t ticks, uint32_t pauseMs) {
  port_.DelayMs(pauseMs);
  lineBuffer_.clear();
  Line.clear();
  port_.PutString(command + "\r");
  StartTimer(ticks);
}

void TFaxSession::SendRaw(std::string_view bytes) { port_.PutString(bytes); }

void TFaxSession::StartTimer(int32_t ticks) {
  port_.NewTimer(replyTimer_, ticks);
  if (timerHandle_ > 0) port_.SetTimerTrigger(timerHandle_, ticks, true);
}

bool TFaxSession::TimerExpiredNow() { return port_.TimerExpired(replyTimer_); }

bool TFaxSession::ReadReplyLine() {
  char ch;
  // Drains buffered input and returns true as soon as one non-empty line is complete, leaving the
  // rest for the next call. Partial text stays in lineBuffer_ between calls.
  while (port_.GetChar(ch) == 0) {
    const auto c = static_cast<uint8_t>(ch);
    if (frameMode_) {
      // After a DLE, a second DLE is a literal data byte and ETX ends the frame. Any other byte
      // after a DLE is dropped.
      if (frameDle_) {
        frameDle_ = false;
        if (c == kDLE) {
          if (frame_.size() < kMaxFrameBytes) frame_.push_back(c);
        } else if (c == kETX) {
          frameMode_ = false;
          Frame = frame_;
          FrameFinal = Frame.size() > 1 && Frame[1] == kFrameControlFinal;
          FrameReady = true;
          LastFrame = DecodeReceivedFrame(Frame);
          OnFrame(LastFrame);
        }
        continue;
      }
      if (c == kDLE) {
        frameDle_ = true;
      } else if (!frame_.empty() || c == kFrameAddress) {
        if (frame_.size() < kMaxFrameBytes) frame_.push_back(c);
      }
      continue;
    }
    // Only CR ends a line. LF and other control bytes are discarded.
    if (c == '\r') {
      Line = Trim(lineBuffer_);
      lineBuffer_.clear();
      if (!Line.empty()) return true;
      continue;
    }
    if (c >= 0x20 && c < 0x7F && lineBuffer_.size() < kMaxReplyLine) lineBuffer_.push_back(ch);
  }
  return false;
}

void TFaxSession::SendFrame(uint8_t fcf, std::span<const uint8_t> info, bool final) {
  port_.DelayMs(kFramePauseMs);
  port_.PutString(StuffedFrame(BuildFrame(fcf, info, final)));
}

void TFaxSession::HangUp(bool inCommandMode) {
  // With carrier up outside command mode, the +++ escape and ATH0 come first. If carrier persists,
  // DTR and RTS are dropped for 500 ms and then raised again.
  if (!inCommandMode && port_.CheckDCD()) {
    port_.DelayMs(kEscapePauseMs);
    port_.PutString("+++");
    port_.DelayMs(kEscapePauseMs);
    port_.PutString("ATH0\r");
    port_.DelayMs(kEscapePauseMs);
    port_.FlushInBuffer();
    if (port_.CheckDCD()) {
      port_.SetDTR(false);
      port_.SetRTS(false);
      port_.DelayMs(500);
      port_.SetDTR(true);
      port_.SetRTS(true);
    }
  } else {
    port_.PutString("ATH0\r");
    port_.DelayMs(kEscapePauseMs);
    port_.FlushInBuffer();
  }
}

void TFaxSession::SwitchAfterInit() {
  // Does nothing unless an init baud rate is set. The port goes to 19200 first, then, when
  // PortSwitched shows it was at the init rate, to NormalBaud after nine ticks.
  if (InitBaud == 0) return;
  port_.SetBaud(19200);
  if (PortSwitched) {
    port_.DelayMs(9 * kMsPerTick);
    port_.SetBaud(NormalBaud);
    PortSwitched = false;
  }
}

void TFaxSession::SwitchAtEnd() {
  // Mirrors SwitchAfterInit: PortSwitched keeps the move back to InitBaud from happening twice.
  if (InitBaud == 0) return;
  port_.SetBaud(19200);
  if (!PortSwitched) {
    port_.DelayMs(9 * kMsPerTick);
    port_.SetBaud(InitBaud);
    PortSwitched = true;
  }
}

void TFaxSession::WaitForOutputFree(int bytes) {
  // The status trigger armed here calls back into HandleMessage, which steps the machine again.
  // Without a handle nothing is armed.
  if (outFreeHandle_ > 0) port_.SetStatusTrigger(outFreeHandle_, static_cast<uint32_t>(bytes), true);
}

void TFaxSession::WaitForOutputEmpty() {
  if (outUsedHandle_ > 0) port_.SetStatusTrigger(outUsedHandle_, 0, true);
}

}  // namespace orv
