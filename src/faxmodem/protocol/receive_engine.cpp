#include "faxmodem/protocol/receive_engine.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "base/byte_order.h"
#include "base/error_codes.h"

namespace orv {

namespace {

constexpr const char* kStateNames[kReceiveStateCount] = {
    "rfNone", "rfInit", "rf1Init1", "rf2Init1", "rf2Init1A", "rf2Init1B", "rf2Init2", "rf2Init3",
    "rfWaiting", "rfAnswer", "rf1SendCSI", "rf1SendDIS", "rf1CollFrms", "rf1CollRtry1", "rf1CollRtry2",
    "rf1StrtTrn", "rf1CollTrn", "rf1Timeout", "rf1Retrain", "rf1FinTrn", "rf1SendCFR", "rf1WtPgCnnct",
    "rf2ValCnnct", "rf2GtSndID", "rf2GtCnnct", "rfStartPage", "rfGtPgDta", "rf1FinPage", "rf1WaitEOP",
    "rf1WritePage", "rf1SendMCF", "rf1WaitDCN", "rf1WtHngp", "rf2GtPgRslt", "rf2GetFHNG", "rfComplete",
    "rfAbort", "rfDone"};

constexpr uint32_t kDisPauseMs = 400;
// Silence before CSI and DIS after the MCF to EOM, in the 10 ms units of
// "AT+FRS" (see the header).
constexpr int kSilenceBeforeDis = 50;
constexpr int kFlowHighMark = 6144, kFlowLowMark = 2048;
constexpr char kDC2 = 0x12;

uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

const char* ReceiveStateName(TReceiveState state) {
  return state < kReceiveStateCount ? kStateNames[state] : "?";
}

bool TrainingIsGood(int64_t allBytes, int64_t nonZeroBytes) {
  return allBytes > 0 && nonZeroBytes * 100 / allBytes < kTrainingGoodPercent;
}

TFaxReceiveEngine::TFaxReceiveEngine(TPortOps& port, TFaxNotifier& notifier)
    : TFaxSession(port, notifier), ecmReader_([this](std::span<const uint8_t> frame) { ecmBlock_.TakeFrame(frame); }) {}

TFaxReceiveEngine::~TFaxReceiveEngine() {
  std::lock_guard lock(mutex_);
  if (active_) {
    active_ = false;
    ReleaseTriggers();
  }
  file_.Close();
}

int TFaxReceiveEngine::Start() {
  std::lock_guard lock(mutex_);
  port_.SetBaud(19200);
  port_.SetDTR(true);
  port_.SetRTS(true);
  ProgressCode = 0;
  LastError = 0;
  HangupResult = 0;
  RemoteStationId.clear();
  SessionSpeed = 0;
  cancelled_ = statusStarted_ = false;
  int rc = StartModem();
  if (rc == ecOK && FaxClass == kClass1) {
    std::string speeds;
    if (SyncCommand("AT+FCLASS=1") != ecOK) rc = ecFaxInitError;
    SwitchAfterInit();
    if (rc == ecOK && SyncCommand("AT+FRM=?", &speeds) != ecOK) rc = ecFaxInitError;
    modemCaps_ = ModemSpeedsFromFtmReply(speeds);
    topIndex_ = orv::TopSpeedIndex(modemCaps_, DesiredBps);
  } else if (rc == ecOK) {
    const TClass2Texts& t = Class2Texts(FaxClass);
    if (SyncCommand(Class2Command(t.ClassCommand)) != ecOK) rc = ecFaxInitError;
    SwitchAfterInit();
    // A modem that does not answer the capability query gets every speed.
    std::string caps;
    if (rc == ecOK && SyncCommand(Class2Command(t.ReceiveCaps) + "=?", &caps) != ecOK) caps.clear();
    modemCaps_ = ModemSpeedsFromClass2Caps(caps);
    modemCoding_ = ModemCodingFromClass2Caps(caps);
    topIndex_ = orv::TopSpeedIndex(modemCaps_, DesiredBps);
    for (const std::string& command : {std::string("AT+FCR=1"),
                                       Class2Command(t.StationId) + "=\"" + StationId + "\"",
                                       std::string("AT+FAA=") + (FaxAndData ? "1" : "0")}) {
      if (rc == ecOK && SyncCommand(command) != ecOK) rc = ecFaxInitError;
    }
  }
  if (rc == ecOK) rc = AllocateTriggers();
  if (rc != ecOK) {
    LastError = rc;
    notifier_.Error(rc);
    notifier_.Finish(rc);
    return rc;
  }
  active_ = true;
  StopStatusTimer();
  SetState(rfInit);
  RunMachine();
  return ecOK;
}

void TFaxReceiveEngine::SetState(TReceiveState state) {
  if (TraceState && state != state_)
    TraceState(std::string(ReceiveStateName(state_)) + " -> " + ReceiveStateName(state));
  state_ = state;
}

// ---- status notifications ----

void TFaxReceiveEngine::StopStatusTimer() {
  port_.NewTimer(statusTimer_, static_cast<int32_t>(kMaxTimerTicks));
  if (statusTimerHandle_ > 0) port_.SetTimerTrigger(statusTimerHandle_, 0, false);
}

void TFaxReceiveEngine::FirstStatus() {
  if (statusStarted_) return;
  statusStarted_ = true;
  notifier_.Status(true, false);
  const int32_t ticks = SecsToTicks(StatusInterval ? StatusInterval : 1);
  port_.NewTimer(statusTimer_, ticks);
  if (statusTimerHandle_ > 0) port_.SetTimerTrigger(statusTimerHandle_, ticks, true);
}

void TFaxReceiveEngine::LastStatus() {
  if (!statusStarted_) return;
  statusStarted_ = false;
  StopStatusTimer();
  notifier_.Status(false, true);
}

// ---- the machine ----

bool TFaxReceiveEngine::CanCancel() const {
  return state_ != rfNone && state_ != rfDone && state_ != rfAbort;
}

void TFaxReceiveEngine::EnterAbort() { SetState(rfAbort); }

// Error lines are the state's own business where a modem may refuse a
// command (set-up, "AT+FRS") or a frame may come corrupt; hang-up reports
// only where the end of the call is awaited.
bool TFaxReceiveEngine::StateHandlesError() const {
  switch (state_) {
    case rf1Init1: case rf2Init1: case rf2Init1A: case rf2Init1B: case rf2Init3: case rfWaiting:
    case rf1CollFrms: case rf1WaitEOP: case rf1WaitDCN: case rf1WtPgCnnct: case rf2GtPgRslt:
      return true;
    case rf1SendCSI:
      return silenceWait_;
    default:
      return false;
  }
}

bool TFaxReceiveEngine::StateHandlesHangup() const { return state_ == rf2GtPgRslt || state_ == rf2GetFHNG; }

// A failed call ends the session when it was cancelled, when errors end
// it, when the device is gone, and for a receiver of one call (OneFax).
bool TFaxReceiveEngine::EndsSession() const {
  return cancelled_ || OneFax || (Flags & sfExitOnError) || LastError == ecDeviceGone;
}

bool TFaxReceiveEngine::WaitsForLine(TReceiveState s) const {
  switch (s) {
    case rf1Init1: case rf2Init1: case rf2Init1A: case rf2Init1B: case rf2Init3: case rfWaiting:
    case rf1SendCSI: case rf1SendDIS: case rf1CollFrms: case rf1StrtTrn: case rf1Retrain: case rf1FinTrn:
    case rf1SendCFR: case rf1WtPgCnnct: case rf2ValCnnct: case rf2GtSndID: case rf2GtCnnct:
    case rf1FinPage: case rf1WaitEOP: case rf1SendMCF: case rf1WaitDCN: case rf1WtHngp:
    case rf2GtPgRslt: case rf2GetFHNG:
      return true;
    default:
      return false;
  }
}

bool TFaxReceiveEngine::RunsAtOnce(TReceiveState s) const {
  return s == rfInit || s == rfAnswer || s == rfStartPage || s == rf1WritePage || s == rfComplete ||
         s == rfAbort;
}

void TFaxReceiveEngine::RunMachine() {
  // A cancel made from an event handler while the engine waited for it is
  // taken up as soon as the steps stop.
  do {
    RunSteps();
  } while (active_ && TakePendingCancel());
}

void TFaxReceiveEngine::RunSteps() {
  while (active_) {
    const TReceiveState before = state_;
    const bool handled = Step();
    if (!active_ || state_ == rfDone) return;
    if (state_ != before) {
      if (RunsAtOnce(state_)) continue;
      if (state_ == rf1CollRtry1 || state_ == rf1CollRtry2 || state_ == rf1CollTrn) {
        // Left for the next call: a timer trigger brings it.
        if (timerHandle_ > 0 && state_ != rf1CollTrn) port_.SetTimerTrigger(timerHandle_, 0, true);
        return;
      }
    } else if (state_ == rfGtPgDta) {
      return;  // at most one block of page data per call
    }
    if (!handled || !port_.CharReady()) return;
  }
}

bool TFaxReceiveEngine::Step() {
  // A state runs only in its fax class (checked in debug builds).
  assert(StateNameFitsClass(ReceiveStateName(state_), FaxClass));
  if (state_ != rfAbort && state_ != rfDone && state_ != rfNone && port_.DeviceGone())
    return Fail(ecDeviceGone);
  if (WaitsForLine(state_)) {
    if (!ReadReplyLine()) {
      if (state_ == rfWaiting || !TimerExpiredNow()) return false;
      return OnReplyTimeout();
    }
    const TModemReply r = ClassifyModemReply(Line, FaxClass);
    const bool handled = StepLine(r);
    // A result line that failed the call left the modem in command mode.
    if (state_ == rfAbort)
      modemIdle_ = r.Kind == TReplyKind::Ok || r.Kind == TReplyKind::Error || r.Kind == TReplyKind::NoCarrier ||
                   r.Kind == TReplyKind::Hangup;
    return handled;
  }
  switch (state_) {
    case rfInit: return DoInit();
    case rfAnswer: return DoAnswer();
    case rf1CollRtry1: return Do1CollRtry1();
    case rf1CollRtry2: return Do1CollRtry2();
    case rf1CollTrn: return Do1CollTrn();
    case rfStartPage: return DoStartPage();
    case rfGtPgDta: return DoGtPgDta();
    case rf1WritePage: return Do1WritePage();
    case rfComplete: return DoComplete();
    case rfAbort: return DoAbort();
    default: return false;  // rfNone, rfDone and the states never entered
  }
}

// A reply line for the waiting state, after the checks every line passes.
bool TFaxReceiveEngine::StepLine(const TModemReply& r) {
  if (!CommonReplyChecks(r)) return true;
  switch (state_) {
    case rf1Init1: return DoInitReply(r, rfWaiting, {});
    case rf2Init1: {
      const std::string caps = Class2Command(Class2Texts(FaxClass).ReceiveCaps) + "=1," +
                               SpeedRow(topIndex_).Class2Code + ",0,2," +
                               std::to_string(Class2DataFormat(DesiredTwoDim, DesiredEcm, modemCoding_)) + "," +
                               (DesiredEcm ? "1" : "0") + ",0,0";
      return DoInitReply(r, FaxClass == kClass2_0 ? rf2Init1A : rf2Init3, caps);
    }
    case rf2Init1A: return DoInitReply(r, rf2Init1B, "AT+FLO=2");
    case rf2Init1B: return DoInitReply(r, rf2Init3, "AT+FNR=1,1,1,0");
    case rf2Init3: return DoInitReply(r, rfWaiting, {});
    case rfWaiting: return DoWaiting(r);
    case rf1SendCSI: return Do1SendCSI(r);
    case rf1SendDIS: return Do1SendDIS(r);
    case rf1CollFrms: return Do1CollFrms(r);
    case rf1StrtTrn: return Do1StrtTrn(r);
    case rf1Retrain: return Do1Retrain(r);
    case rf1FinTrn: return Do1FinTrn(r);
    case rf1SendCFR: return Do1SendCFR(r);
    case rf1WtPgCnnct: return Do1WtPgCnnct(r);
    case rf2ValCnnct: return Do2ValCnnct(r);
    case rf2GtSndID: return Do2GtSndID(r);
    case rf2GtCnnct: return Do2GtCnnct(r);
    case rf1FinPage: return Do1FinPage(r);
    case rf1WaitEOP: return Do1WaitEOP(r);
    case rf1SendMCF: return Do1SendMCF(r);
    case rf1WaitDCN: return Do1WaitDCN(r);
    case rf1WtHngp: return Do1WtHngp(r);
    case rf2GtPgRslt: return Do2GtPgRslt(r);
    case rf2GetFHNG: return Do2GetFHNG(r);
    default: return true;
  }
}

bool TFaxReceiveEngine::OnReplyTimeout() {
  switch (state_) {
    case rf1SendCSI:
      if (frameRetries_ > 0) {
        SetState(rf1CollRtry1);
        return true;
      }
      return Fail(ecTimeout);
    case rf1CollFrms:
      SetState(rf1CollRtry1);
      return true;
    case rf1WaitDCN:
      SetState(rfComplete);
      return true;
    case rf1Init1: case rf2Init1: case rf2Init1A: case rf2Init1B: case rf2Init3:
      return Fail(ecFaxInitError);
    case rf1WtHngp:
    case rf2GetFHNG:
      HangUp();
      SetState(rfComplete);
      return true;
    default:
      return Fail(ecTimeout);
  }
}

// ---- set-up and waiting ----

bool TFaxReceiveEngine::DoInit() {
  rings_ = 0;
  fileStatus_ = fsNewFile;
  ResetFrameRetries();
  pageBytes_ = 0;
  if (ConstantStatus) FirstStatus();
  port_.SetDTR(true);
  port_.SetRTS(true);
  if (FaxClass == kClass1) {
    SendCommand("AT+FCLASS=1");
    SetState(rf1Init1);
  } else {
    SendCommand(Class2Command(Class2Texts(FaxClass).ClassCommand));
    SetState(rf2Init1);
  }
  return true;
}

bool TFaxReceiveEngine::DoInitReply(const TModemReply& r, TReceiveState next, const std::string& command) {
  if (r.Kind == TReplyKind::Error) return Fail(ecFaxInitError);
  if (r.Kind != TReplyKind::Ok) return true;
  if (state_ == rf1Init1 || state_ == rf2Init1) SwitchAfterInit();
  if (!command.empty()) SendCommand(command);
  if (next == rfWaiting) {
    if (timerHandle_ > 0) port_.SetTimerTrigger(timerHandle_, 0, false);
    SetProgress(pcWaitingForCall);
  }
  SetState(next);
  return true;
}

bool TFaxReceiveEngine::DoWaiting(const TModemReply& r) {
  switch (r.Kind) {
    case TReplyKind::Ring:
      if (++rings_ >= AnswerOnRing) SetState(rfAnswer);
      return true;
    case TReplyKind::NoConnect:
    case TReplyKind::NoCarrier:
      SetProgress(pcNoConnect);
      return true;
    case TReplyKind::Connect: return Fail(ecFaxDataCall);
    case TReplyKind::Voice: return Fail(ecFaxVoiceCall);
    default: return true;
  }
}

bool TFaxReceiveEngine::DoAnswer() {
  FirstStatus();
  LastError = 0;
  HangupResult = 0;
  RemoteStationId.clear();
  ResetFrameRetries();
  queried_ = accepted_ = false;
  dcnReceived_ = false;
  silenceWait_ = false;
  ecm_ = mmr_ = twoDim_ = false;
  ecmConfirmed_ = false;
  pprsSent_ = 0;
  SendCommand("ATA", kAnswerTicks);
  SetProgress(pcAnswering);
  SetState(FaxClass == kClass1 ? rf1SendCSI : rf2ValCnnct);
  return true;
}

// ---- Class 1 negotiation ----

// Every frame is decided on here: the sender's id and its DCS (which set
// the session's parameters at once, whatever the state), DCN, and the
// post-page signals, which the waiting states take from LastFrame.
void TFaxReceiveEngine::OnFrame(const TReceivedFrame& f) {
  switch (f.Kind) {
    case TFrameKind::StationId:
      RemoteStationId = f.RemoteId;
      SetProgress(pcGotRemoteId);
      break;
    case TFrameKind::Dcn:
      dcnReceived_ = true;
      break;
    default:
      break;
  }
}

// The DCS just read (LastFrame) sets the session's parameters.
void TFaxReceiveEngine::TakeDcs() {
  v17_ = LastFrame.DcsV17;
  ApplyDcs(LastFrame.Dcs);
}

void TFaxReceiveEngine::ApplyDcs(const TDcsValues& dcs) {
  speedIndex_ = dcs.SpeedIndex;
  fine_ = dcs.Fine;
  wide_ = dcs.Wide;
  scanTimeCode_ = dcs.ScanTimeCode;
  // Only what was offered: a DCS asking for 2-D from a DIS without it is
  // still taken as 1-D, one asking for error correction from a DIS without
  // it as a page without.
  ecm_ = dcs.Ecm && DesiredEcm;
  mmr_ = ecm_ && dcs.Mmr;
  twoDim_ = !mmr_ && dcs.TwoDim && DesiredTwoDim;
  ecmFrameSize_ = dcs.Frame64 ? kEcmSmallFrameBytes : kEcmFrameBytes;
  ecmBlock_.Reset(ecmFrameSize_);
  blockFrames_ = 0;
  const uint8_t coding = LineCoding(twoDim_, mmr_);
  SetSessionParams(SpeedRow(speedIndex_).Bps, fine_, wide_ ? 1 : 0, ecm_, coding);
  SetProgress(pcGotParams);
}

std::string TFaxReceiveEngine::TrainingModulation() const {
  if (v17_ && speedIndex_ == 4) return "97";
  if (v17_ && speedIndex_ == 3) return "73";
  return SpeedRow(speedIndex_).TrainModulation;
}

std::string TFaxReceiveEngine::PageModulation() const {
  if (v17_ && speedIndex_ == 4) return "98";
  if (v17_ && speedIndex_ == 3) return "74";
  return SpeedRow(speedIndex_).PageModulation;
}

void TFaxReceiveEngine::ApplySessionParams(const TSessionParams& p) {
  speedIndex_ = p.SpeedIndex;
  fine_ = p.Fine;
  wide_ = p.Width != 0;
  scanTimeCode_ = p.ScanTimeCode;
  // The modem corrects errors itself; the page data comes in the coding it
  // reports and is stored as MH.
  twoDim_ = p.Coding == 1;
  mmr_ = p.Coding == 3;
  SetSessionParams(SpeedRow(speedIndex_).Bps, fine_, static_cast<uint8_t>(p.Width), p.Ecm,
                   LineCoding(twoDim_, mmr_));
  SetProgress(pcGotParams);
}

void TFaxReceiveEngine::FlowOn() {
  if (!(Flags & sfSoftwareFlow) || flowOn_) return;
  port_.SWFlowEnable(kFlowHighMark, kFlowLowMark);
  flowOn_ = true;
}

void TFaxReceiveEngine::FlowOff() {
  if (!flowOn_) return;
  port_.SWFlowDisable();
  flowOn_ = false;
}

bool TFaxReceiveEngine::RequestFrameAgain() {
  if (!FrameRetryLeft()) return false;
  FrameReady = FrameFinal = false;
  SendCommand("AT+FRH=3", kFrameTicks);
  return true;
}

bool TFaxReceiveEngine::Do1SendCSI(const TModemReply& r) {
  if ((r.Kind == TReplyKind::Ok || r.Kind == TReplyKind::Error) && std::exchange(silenceWait_, false)) {
    // The silence has come (or the modem cannot wait for it: a pause of the
    // same length instead).
    SendCommand("AT+FTH=3", kReplyTicks, r.Kind == TReplyKind::Ok ? kCommandPauseMs : kSilenceBeforeDis * 10);
    return true;
  }
  if (r.Kind == TReplyKind::NoCarrier) return Fail(ecFaxNoCarrier);
  if (r.Kind != TReplyKind::Connect) return true;
  const auto info = StationIdInfo(StationId);
  SendFrame(fcCSI, info, false);
  StartTimer(kReplyTicks);
  SetState(rf1SendDIS);
  return true;
}

bool TFaxReceiveEngine::Do1SendDIS(const TModemReply& r) {
  if (r.Kind == TReplyKind::Connect) {
    const auto info = DisInfo(topIndex_, DesiredTwoDim, DesiredEcm);
    SendFrame(fcDIS, info, true);
    StartTimer(kReplyTicks);
  } else if (r.Kind == TReplyKind::Ok) {
    port_.DelayMs(kDisPauseMs);
    ListenForFrames(kFrameTicks, kCommandPauseMs);
  }
  return true;
}

// Listens for the sender's frames (TSI, DCS) in rf1CollFrms, forgetting
// the DCS and DCN of an earlier exchange.
void TFaxReceiveEngine::ListenForFrames(int32_t ticks, uint32_t pauseMs) {
  FrameReady = FrameFinal = false;
  dcnReceived_ = false;
  SendCommand("AT+FRH=3", ticks, pauseMs);
  SetState(rf1CollFrms);
}

// The replies while frames come in after "AT+FRH=3": CONNECT starts a frame,
// ERROR after a frame (a bad one) or NO CARRIER asks for it again; ERROR
// without CONNECT is a modem that cannot listen, the call being gone. True
// for OK, which ends a frame.
bool TFaxReceiveEngine::FrameReplyIsOk(const TModemReply& r) {
  switch (r.Kind) {
    case TReplyKind::Connect:
      frameConnected_ = true;
      BeginFrame();
      StartTimer(kReplyTicks);
      return false;
    case TReplyKind::Error:
      if (!std::exchange(frameConnected_, false)) {
        Fail(ecFaxSessionError);
        return false;
      }
      RequestFrameAgain();
      return false;
    case TReplyKind::NoCarrier:
      frameConnected_ = false;
      RequestFrameAgain();
      return false;
    case TReplyKind::Ok:
      frameConnected_ = false;
      return true;
    default: return false;
  }
}

// After OK: a frame that is not the final one is followed by the next
// "AT+FRH=3". True when it was asked for.
bool TFaxReceiveEngine::AskForNextFrame(int32_t ticks) {
  if (FrameReady && FrameFinal) return false;
  FrameReady = false;
  SendCommand("AT+FRH=3", ticks);
  return true;
}

bool TFaxReceiveEngine::Do1CollFrms(const TModemReply& r) {
  if (!FrameReplyIsOk(r)) return true;
  if (dcnReceived_) return Fail(ecFaxSessionError);
  if (AskForNextFrame(kFrameTicks)) return true;
  if (LastFrame.Kind != TFrameKind::Dcs) {
    if (LastFrame.Kind == TFrameKind::Mps || LastFrame.Kind == TFrameKind::Eom ||
        LastFrame.Kind == TFrameKind::Eop) {
      // The sender ended a page whose carrier this modem missed: RTN asks it
      // to retrain and send the page again.
      StartNegativeAnswer(fcRTN, kTurnaroundPauseMs);
      return true;
    }
    RequestFrameAgain();
    return true;
  }
  TakeDcs();
  FlowOn();
  // At once: the sender's training follows its DCS after 75 ms, and a modem
  // that is asked to listen later misses the carrier's start (+FCERROR).
  SendCommand("AT+FRM=" + TrainingModulation(), kReplyTicks, 0);
  SetState(rf1StrtTrn);
  return true;
}

bool TFaxReceiveEngine::Do1CollRtry1() {
  if (!FrameRetryLeft()) return true;
  SendCommand("AT");
  SetState(rf1CollRtry2);
  return true;
}

bool TFaxReceiveEngine::Do1CollRtry2() {
  SendCommand("AT+FTH=3");
  SetState(rf1SendCSI);
  return true;
}

bool TFaxReceiveEngine::Do1StrtTrn(const TModemReply& r) {
  if (r.Kind != TReplyKind::Connect) return true;
  trainBytes_ = trainNonZero_ = 0;
  dle_ = false;
  skipLf_ = true;
  SetState(rf1CollTrn);
  return true;
}

bool TFaxReceiveEngine::Do1CollTrn() {
  char ch;
  bool done = false;
  while (!done && port_.GetChar(ch) == 0) {
    const auto c = static_cast<uint8_t>(ch);
    if (std::exchange(skipLf_, false) && ch == '\n') continue;
    if (dle_) {
      dle_ = false;
      if (c == static_cast<uint8_t>(kETX)) {
        done = true;
      } else if (c == static_cast<uint8_t>(kDLE)) {
        ++trainBytes_;
        ++trainNonZero_;
      }
      continue;
    }
    if (c == static_cast<uint8_t>(kDLE)) {
      dle_ = true;
      continue;
    }
    ++trainBytes_;
    if (c != 0) ++trainNonZero_;
  }
  if (!done) {
    if (TimerExpiredNow()) return Fail(ecTimeout);
    return false;
  }
  FlowOff();
  if (TrainingIsGood(trainBytes_, trainNonZero_)) {
    StartTimer(kReplyTicks);
    SetState(rf1FinTrn);
    return true;
  }
  if (speedIndex_ <= 1) return Fail(ecFaxTrainError);
  StartNegativeAnswer(fcFTT, kCommandPauseMs);
  return true;
}

// FTT (training failed) or RTN (page missed): the answer goes out in
// rf1Retrain, and the sender's new DCS and training are awaited.
void TFaxReceiveEngine::StartNegativeAnswer(uint8_t fcf, uint32_t pauseMs) {
  negativeAnswer_ = fcf;
  SendCommand("AT+FTH=3", kReplyTicks, pauseMs);
  SetState(rf1Retrain);
}

bool TFaxReceiveEngine::Do1Retrain(const TModemReply& r) {
  if (r.Kind == TReplyKind::Connect) {
    SendFrame(negativeAnswer_, {}, true);
    StartTimer(kReplyTicks);
  } else if (r.Kind == TReplyKind::Ok) {
    ListenForFrames(kReplyTicks, kTurnaroundPauseMs);
  }
  return true;
}

bool TFaxReceiveEngine::Do1FinTrn(const TModemReply& r) {
  if (r.Kind != TReplyKind::NoCarrier && r.Kind != TReplyKind::Ok) return true;
  port_.DelayMs(kFramePauseMs);
  SendCommand("AT+FTH=3");
  SetState(rf1SendCFR);
  return true;
}

bool TFaxReceiveEngine::Do1SendCFR(const TModemReply& r) {
  if (r.Kind == TReplyKind::Connect) {
    FlowOn();
    SendFrame(fcCFR, {}, true);
    StartTimer(kReplyTicks);
    return true;
  }
  if (r.Kind != TReplyKind::Ok) return true;
  if (!AcceptCall()) return true;
  SendCommand("AT+FRM=" + PageModulation(), kReplyTicks, 0);
  SetState(rf1WtPgCnnct);
  return true;
}

bool TFaxReceiveEngine::Do1WtPgCnnct(const TModemReply& r) {
  if (ecm_ && (r.Kind == TReplyKind::Error || r.Kind == TReplyKind::NoCarrier)) {
    // No block carrier: the sender goes on with a frame instead (CTC or EOR
    // after PPRs, PPS again when our answer was lost, DCS again when CFR
    // was).
    return ListenForEcmFrame();
  }
  if (r.Kind == TReplyKind::Error || r.Kind == TReplyKind::NoCarrier) {
    // No page carrier: the sender is repeating its DCS (it missed our answer).
    ListenForFrames(kFrameTicks, kCommandPauseMs);
    return true;
  }
  if (r.Kind != TReplyKind::Connect) return true;
  if (!ecm_ || !file_.InPage()) SetProgress(pcGotParams);
  SetState(rfStartPage);
  return true;
}

// ---- accept and files ----

bool TFaxReceiveEngine::AcceptCall() {
  if (!queried_) {
    queried_ = true;
    accepted_ = notifier_.Accept();
    if (!accepted_) {
      LastError = ecFileRejected;
      notifier_.Error(ecFileRejected);
      if (FaxClass != kClass1) SendRaw("AT+FKS\r");
      notifier_.Log(LogReceiveSkip);  // rfAbort hangs up
      SetState(rfAbort);
      return false;
    }
  }
  if (fileStatus_ == fsNewFile) {
    const int rc = OpenNewFile();
    if (rc != ecOK) {
      Fail(rc);
      return false;
    }
  }
  return true;
}

int TFaxReceiveEngine::OpenNewFile() {
  if (file_.IsOpen()) {
    const int rc = CloseFile();
    if (rc != ecOK) return rc;
    notifier_.Log(LogReceiveOk);
  }
  const std::string name = notifier_.FileName();
  if (name.empty()) return ecNoFilename;
  const int rc = file_.Create(name, RemoteStationId, Now());
  if (rc != ecOK) return rc;
  fileName_ = name;
  pagesOfLastFile_ = 0;
  fileStatus_ = fsNextPage;
  notifier_.Log(LogReceiveStart);
  return ecOK;
}

int TFaxReceiveEngine::CloseFile() {
  const int pages = file_.PageCount();
  const int rc = file_.Close();
  pagesOfLastFile_ = pages;
  return rc;
}

// ---- pages ----

bool TFaxReceiveEngine::DoStartPage() {
  // Error correction mode: a page's blocks (and their retransmissions) come
  // in carriers of their own; only the first one begins the page.
  if (!ecm_ || !file_.InPage()) {
    if (fileStatus_ == fsNewFile || !file_.IsOpen()) {
      const int rc = OpenNewFile();
      if (rc != ecOK) return Fail(rc);
    }
    const int rc = file_.BeginPage(fine_, wide_);
    if (rc != ecOK) return Fail(rc);
    mr_.reset();
    pageError_ = 0;
    ecmCut_ = false;
    if (twoDim_ || mmr_)
      mr_ = std::make_unique<TT4TwoDimToMh>(mmr_ ? TT4Coding::Mmr : TT4Coding::Mr,
                                            wide_ ? kFaxWidthWide : kFaxWidthNormal);
    pageBytes_ = 0;
  }
  if (ecm_) {
    ecmReader_.Reset();
    ecmBlock_.ClearRcp();
  }
  dle_ = false;
  skipLf_ = true;
  StartTimer(kPageTicks);
  if (FaxClass != kClass1) SendRaw(std::string(1, kDC2));
  SetProgress(pcGettingPage);
  SetState(rfGtPgDta);
  return true;
}

bool TFaxReceiveEngine::DoGtPgDta() {
  std::vector<uint8_t> data;
  data.reserve(kPageReadMax);
  int taken = 0;
  bool end = false;
  char ch;
  while (taken < kPageReadMax && port_.GetChar(ch) == 0) {
    ++taken;
    const auto c = static_cast<uint8_t>(ch);
    if (std::exchange(skipLf_, false) && ch == '\n') continue;
    if (dle_) {
      dle_ = false;
      if (c == static_cast<uint8_t>(kDLE)) {
        data.push_back(c);
      } else if (c == static_cast<uint8_t>(kETX)) {
        end = true;
        break;
      }
      continue;
    }
    if (c == static_cast<uint8_t>(kDLE)) {
      dle_ = true;
      continue;
    }
    data.push_back(c);
  }
  if (FaxClass == kClass2 && Class2ReversedData)
    for (uint8_t& b : data) b = ReverseBits(b);
  if (!data.empty()) {
    if (ecm_) {
      // HDLC frames of the block: they are kept until its PPS decides.
      ecmReader_.Put(data);
    } else {
      const int rc = StorePageData(data);
      if (rc != ecOK) return Fail(rc);
    }
    pageBytes_ += static_cast<int64_t>(data.size());
  }
  if (taken > 0) StartTimer(kPageTicks);
  if (!end) {
    if (taken == 0 && TimerExpiredNow()) return Fail(ecTimeout);
    return taken > 0;
  }
  if (!ecm_) {
    if (const int rc = StorePageEnd(); rc != ecOK) return Fail(rc);
  }
  FlowOff();
  StartTimer(kReplyTicks);
  SetState(FaxClass == kClass1 ? rf1FinPage : rf2GtPgRslt);
  return true;
}

// Page data into the file: as it came, or (MR) decoded and stored as MH
// lines. An MR decoding error ends the page's lines there; the rest of the
// page's data is read from the line and dropped.
int TFaxReceiveEngine::StorePageData(std::span<const uint8_t> data) {
  if (!mr_) return file_.WriteData(data);
  mrOut_.clear();
  const int rc = mr_->Put(data, mrOut_);
  if (rc != 0 && pageError_ == 0) pageError_ = rc;
  return file_.WriteData(AsBytes(mrOut_));
}

// MR: the last lines and the end-of-page record.
int TFaxReceiveEngine::StorePageEnd() {
  if (!mr_) return ecOK;
  mrOut_.clear();
  const int rc = mr_->Finish(mrOut_);
  if (rc != 0 && pageError_ == 0) pageError_ = rc;
  mr_.reset();
  return file_.WriteData(AsBytes(mrOut_));
}

bool TFaxReceiveEngine::Do1FinPage(const TModemReply& r) {
  if (r.Kind != TReplyKind::NoCarrier && r.Kind != TReplyKind::Ok) return true;
  FrameReady = FrameFinal = false;
  dcnReceived_ = false;
  ResetFrameRetries();
  SendCommand("AT+FRH=3");
  SetState(rf1WaitEOP);
  return true;
}

bool TFaxReceiveEngine::Do1WaitEOP(const TModemReply& r) {
  if (!FrameReplyIsOk(r)) return true;
  if (AskForNextFrame(kReplyTicks)) return true;
  if (dcnReceived_) return Fail(ecFaxSessionError);
  if (ecm_) return Do1EcmFrame();
  postPage_ = PostPageSignal(LastFrame.Fcf);
  SetProgress(pcGettingEop);
  SetState(rf1WritePage);
  return true;
}

bool TFaxReceiveEngine::Do1WritePage() {
  const int rc = file_.EndPage();
  if (rc != ecOK) return Fail(rc);
  StartAnswer(fcMCF, {}, false);
  return true;
}

bool TFaxReceiveEngine::Do1SendMCF(const TModemReply& r) {
  if (r.Kind == TReplyKind::Connect) {
    SendFrame(answerFcf_, answerInfo_, true);
    StartTimer(kReplyTicks);
    return true;
  }
  if (r.Kind != TReplyKind::Ok) return true;
  if (std::exchange(mcfRepeat_, false)) {
    FrameReady = FrameFinal = false;
    SendCommand("AT+FRH=3", kReplyTicks, kTurnaroundPauseMs);
    SetProgress(pcGettingHangup);
    SetState(rf1WaitDCN);
    return true;
  }
  if (ecm_ && answerMore_) {
    // More of this page: the next block, or the frames asked for again. At
    // once, as after CFR.
    SendCommand("AT+FRM=" + PageModulation(), kReplyTicks, 0);
    SetState(rf1WtPgCnnct);
    return true;
  }
  if (postPage_ == TFrameKind::Eom) {
    // CSI and DIS follow in a transmission of their own, after a silence
    // (see the header); the sender renegotiates and its next pages go on
    // into this file.
    SendCommand("AT+FRS=" + std::to_string(kSilenceBeforeDis), kReplyTicks, 0);
    silenceWait_ = true;
    SetState(rf1SendCSI);
    return true;
  }
  if (postPage_ == TFrameKind::Mps) {
    // At once, as after CFR: the next page's carrier starts 75 ms after MCF.
    SendCommand("AT+FRM=" + PageModulation(), kReplyTicks, 0);
    SetState(rf1WtPgCnnct);
    return true;
  }
  FrameReady = FrameFinal = false;
  SendCommand("AT+FRH=3", kReplyTicks, kTurnaroundPauseMs);
  const int rc = CloseFile();
  if (rc != ecOK) return Fail(rc);
  notifier_.Log(LogReceiveOk);
  SetProgress(pcGettingHangup);
  SetState(rf1WaitDCN);
  return true;
}

// ---- error correction mode ----

// Listens for the sender's next frame in rf1WaitEOP when no block carrier
// came.
bool TFaxReceiveEngine::ListenForEcmFrame() {
  FrameReady = FrameFinal = false;
  dcnReceived_ = false;
  ResetFrameRetries();
  SendCommand("AT+FRH=3", kReplyTicks, 0);
  SetState(rf1WaitEOP);
  return true;
}

// The sender's frame after a block's carrier (or in place of one).
bool TFaxReceiveEngine::Do1EcmFrame() {
  const TReceivedFrame& f = LastFrame;
  switch (f.Kind) {
    case TFrameKind::Pps: {
      TEcmPpsInfo pps;
      if (!DecodeEcmPps(f.Info, pps)) break;
      return Do1EcmPps(pps);
    }
    case TFrameKind::Ctc:
      // The sender goes on correcting at the speed it names (DCS speed bits
      // in the second byte); the frames come again after CTR.
      if (f.Info.size() >= 2) {
        speedIndex_ = DecodeDcs(f.Info).SpeedIndex;
        v17_ = (f.Info[1] & 0x20) != 0;
        SetSessionParams(SpeedRow(speedIndex_).Bps, fine_, wide_ ? 1 : 0, ecm_,
                         LineCoding(twoDim_, mmr_));
      }
      StartAnswer(fcCTR, {}, true);
      return true;
    case TFrameKind::Eor: {
      // The sender gives up on the block's missing frames: what came is kept
      // up to the first of them.
      if (!EcmAppendBlock(blockFrames_)) return true;
      const uint8_t postPage = f.Info.empty() ? 0 : f.Info[0];
      if (postPage != 0 && !EcmEndPage(postPage)) return true;
      StartAnswer(fcERR, {}, postPage == 0);
      return true;
    }
    case TFrameKind::Rr: {
      // Our last answer again (the engine never sends RNR, but a sender may
      // ask all the same).
      const std::vector<uint8_t> info = answerInfo_;
      StartAnswer(answerFcf_, info, answerMore_);
      return true;
    }
    case TFrameKind::Dcs:
      // The sender missed our CFR and trains again.
      TakeDcs();
      FlowOn();
      SendCommand("AT+FRM=" + TrainingModulation(), kReplyTicks, 0);
      SetState(rf1StrtTrn);
      return true;
    default:
      break;
  }
  RequestFrameAgain();
  return true;
}

bool TFaxReceiveEngine::Do1EcmPps(const TEcmPpsInfo& pps) {
  if (ecmConfirmed_ && pps.Page == ecmPage_ && pps.Block == ecmBlockNo_) {
    // Our MCF was lost: confirmed again, its data is stored already.
    if (pps.PostPage != 0) postPage_ = PostPageSignal(pps.PostPage);
    StartAnswer(fcMCF, {}, pps.PostPage == 0);
    return true;
  }
  // The first PPS of a block counts all its frames; the one after frames
  // sent again may count only those (as spandsp's does), so the block keeps
  // the largest count it was given.
  if (blockFrames_ == 0 || pps.Page != blockPage_ || pps.Block != blockNo_) {
    blockPage_ = pps.Page;
    blockNo_ = pps.Block;
    blockFrames_ = pps.Frames;
  } else {
    blockFrames_ = std::max(blockFrames_, pps.Frames);
  }
  const TEcmFrameMap missing = ecmBlock_.Missing(blockFrames_);
  if (EcmFramesWanted(missing, blockFrames_) > 0) {
    ++pprsSent_;
    StartAnswer(fcPPR, missing, true);
    return true;
  }
  if (!EcmAppendBlock(blockFrames_)) return true;
  ecmConfirmed_ = true;
  ecmPage_ = pps.Page;
  ecmBlockNo_ = pps.Block;
  if (pps.PostPage != 0 && !EcmEndPage(pps.PostPage)) return true;
  StartAnswer(fcMCF, {}, pps.PostPage == 0);
  return true;
}

// The block's frames 0..frames-1 into the page, up to the first missing
// one; after a missing frame the rest of the page's data is dropped (its
// lines end there). The block receiver is then cleared for the next block.
// False when the file failed (the call fails).
bool TFaxReceiveEngine::EcmAppendBlock(int frames) {
  const TEcmFrameMap missing = ecmBlock_.Missing(frames);
  int whole = 0;
  while (whole < frames && !EcmFrameWanted(missing, whole)) ++whole;
  const std::string data = ecmBlock_.BlockData(whole);
  ecmBlock_.Reset(ecmFrameSize_);
  blockFrames_ = 0;
  if (!ecmCut_ && !data.empty()) {
    const int rc = StorePageData(AsBytes(data));
    if (rc != ecOK) {
      Fail(rc);
      return false;
    }
  }
  if (whole < frames) ecmCut_ = true;
  return true;
}

// The page's last block has come: the page is stored, and the post-page
// code decides what follows the answer (as MPS, EOM or EOP do without
// error correction).
bool TFaxReceiveEngine::EcmEndPage(uint8_t postPage) {
  int rc = StorePageEnd();
  if (rc == ecOK && file_.InPage()) rc = file_.EndPage();
  if (rc != ecOK) {
    Fail(rc);
    return false;
  }
  postPage_ = PostPageSignal(postPage);
  SetProgress(pcGettingEop);
  return true;
}

// The answer (MCF, PPR, CTR, ERR) goes out in rf1SendMCF; `more`: the same
// page's data follows it.
void TFaxReceiveEngine::StartAnswer(uint8_t fcf, std::span<const uint8_t> info, bool more) {
  answerFcf_ = fcf;
  answerInfo_.assign(info.begin(), info.end());
  answerMore_ = more;
  SendCommand("AT+FTH=3");
  if (!more) SetProgress(pcGettingEod);
  SetState(rf1SendMCF);
}

// The final frame just read ends the last page: EOP, or under error
// correction a PPS whose post-page code is EOP.
bool TFaxReceiveEngine::LastFrameIsEop() const {
  const TReceivedFrame& f = LastFrame;
  if (!(FrameReady && FrameFinal)) return false;
  if (f.Kind == TFrameKind::Eop && FcfIs(f.Fcf, fcEOP)) return true;
  return f.Kind == TFrameKind::Pps && f.Info.size() >= 4 && f.Info[0] != 0 && FcfIs(f.Info[0], fcEOP);
}

bool TFaxReceiveEngine::Do1WaitDCN(const TModemReply& r) {
  switch (r.Kind) {
    case TReplyKind::Connect:
      BeginFrame();
      StartTimer(kReplyTicks);
      return true;
    case TReplyKind::Ok:
      if (AskForNextFrame(kReplyTicks)) return true;
      if (LastFrameIsEop()) {
        // Our MCF was not heard and the sender asks again: the fax is stored
        // already, the answer goes once more.
        mcfRepeat_ = true;
        StartAnswer(fcMCF, {}, false);
        return true;
      }
      break;
    case TReplyKind::Error:
    case TReplyKind::NoCarrier:
      break;  // the sender has gone: hang up all the same
    default:
      return true;
  }
  SendCommand("ATH", kHangupTicks);
  SetState(rf1WtHngp);
  return true;
}

bool TFaxReceiveEngine::Do1WtHngp(const TModemReply& r) {
  if (r.Kind != TReplyKind::Ok) return true;
  SetProgress(pcGotHangupCode);
  SetState(rfComplete);
  return true;
}

// ---- Class 2 / 2.0 ----

bool TFaxReceiveEngine::Do2ValCnnct(const TModemReply& r) {
  switch (r.Kind) {
    case TReplyKind::Connection:
      SetProgress(pcCallValidated);
      StartTimer(kFdtTicks);
      SetState(rf2GtSndID);
      return true;
    case TReplyKind::Connect: return Fail(ecFaxDataCall);
    case TReplyKind::Voice: return Fail(ecFaxVoiceCall);
    case TReplyKind::NoCarrier: return Fail(ecFaxNoCarrier);
    default: return true;
  }
}

bool TFaxReceiveEngine::Do2GtSndID(const TModemReply& r) {
  StartTimer(kFdtTicks);
  switch (r.Kind) {
    case TReplyKind::RemoteId:
      RemoteStationId = r.Text;
      SetProgress(pcGotRemoteId);
      AcceptCall();
      return true;
    case TReplyKind::SessionParams:
      ApplySessionParams(SessionParamsFromValues(r.Values));
      return true;
    case TReplyKind::Ok:
      SendCommand("AT+FDR", kFdtTicks);
      SetState(rf2GtCnnct);
      return true;
    case TReplyKind::NoCarrier: return Fail(ecFaxSessionError);
    default: return true;
  }
}

bool TFaxReceiveEngine::Do2GtCnnct(const TModemReply& r) {
  StartTimer(kFdtTicks);
  switch (r.Kind) {
    case TReplyKind::SessionParams:
      ApplySessionParams(SessionParamsFromValues(r.Values));
      return true;
    case TReplyKind::Connect:
      SetState(rfStartPage);
      return true;
    case TReplyKind::NoCarrier: return Fail(ecFaxSessionError);
    default: return true;
  }
}

bool TFaxReceiveEngine::Do2GtPgRslt(const TModemReply& r) {
  switch (r.Kind) {
    case TReplyKind::PageResult: {
      int rc = ecOK;
      if (r.Digit == '1' || r.Digit == '3' || r.Digit == '5') {
        if (file_.InPage()) rc = file_.EndPage();
        SetProgress(pcGettingEop);
      } else {
        rc = file_.DiscardPage();
      }
      return rc == ecOK ? true : Fail(rc);
    }
    case TReplyKind::FileStatus:
      fileStatus_ = r.Digit == '0' ? fsNextPage : r.Digit == '1' ? fsNewFile : fsEndOfDocument;
      SetProgress(pcGettingEod);
      return true;
    case TReplyKind::Error: {
      const int rc = file_.DiscardPage();
      if (rc != ecOK) return Fail(rc);
      SendCommand("AT+FDR", kFdtTicks);
      SetState(rf2GtCnnct);
      return true;
    }
    case TReplyKind::Hangup:
      SetProgress(pcGotHangupCode);
      return Fail(ecFaxSessionError);
    case TReplyKind::Ok:
      break;
    default:
      return true;
  }
  SendCommand("AT+FDR", kFdtTicks);
  if (fileStatus_ != fsEndOfDocument) {
    SetState(rf2GtCnnct);
    return true;
  }
  const int rc = CloseFile();
  if (rc != ecOK) return Fail(rc);
  notifier_.Log(LogReceiveOk);
  SetProgress(pcGettingHangup);
  SetState(rf2GetFHNG);
  return true;
}

bool TFaxReceiveEngine::Do2GetFHNG(const TModemReply& r) {
  if (r.Kind == TReplyKind::Hangup) {
    SetProgress(pcGotHangupCode);
    return true;
  }
  if (r.Kind == TReplyKind::Ok) SetState(rfComplete);
  return true;
}

// ---- endings ----

bool TFaxReceiveEngine::DoComplete() {
  SwitchAtEnd();
  pageBytes_ = 0;
  if (OneFax) {
    LastStatus();
    active_ = false;
    ReleaseTriggers();
    SetState(rfDone);
    notifier_.Finish(LastError);
    return false;
  }
  if (!ConstantStatus) LastStatus();
  SetState(rfInit);
  return true;
}

bool TFaxReceiveEngine::DoAbort() {
  const bool gone = LastError == ecDeviceGone;
  if (file_.IsOpen()) {
    CloseFile();
    notifier_.Log(LogReceiveFail);
  }
  FlowOff();
  if (!gone) HangUp(modemIdle_ && !cancelled_);
  modemIdle_ = false;
  frameConnected_ = false;
  SwitchAtEnd();
  pageBytes_ = 0;
  if (EndsSession()) {
    LastStatus();
    active_ = false;
    ReleaseTriggers();
    SetState(rfDone);
    notifier_.Finish(LastError);
    return false;
  }
  if (!ConstantStatus) LastStatus();
  SetState(rfInit);
  return true;
}

}  // namespace orv
