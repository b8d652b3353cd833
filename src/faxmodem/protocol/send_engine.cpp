#include "faxmodem/protocol/send_engine.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <ctime>
#include <utility>

#include "faximage/fax_font.h"
#include "faximage/readers/text_reader.h"
#include "faximage/t4_coder.h"
#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/error_text.h"
#include "faxmodem/protocol/header_line.h"

namespace orv {

namespace {

constexpr const char* kStateNames[kSendStateCount] = {
    "tfNone", "tfGetEntry", "tfInit", "tf1Init1", "tf2Init1", "tf2Init1A", "tf2Init1B", "tf2Init2",
    "tf2Init3", "tfDial", "tfRetryWait", "tf1Connect", "tf1SendTSI", "tf1TSIRespns", "tf1DCSRspns",
    "tf1TrainStrt", "tf1TrainFnsh", "tf1WaitCFR", "tf1WaitPgCn", "tf2Connect", "tf2GetParams",
    "tfWaitXon", "tfWaitFrHead", "tfSndPgeHdr", "tfOpenCover", "tfSendCover", "tfPrepPage",
    "tfSendPage", "tf1EcmSend", "tfDrainPage", "tf1PageEnd", "tf1PrepEOP", "tf1SendEOP", "tf1WaitMPS",
    "tf1WaitEOP", "tf1WaitMCF", "tf1EcmConnect", "tf1SendDCN", "tf1Hangup", "tf1WaitHngp", "tf2SendEOP",
    "tf2WaitFPTS", "tf2WaitFET", "tf2WaitPgOK", "tf2SndNwPrm", "tf2NextPage", "tf20ChckPg",
    "tfClose", "tfCompleteOK", "tfAbort", "tfDone"};

const uint8_t kBlankLine[6] = {0x00, 0x80, 0xB2, 0x59, 0x01, 0x00};
constexpr int kBlankLinesAtPageStart = 8;
constexpr int kTextCoverLeftMargin = 50;

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const char* SendStateName(TSendState state) {
  return state < kSendStateCount ? kStateNames[state] : "?";
}

int TFaxSendEngine::PageNumber() const {
  if (afterPage_) return sentCover_ ? 0 : sentPage_;
  return sendingCover_ ? 0 : currentPage_;
}

const char* TFaxSendEngine::PostPageMessage() const {
  if (!afterPage_) return "";
  return postPageFrame_ == fcEOP ? "EOP" : postPageFrame_ == fcEOM ? "EOM" : "MPS";
}

std::string TFaxSendEngine::ResultText(int code) const {
  std::string text = ErrorText(code);
  if (code == ecFaxNoAnswer && afterPage_)
    text += sentCover_ ? " after the cover page" : " after page " + std::to_string(sentPage_);
  return text;
}

TFaxSendEngine::TFaxSendEngine(TPortOps& port, TFaxNotifier& notifier) : TFaxSession(port, notifier) {}

TFaxSendEngine::~TFaxSendEngine() {
  std::lock_guard lock(mutex_);
  if (active_) {
    active_ = false;
    ReleaseTriggers();
  }
  CloseFiles();
}

int TFaxSendEngine::Start() {
  std::lock_guard lock(mutex_);
  port_.SetBaud(19200);
  port_.SetDTR(true);
  port_.SetRTS(true);
  ProgressCode = 0;
  LastError = 0;
  HangupResult = 0;
  RemoteStationId.clear();
  SessionSpeed = 0;
  cancelled_ = false;
  int rc = StartModem();
  if (rc == ecOK && FaxClass == kClass1) {
    std::string speeds;
    rc = SyncCommand("AT+FCLASS=1");
    if (rc == ecOK) rc = SyncCommand("AT+FTM=?", &speeds);
    modemCaps_ = ModemSpeedsFromFtmReply(speeds);
  } else if (rc == ecOK) {
    // A modem that does not answer the capability query gets every speed.
    const TClass2Texts& t = Class2Texts(FaxClass);
    std::string caps;
    rc = SyncCommand(Class2Command(t.ClassCommand));
    if (rc == ecOK && SyncCommand(Class2Command(t.SendCaps) + "=?", &caps) != ecOK) caps.clear();
    modemCaps_ = ModemSpeedsFromClass2Caps(caps);
    modemCoding_ = ModemCodingFromClass2Caps(caps);
  }
  if (rc != ecOK) rc = ecFaxInitError == rc ? rc : ecFaxBadModemResult;
  if (rc == ecOK) {
    SwitchAfterInit();
    rc = AllocateTriggers();
  }
  if (rc != ecOK) {
    LastError = rc;
    notifier_.Error(rc);
    notifier_.Finish(rc);
    return rc;
  }
  active_ = true;
  notifier_.Status(true, false);
  SetState(tfGetEntry);
  RunMachine();
  return ecOK;
}

void TFaxSendEngine::SetState(TSendState state) {
  if (TraceState && state != state_)
    TraceState(std::string(SendStateName(state_)) + " -> " + SendStateName(state));
  state_ = state;
}

bool TFaxSendEngine::CanCancel() const {
  return state_ != tfNone && state_ != tfDone && state_ != tfAbort;
}

void TFaxSendEngine::EnterAbort() { SetState(tfAbort); }

bool TFaxSendEngine::EndAfterError() const {
  return cancelled_ || (Flags & sfExitOnError) || ((Flags & sfAbortNoConnect) && dialFailure_);
}

void TFaxSendEngine::RunMachine() {
  while (active_) {
    TakePendingCancel();
    if (!Step()) break;
  }
}

// The states that wait for a reply line (or a frame) from the modem.
bool TFaxSendEngine::WaitsForReply(TSendState s) const {
  switch (s) {
    case tf1Init1: case tf2Init1: case tf2Init1A: case tf2Init1B: case tf2Init2: case tf2Init3:
    case tf1Connect: case tf1SendTSI: case tf1TSIRespns: case tf1DCSRspns: case tf1TrainStrt:
    case tf1TrainFnsh: case tf1WaitCFR: case tf1WaitPgCn: case tf2Connect: case tf2GetParams:
    case tf1PageEnd: case tf1SendEOP: case tf1WaitMPS: case tf1WaitEOP: case tf1WaitMCF: case tf1EcmConnect:
    case tf1SendDCN:
    case tf1Hangup: case tf1WaitHngp: case tf2WaitFPTS: case tf2WaitFET: case tf2WaitPgOK: case tf20ChckPg:
      return true;
    default:
      return false;
  }
}

// Error lines are the state's own business where a modem may refuse a
// command (set-up, the post-page exchange) or a page may be refused;
// hang-up reports only where the page's result is awaited.
bool TFaxSendEngine::StateHandlesError() const {
  switch (state_) {
    case tf1Init1: case tf2Init1: case tf2Init1A: case tf2Init1B: case tf2Init2: case tf2Init3:
    case tf1PageEnd: case tf1SendEOP: case tf1WaitEOP: case tf1WaitMCF: case tf20ChckPg: case tf2WaitPgOK:
      return true;
    default:
      return false;
  }
}

bool TFaxSendEngine::StateHandlesHangup() const { return state_ == tf2WaitFET || state_ == tf20ChckPg; }

// Checked before each state runs, in debug builds:
//  - a state runs only in its fax class (see StateNameFitsClass);
//  - the speed index stays within the speed table;
//  - from the page header to the drained page a cover or the fax file is
//    open, and a page of the file is within its page count;
//  - a text cover is read only while it is open;
//  - the page data taken never exceeds the page's length.
void TFaxSendEngine::AssertInvariants() const {
  assert(StateNameFitsClass(SendStateName(state_), FaxClass));
  assert(speedIndex_ >= 1 && speedIndex_ <= 6);
  if (state_ >= tfSndPgeHdr && state_ <= tfDrainPage) {
    assert(sendingCover_ || faxFileOpen_);
    assert(sendingCover_ || (currentPage_ >= 1 && currentPage_ <= pageCount_));
  }
  assert(state_ != tfSendCover || coverText_);
  assert(state_ != tfSendPage || (bytesSent_ >= 0 && bytesSent_ <= pageLength_));
}

bool TFaxSendEngine::Step() {
  AssertInvariants();
  if (WaitsForReply(state_)) {
    const bool line = ReadReplyLine();
    if (state_ == tfAbort) return true;  // a frame failed the session (OnFrame)
    if (!line) return TimerExpiredNow() ? OnReplyTimeout() : false;
    const TModemReply reply = ClassifyModemReply(Line, FaxClass, true);
    if (!CommonReplyChecks(reply)) return true;
    return StepLine(reply);
  }
  if (InDataPhase(state_)) {
    while (ReadReplyLine())
      if (DataPhaseEnded(ClassifyModemReply(Line, FaxClass, true))) return true;
  }
  switch (state_) {
    case tfGetEntry: return DoGetEntry();
    case tfInit: return DoInit();
    case tfDial: return DoDial();
    case tfRetryWait:
      if (!TimerExpiredNow()) return false;
      SetState(tfDial);
      return true;
    case tfWaitXon: return DoWaitXon();
    case tfWaitFrHead: return DoWaitFrHead();
    case tfSndPgeHdr: return DoSndPgeHdr();
    case tfOpenCover: return DoOpenCover();
    case tfSendCover: return DoSendCover();
    case tfPrepPage: return DoPrepPage();
    case tfSendPage: return DoSendPage();
    case tf1EcmSend: return Do1EcmSend();
    case tfDrainPage: return DoDrainPage();
    case tf1PrepEOP: return Do1PrepEOP();
    case tf2SendEOP: return Do2SendEOP();
    case tf2SndNwPrm: return Do2SndNwPrm();
    case tf2NextPage: return Do2NextPage();
    case tfClose: return DoClose();
    case tfCompleteOK: return DoCompleteOK();
    case tfAbort: return DoAbort();
    default: return false;  // tfNone, tfDone
  }
}

// A reply line for the waiting state, after the checks every line passes.
bool TFaxSendEngine::StepLine(const TModemReply& r) {
  switch (state_) {
    case tf1Init1: return DoInitReply(r, tfDial, {});
    case tf2Init1: {
      const auto& t = Class2Texts(FaxClass);
      return DoInitReply(r, FaxClass == kClass2_0 ? tf2Init1A : tf2Init2,
                         Class2Command(t.StationId) + "=\"" + StationId + "\"");
    }
    case tf2Init1A: return DoInitReply(r, tf2Init1B, "AT+FLO=2");
    case tf2Init1B: return DoInitReply(r, tf2Init2, "AT+FNR=1,1,1,0");
    case tf2Init2: {
      const auto& t = Class2Texts(FaxClass);
      std::string caps = Class2Command(t.SendCaps) + "=" + ResolutionChar() + "," +
                         SpeedRow(TopSpeedIndex(modemCaps_, DesiredBps)).Class2Code + "," +
                         (pageHeader_.Wide() ? "1" : "0") + ",2," + std::to_string(Class2DataFormat(DesiredTwoDim, DesiredEcm, modemCoding_)) + "," +
                         (DesiredEcm ? "1" : "0") + ",0,0";
      return DoInitReply(r, tf2Init3, caps);
    }
    case tf2Init3: return DoInitReply(r, tfDial, {});
    case tf1Connect: return Do1Connect(r);
    case tf1SendTSI: return Do1SendTSI(r);
    case tf1TSIRespns: return Do1TSIRespns(r);
    case tf1DCSRspns: return Do1DCSRspns(r);
    case tf1TrainStrt: return Do1TrainStrt(r);
    case tf1TrainFnsh: return Do1TrainFnsh(r);
    case tf1WaitCFR: return Do1WaitCFR(r);
    case tf1WaitPgCn: return Do1WaitPgCn(r);
    case tf2Connect: return Do2Connect(r);
    case tf2GetParams: return Do2GetParams(r);
    case tf1PageEnd: return Do1PageEnd(r);
    case tf1SendEOP: return Do1SendEOP(r);
    case tf1WaitMPS: return Do1WaitMPS(r);
    case tf1WaitEOP: return true;  // never entered: post-page answers are read in tf1WaitMCF
    case tf1WaitMCF: return Do1WaitMCF(r);
    case tf1EcmConnect: return Do1EcmConnect(r);
    case tf1SendDCN: return Do1SendDCN(r);
    case tf1Hangup: return Do1Hangup(r);
    case tf1WaitHngp: return Do1WaitHngp(r);
    case tf2WaitFPTS: return Do2WaitFPTS(r);
    case tf2WaitFET: return Do2WaitFET(r);
    case tf2WaitPgOK: return Do2WaitPgOK(r);
    case tf20ChckPg: return Do20ChckPg(r);
    default: return true;
  }
}

bool TFaxSendEngine::OnReplyTimeout() {
  switch (state_) {
    case tf1Connect:
    case tf2Connect:
      dialFailure_ = true;
      return Fail(ecFaxNoAnswer);
    case tf1WaitMCF:
      // A space ends the modem's receive command (its OK is taken in
      // tf1SendEOP, which waits for CONNECT); the post-page frame goes again.
      SendRaw(" ");
      SetState(tf1PrepEOP);
      return true;
    case tf1WaitHngp:
      HangUp();
      SetState(tfClose);
      return true;
    default:
      return Fail(ecTimeout);
  }
}

bool TFaxSendEngine::InDataPhase(TSendState s) const { return s >= tfWaitFrHead && s <= tfDrainPage; }

// A result line while the modem takes page data means the data phase is
// over: the far end hung up or the carrier was lost (NO CARRIER, a Class 2
// hang-up report), the modem failed (ERROR) or left data mode early (OK).
// Only the OK that follows a Class 1 page's DLE ETX is the page's end.
bool TFaxSendEngine::DataPhaseEnded(const TModemReply& r) {
  if (FaxClass == kClass1 && state_ == tfDrainPage && r.Kind == TReplyKind::Ok) {
    pageEndOk_ = true;
    return false;
  }
  if (!TakeHangupReport(r) && r.Kind != TReplyKind::NoCarrier && r.Kind != TReplyKind::Error &&
      r.Kind != TReplyKind::Ok)
    return false;
  return CallLost();
}

// The call broke while data flowed: what is still queued for the modem is
// dropped (a modem in command mode would read it as commands) and the
// session fails; tfAbort puts the modem on hook.
bool TFaxSendEngine::CallLost() {
  port_.FlushOutBuffer();
  callLost_ = true;
  return Fail(ecFaxSessionError);
}

// ---- entry and initialisation ----

bool TFaxSendEngine::DoGetEntry() {
  std::string phone, faxFile, cover;
  CloseFiles();
  if (!notifier_.NextFax(phone, faxFile, cover) || phone.empty()) {
    SetState(tfCompleteOK);
    return true;
  }
  phone_ = Upper(phone);
  faxFile_ = faxFile;
  coverFile_ = cover;
  notifier_.Log(LogTransmitStart);
  pageCount_ = currentPage_ = totalPages_ = 0;
  afterPage_ = false;
  bytesSent_ = pageLength_ = 0;
  dialAttempt_ = retransmits_ = 0;
  dialFailure_ = false;
  ecm_ = mmr_ = twoDim_ = false;
  ecmPageCounter_ = 0;
  ResetFrameRetries();
  ecmRnrRounds_ = ecmPprRounds_ = 0;
  coverSent_ = !coverFile_.empty();
  std::string extension = Upper(FaxFileExt);
  extension.insert(extension.begin(), '.');
  coverIsOfa_ = coverSent_ && Upper(coverFile_).find(extension) != std::string::npos;
  if (faxFile_.empty() && !coverSent_) return Fail(ecNoFilename);
  if (!faxFile_.empty()) {
    const int rc = OpenFaxFile();
    if (rc != ecOK) return Fail(rc);
  }
  SetState(tfInit);
  return true;
}

int TFaxSendEngine::OpenFaxFile() {
  const int rc = file_.Open(faxFile_);
  if (rc != ecOK) return rc == -8001 || rc < -1000 ? ecFaxBadFormat : rc;
  faxFileOpen_ = true;
  pageCount_ = file_.Header().pageCount;
  return ecOK;
}

void TFaxSendEngine::CloseFiles() {
  file_.Close();
  coverOfa_.Close();
  if (coverText_) coverText_->Close();
  coverText_.reset();
  faxFileOpen_ = false;
  sendingCover_ = false;
}

int TFaxSendEngine::LocatePage(int n) {
  TOfaPageHeader header;
  const int rc = file_.LocatePage(n, &header);
  if (rc != ecOK) return rc < -1000 ? ecFaxBadFormat : rc;
  pageHeader_ = header;
  currentPage_ = n;
  return ecOK;
}

bool TFaxSendEngine::DoInit() {
  totalPages_ = pageCount_ + (coverSent_ ? 1 : 0);
  if (faxFileOpen_ && pageCount_ > 0) {
    const int rc = LocatePage(1);
    if (rc != ecOK) return Fail(rc);
  } else {
    pageHeader_ = {};
  }
  if (coverSent_) {
    sendingCover_ = true;
    if (coverIsOfa_) {
      TOfaPageHeader header;
      int rc = coverOfa_.Open(coverFile_);
      if (rc == ecOK) rc = coverOfa_.LocatePage(1, &header);
      if (rc != ecOK) return Fail(rc < -1000 ? ecFaxBadFormat : rc);
      pageHeader_ = header;
    } else {
      pageHeader_.flags = static_cast<uint16_t>((pageHeader_.flags & pfFine) | pfLineRecords);
      pageHeader_.imageLength = 0;
    }
  }
  SetProgress(pcInitializing);
  if (FaxClass == kClass1) {
    SendCommand("AT+FCLASS=1");
    SetState(tf1Init1);
  } else {
    SendCommand(Class2Command(Class2Texts(FaxClass).ClassCommand));
    SetState(tf2Init1);
  }
  return true;
}

bool TFaxSendEngine::DoInitReply(const TModemReply& r, TSendState next, const std::string& command) {
  if (r.Kind != TReplyKind::Ok) return Fail(ecFaxInitError);
  if (!command.empty()) SendCommand(command);
  SetState(next);
  return true;
}

// ---- dialling ----

bool TFaxSendEngine::DoDial() {
  SetProgress(pcDialing);
  FrameReady = FrameFinal = false;
  SendCommand(std::string("ATD") + (ToneDial ? "T" : "P") + DialPrefix + phone_, SecsToTicks(DialWait));
  SetState(FaxClass == kClass1 ? tf1Connect : tf2Connect);
  return true;
}

// Replies to the dial command that end the call attempt. True when the line
// was one of them (the state has changed).
bool TFaxSendEngine::DoDialReply(const TModemReply& r) {
  if (r.Kind == TReplyKind::Busy) {
    ++dialAttempt_;
    if (DialAttempts != 0 && dialAttempt_ >= DialAttempts) {
      dialFailure_ = true;
      Fail(ecFaxBusy);
      return true;
    }
    SetProgress(pcBusyWait);
    StartTimer(SecsToTicks(DialRetryWait));
    SetState(tfRetryWait);
    return true;
  }
  int code = 0;
  switch (r.Kind) {
    case TReplyKind::Voice: code = ecFaxVoiceCall; break;
    case TReplyKind::NoDialTone: code = ecFaxNoDialTone; break;
    case TReplyKind::NoCarrier: code = ecFaxNoCarrier; break;
    default: return false;
  }
  dialFailure_ = true;
  Fail(code);
  return true;
}

// ---- Class 1 negotiation ----

// What a frame from the receiver tells whatever the state: its id, and DCN
// (the call is over). Every other frame is decided on by the waiting state
// when the OK after the final frame comes (from LastFrame): DIS in
// Do1Connect, CFR and FTT in Do1WaitCFR, the post-page answers in
// Do1WaitMCF.
void TFaxSendEngine::OnFrame(const TReceivedFrame& f) {
  switch (f.Kind) {
    case TFrameKind::StationId:
      RemoteStationId = f.RemoteId;
      SetProgress(pcGotRemoteId);
      break;
    case TFrameKind::Dcn:
      Fail(ecCancelRequested);
      break;
    default:
      break;
  }
}

void TFaxSendEngine::ChooseSpeed() {
  speedIndex_ = BestSpeedIndex(modemCaps_, remote_.Speeds, DesiredBps);
  if (speedIndex_ == 0) speedIndex_ = 1;
  scanTimeCode_ = remote_.ScanTimeCode;
  if ((pageHeader_.Fine() && !remote_.Fine) || (pageHeader_.Wide() && !remote_.Wide)) {
    Fail(ecFaxBadMachine);
    return;
  }
  SetProgress(pcGotParams);
}

bool TFaxSendEngine::Do1Connect(const TModemReply& r) {
  if (r.Kind == TReplyKind::Connect) {
    if (ProgressCode == pcDialing) SetProgress(pcConnecting);
    BeginFrame();
    StartTimer(kReplyTicks);
    return true;
  }
  if (r.Kind == TReplyKind::Ok) {
    if (FrameReady && FrameFinal) {
      if (LastFrame.Kind == TFrameKind::Dis) {
        remote_ = LastFrame.Dis;
        ChooseSpeed();
        if (state_ == tfAbort) return true;  // the remote cannot take the pages
      }
      SendCommand("AT+FTH=3", kReplyTicks, kTurnaroundPauseMs);
      SetState(tf1SendTSI);
    } else {
      SendCommand("AT+FRH=3");
    }
    return true;
  }
  DoDialReply(r);
  return true;
}

bool TFaxSendEngine::Do1SendTSI(const TModemReply& r) {
  if (r.Kind != TReplyKind::Connect) return true;
  SendFrame(fcTSI, StationIdInfo(StationId), false);
  StartTimer(kReplyTicks);
  SetState(tf1TSIRespns);
  return true;
}

bool TFaxSendEngine::Do1TSIRespns(const TModemReply& r) {
  if (r.Kind != TReplyKind::Connect) return true;
  fine_ = pageHeader_.Fine();
  wide_ = pageHeader_.Wide();
  ecm_ = DesiredEcm && remote_.Ecm;
  mmr_ = ecm_ && DesiredTwoDim && remote_.Mmr;
  twoDim_ = !mmr_ && DesiredTwoDim && remote_.TwoDim;
  TDcsValues dcs{speedIndex_, fine_, wide_, scanTimeCode_, twoDim_};
  dcs.Ecm = ecm_;
  dcs.Mmr = mmr_;
  SendFrame(fcDCS, DcsInfo(dcs), true);
  SetSessionParams(SpeedRow(speedIndex_).Bps, fine_, wide_ ? 1 : 0, ecm_, LineCoding(twoDim_, mmr_));
  // Frames carry no scan-line timing: under error correction lines go unfilled.
  minBytesPerLine_ = ecm_ ? 0 : MinBytesPerLine(scanTimeCode_, fine_, SessionSpeed);
  StartTimer(kReplyTicks);
  SetState(tf1DCSRspns);
  return true;
}

bool TFaxSendEngine::Do1DCSRspns(const TModemReply& r) {
  if (r.Kind != TReplyKind::Ok) return true;
  SendCommand(std::string("AT+FTM=") + SpeedRow(speedIndex_).TrainModulation);
  SetState(tf1TrainStrt);
  return true;
}

bool TFaxSendEngine::Do1TrainStrt(const TModemReply& r) {
  if (r.Kind == TReplyKind::NoCarrier) return Fail(ecFaxTrainError);
  if (r.Kind != TReplyKind::Connect) return true;
  if (Flags & sfSoftwareFlow) port_.SWFlowEnable(kPageFlowHighMark, kPageFlowLowMark);
  const int zeros = std::min(SpeedRow(speedIndex_).Bps / 100 * 18, kOutBufferNeeded);
  std::string tcf(static_cast<size_t>(zeros), '\0');
  tcf.push_back(kDLE);
  tcf.push_back(kETX);
  SendRaw(tcf);
  StartTimer(kReplyTicks);
  SetState(tf1TrainFnsh);
  return true;
}

bool TFaxSendEngine::Do1TrainFnsh(const TModemReply& r) {
  if (r.Kind == TReplyKind::NoCarrier) return CallLost();
  if (r.Kind != TReplyKind::Ok) return true;
  if (Flags & sfSoftwareFlow) port_.SWFlowDisable();
  FrameReady = FrameFinal = false;
  SendCommand("AT+FRH=3", kReplyTicks, kTurnaroundPauseMs);
  SetState(tf1WaitCFR);
  return true;
}

bool TFaxSendEngine::Do1WaitCFR(const TModemReply& r) {
  if (r.Kind == TReplyKind::Connect) {
    BeginFrame();
    StartTimer(kReplyTicks);
    return true;
  }
  if (r.Kind != TReplyKind::Ok) {
    if (r.Kind == TReplyKind::NoCarrier) SendCommand("AT+FRH=3");
    return true;
  }
  if (!(FrameReady && FrameFinal)) {
    SendCommand("AT+FRH=3");
    return true;
  }
  if (LastFrame.Kind == TFrameKind::Cfr) {
    ResetFrameRetries();
    SendCommand(std::string("AT+FTM=") + SpeedRow(speedIndex_).PageModulation, kReplyTicks, kTurnaroundPauseMs);
    SetState(tf1WaitPgCn);
    return true;
  }
  if (LastFrame.Kind == TFrameKind::Ftt) {
    // The next speed down; none left: the session keeps the last speed tried.
    const int lower = LowerSpeedIndex(speedIndex_, modemCaps_, remote_.Speeds);
    if (lower == 0) return Fail(ecFaxTrainError);
    speedIndex_ = lower;
  } else if (!FrameRetryLeft()) {
    // Not an answer to the training: the DCS and training go again, as
    // often as the receiver asks for a frame again.
    return true;
  }
  SendCommand("AT+FTH=3");
  SetState(tf1TSIRespns);
  return true;
}

// A Class 1 modem takes page data as soon as it answers CONNECT and sends
// no XON for it, so the XON wait would only put a second of idle carrier in
// front of every page. It is kept with software flow control, where the
// modem's XON/XOFF does pace the data.
bool TFaxSendEngine::Do1WaitPgCn(const TModemReply& r) {
  if (r.Kind != TReplyKind::Connect) return true;
  if (Flags & sfSoftwareFlow) {
    StartTimer(kXonTicks);
    SetState(tfWaitXon);
  } else {
    StartTimer(kReplyTicks);
    SetState(tfWaitFrHead);
  }
  return true;
}

// ---- Class 2 / 2.0 negotiation ----

bool TFaxSendEngine::Do2Connect(const TModemReply& r) {
  if (r.Kind == TReplyKind::Connection) {
    SetProgress(pcConnecting);
    StartTimer(kReplyTicks);
    SetState(tf2GetParams);
    return true;
  }
  if (!DoDialReply(r)) StartTimer(kReplyTicks);
  return true;
}

bool TFaxSendEngine::Do2GetParams(const TModemReply& r) {
  switch (r.Kind) {
    case TReplyKind::RemoteCaps: {
      const auto& v = r.Values;
      const bool fine = !v.empty() && v[0] != 0, wide = v.size() > 2 && v[2] != 0;
      if ((pageHeader_.Fine() && !fine) || (pageHeader_.Wide() && !wide)) return Fail(ecFaxBadMachine);
      SetProgress(pcGotParams);
      break;
    }
    case TReplyKind::RemoteId:
      RemoteStationId = r.Text;
      SetProgress(pcGotRemoteId);
      break;
    case TReplyKind::SessionParams: {
      const TSessionParams p = SessionParamsFromValues(r.Values);
      // The modem frames error correction itself; the page data goes in the
      // coding it reports.
      twoDim_ = p.Coding == 1;
      mmr_ = p.Coding == 3;
      SetSessionParams(SpeedRow(p.SpeedIndex).Bps, p.Fine, static_cast<uint8_t>(p.Width), p.Ecm,
                       LineCoding(twoDim_, mmr_));
      scanTimeCode_ = p.ScanTimeCode;
      minBytesPerLine_ = MinBytesPerLine(scanTimeCode_, SessionResolution, SessionSpeed);
      SetProgress(pcGotParams);
      break;
    }
    case TReplyKind::Ok:
      SendCommand("AT+FDT", kFdtTicks);
      break;
    case TReplyKind::Connect:
      if (FaxClass == kClass2_0) {
        StartTimer(kReplyTicks);
        SetState(tfWaitFrHead);
      } else {
        StartTimer(kXonTicks);
        SetState(tfWaitXon);
      }
      break;
    default:
      break;
  }
  return true;
}

// ---- page data ----

bool TFaxSendEngine::DoWaitXon() {
  char c;
  bool xon = false;
  while (!xon && port_.GetChar(c) == 0) xon = c == kXON;
  if (!xon && !TimerExpiredNow()) return false;
  StartTimer(kReplyTicks);
  SetState(tfWaitFrHead);
  return true;
}

bool TFaxSendEngine::DoWaitFrHead() {
  if (port_.OutBuffFree() >= kBlockSize) {
    if (Flags & sfSoftwareFlow) port_.SWFlowEnable(kPageFlowHighMark, kPageFlowLowMark);
    afterPage_ = false;
    SetProgress(pcSendingPage);
    SetState(tfSndPgeHdr);
    return true;
  }
  if (TimerExpiredNow()) return Fail(ecTimeout);
  WaitForOutputFree(kBlockSize);
  return false;
}

void TFaxSendEngine::QueueZeros(int count) {
  if (count > 0) SendRaw(std::string(static_cast<size_t>(std::min(count, kOutBufferNeeded)), '\0'));
}

void TFaxSendEngine::FillToBufferMinimum() {
  // Under error correction the page is built in memory (Class 1) or framed by
  // the modem (Class 2 MMR), and MMR has no fill: nothing to add.
  if (ecm_ || mmr_) return;
  if (mr_) {
    // Zero bytes are fill only where a line has ended: the MR bits held of
    // the last partial byte go first.
    mrOut_.clear();
    mr_->PadToByte(mrOut_);
    std::string out;
    AppendDleStuffed(out, AsBytes(mrOut_));
    if (!out.empty()) SendRaw(out);
  }
  QueueZeros(BufferMinimum - port_.OutBuffUsed());
}

void TFaxSendEngine::AppendLineBytes(std::span<const uint8_t> bytes, std::string& out) const {
  if (ecm_) out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  else AppendDleStuffed(out, bytes);
}

void TFaxSendEngine::SendPageBytes(const std::string& bytes) {
  if (ecm_) ecmPage_ += bytes;
  else SendRaw(bytes);
}

void TFaxSendEngine::AppendPageBytes(std::span<const uint8_t> mh, std::string& out) {
  if (!mr_) {
    AppendLineBytes(mh, out);
    return;
  }
  mrOut_.clear();
  mr_->Put(mh, mrOut_);
  AppendLineBytes(AsBytes(mrOut_), out);
}

void TFaxSendEngine::AppendPageEnd(std::string& out) {
  if (!mr_) return;
  mrOut_.clear();
  mr_->Finish(mrOut_);
  AppendLineBytes(AsBytes(mrOut_), out);
  mr_.reset();
}

void TFaxSendEngine::QueueRenderedLine(const std::vector<uint8_t>& coded) {
  std::string out;
  AppendPageBytes(coded, out);
  if (!mr_ && static_cast<int>(coded.size()) < minBytesPerLine_)
    out.append(static_cast<size_t>(minBytesPerLine_) - coded.size(), '\0');
  SendPageBytes(out);
}

std::string TFaxSendEngine::ExpandHeader() {
  THeaderMacroValues v;
  const std::time_t now = std::time(nullptr);
  v.Date = LocaleShortDate(now);
  v.Time = LocaleTime(now);
  v.StationId = StationId;
  v.Sender = HeaderSender;
  v.Recipient = HeaderRecipient;
  v.Title = HeaderTitle;
  v.TotalPages = totalPages_;
  v.PageNumber = HeaderPageNumber(coverSent_, sendingCover_, currentPage_);
  return ExpandHeaderLine(HeaderLine, v);
}

// A drawer for the header (or text cover) lines of the current page.
std::unique_ptr<TTextDrawer> TFaxSendEngine::TextDrawer(bool header, int width, int leftMargin) {
  const bool fine = pageHeader_.Fine();
  if (EnhTextRasteriser)
    if (auto drawer = MakeEnhancedFontDrawer(EnhTextRasteriser(header, fine), width, leftMargin, fine)) return drawer;
  return std::make_unique<TBitmapFontDrawer>(LoadBuiltInFont(TFaxFont::ffStandard, fine), width, leftMargin);
}

bool TFaxSendEngine::DoSndPgeHdr() {
  pageEndOk_ = false;
  mr_.reset();
  ecmPage_.clear();
  if (twoDim_ || mmr_)
    mr_ = std::make_unique<TT4MhToTwoDim>(mmr_ ? TT4Coding::Mmr : TT4Coding::Mr,
                                          pageHeader_.Wide() ? kFaxWidthWide : kFaxWidthNormal, T4MrK(pageHeader_.Fine()),
                                          minBytesPerLine_ * 8);
  std::string blank(reinterpret_cast<const char*>(kBlankLine), sizeof kBlankLine);
  if (minBytesPerLine_ >= 7) blank.append(static_cast<size_t>(minBytesPerLine_ - 5), '\0');
  std::string lines;
  for (int i = 0; i < kBlankLinesAtPageStart; ++i) lines += blank;
  std::string out;
  AppendPageBytes(AsBytes(lines), out);
  SendPageBytes(out);
  FillToBufferMinimum();
  if (!HeaderLine.empty()) {
    const bool wide = pageHeader_.Wide();
    std::vector<std::vector<uint8_t>> lines;
    const int rc = RenderTextLine(*TextDrawer(true, wide ? kFaxWidthWide : kFaxWidthNormal, 0), ExpandHeader(),
                                  wide, lines);
    if (rc != ecOK) return Fail(rc);
    for (const auto& coded : lines) QueueRenderedLine(coded);
    FillToBufferMinimum();
  }
  SetState(sendingCover_ ? tfOpenCover : tfPrepPage);
  return true;
}

bool TFaxSendEngine::DoOpenCover() {
  if (coverIsOfa_) {
    SetState(tfPrepPage);
    return true;
  }
  coverText_ = std::make_unique<TTextReader>(TextDrawer(false, kFaxWidthNormal, kTextCoverLeftMargin), 0, 4);
  const int rc = coverText_->Open(coverFile_);
  if (rc != ecOK) return Fail(rc);
  SetProgress(pcSendingPage);
  StartTimer(kPageTransferTicks);
  SetState(tfSendCover);
  return true;
}

bool TFaxSendEngine::DoSendCover() {
  TRasterLine raster;
  uint8_t coded[kMaxCodedLineBytes];
  TCodeLineOptions options;
  bool endOfPage = false, more = false;
  while (ecm_ || port_.OutBuffFree() > kBlockSize) {
    raster.Clear(LineBytes(kFaxWidthNormal));  // the reader draws onto a clear line
    const int rc = coverText_->ReadLine(raster, endOfPage, more);
    if (rc < 0) return Fail(rc);
    if (endOfPage) break;
    const size_t n = CodeRasterLine(std::span<const uint8_t>(raster.Data, static_cast<size_t>(raster.Length)),
                                    options, coded);
    QueueRenderedLine(std::vector<uint8_t>(coded, coded + n));
    StartTimer(kPageTransferTicks);
  }
  if (!endOfPage) {
    if (TimerExpiredNow()) return Fail(ecTimeout);
    WaitForOutputFree(kBlockSize + 1);
    return false;
  }
  if (mr_) {
    std::string end;
    AppendPageEnd(end);
    SendPageBytes(end);
  } else {
    SendPageBytes(std::string(reinterpret_cast<const char*>(kT4EndOfPage), sizeof kT4EndOfPage));
  }
  return EndPageData();
}

bool TFaxSendEngine::EndPageData() {
  if (ecm_) {
    ecmFrames_ = TEcmPageFrames(std::move(ecmPage_), kEcmFrameBytes);
    ecmPage_.clear();
    ecmBlock_ = 0;
    ecmPageAdvanced_ = false;
    StartEcmBlock(EcmAllFrames(ecmFrames_.FramesInBlock(0)));
    SetState(tf1EcmSend);
    return true;
  }
  if (FaxClass == kClass1) SendRaw(std::string{kDLE, kETX});
  SetState(tfDrainPage);
  return true;
}

bool TFaxSendEngine::DoPrepPage() {
  bytesSent_ = 0;
  pageLength_ = pageHeader_.imageLength;
  pageDataDone_ = false;
  staging_.clear();
  repacker_.Reset(minBytesPerLine_ * 8);
  StartTimer(kPageTransferTicks);
  SetState(tfSendPage);
  return true;
}

// Reads page data into the staging buffer (DLE-stuffed) until it holds a
// block. Line records are re-packed without their storage fill, each line
// kept at least the minimum scan-line length; data without records goes as
// stored. With two-dimensional coding both are transcoded to MR instead.
// 0 or an error.
int TFaxSendEngine::FillPageData() {
  TOfaReader& reader = (sendingCover_ && coverIsOfa_) ? coverOfa_ : file_;
  const bool records = pageHeader_.LineRecords();
  while (staging_.size() < static_cast<size_t>(kBlockSize) && !pageDataDone_) {
    const int rc = records ? reader.ReadLineRecord(block_) : reader.ReadBlock(block_);
    if (rc < 0) return rc < -1000 ? ecFaxBadFormat : rc;
    if (mr_) {
      // MR: the stored MH lines (records or not) are decoded and coded again.
      if (rc == 0) {
        pageDataDone_ = true;
        AppendPageEnd(staging_);
      } else {
        bytesSent_ += static_cast<int64_t>(block_.size());
        AppendPageBytes(block_, staging_);
      }
      continue;
    }
    packed_.clear();
    if (rc == 0) {
      pageDataDone_ = true;
      if (records) repacker_.Finish(packed_);
    } else {
      bytesSent_ += static_cast<int64_t>(block_.size());
      if (records) repacker_.Put(block_, packed_);
    }
    AppendLineBytes(records ? AsBytes(packed_)
                            : std::span<const uint8_t>(block_),
                    staging_);
  }
  return ecOK;
}

bool StatusDueWhileSending(uint32_t elapsedTicks, int intervalSecs, int& nextSecs) {
  if (elapsedTicks < static_cast<uint32_t>(SecsToTicks(nextSecs))) return false;
  nextSecs += 2 * std::max(intervalSecs, 1);
  return true;
}

bool TFaxSendEngine::DoSendPage() {
  TEventTimer started;
  port_.NewTimer(started, 0);
  int nextStatusSecs = 3 * std::max<int>(StatusInterval, 1);
  // Under error correction the page is read whole into memory at once.
  for (int blocks = 0; ecm_ || blocks < MaxSendCount; ++blocks) {
    if (!ecm_ && (port_.OutBuffUsed() > BufferMinimum || port_.OutBuffFree() < kBlockSize)) break;
    const int rc = FillPageData();
    if (rc != ecOK) return Fail(rc);
    if (staging_.empty()) break;
    if (!ecm_ && port_.OutBuffFree() < static_cast<int>(staging_.size())) break;
    SendPageBytes(staging_);
    staging_.clear();
    StartTimer(kPageTransferTicks);
    if (StatusDueWhileSending(ElapsedTime(started, port_.Clock()), StatusInterval, nextStatusSecs))
      notifier_.Status(false, false);
  }
  if (pageDataDone_ && staging_.empty()) {
    SetProgress(pcSendingPage);
    return EndPageData();
  }
  if (TimerExpiredNow()) return Fail(ecTimeout);
  port_.SetStatusTrigger(outUsedHandle_, BufferMinimum, true);
  return false;
}

bool TFaxSendEngine::MorePages() const {
  return faxFileOpen_ && (sendingCover_ || currentPage_ < pageCount_);
}

// Moves to the page after the one just sent: from the cover to the file's
// first page, or to the next page of the file.
void TFaxSendEngine::AdvancePage() {
  sentCover_ = sendingCover_;
  sentPage_ = currentPage_;
  const char before = ResolutionChar();
  morePages_ = MorePages();
  if (sendingCover_) {
    sendingCover_ = false;
    coverOfa_.Close();
    if (coverText_) coverText_->Close();
    coverText_.reset();
    if (morePages_) morePageError_ = LocatePage(1);
  } else if (morePages_) {
    morePageError_ = LocatePage(currentPage_ + 1);
  }
  newParams_ = morePages_ && ResolutionChar() != before;
  ChoosePostPage();
  afterPage_ = true;
}

// The post-page message: EOP after the last page, EOM before a page of
// another resolution (and in Class 1 before every page when pages are not
// to follow with MPS), MPS otherwise.
void TFaxSendEngine::ChoosePostPage() {
  eomSent_ = morePages_ && (newParams_ || (FaxClass == kClass1 && !PagesWithMPS));
  postPageFrame_ = !morePages_ ? fcEOP : eomSent_ ? fcEOM : fcMPS;
}

bool TFaxSendEngine::DoDrainPage() {
  if (port_.OutBuffUsed() > 0) {
    WaitForOutputEmpty();
    return false;
  }
  if (Flags & sfSoftwareFlow) port_.SWFlowDisable();
  if (!ecm_ || !ecmPageAdvanced_) {
    morePageError_ = 0;
    AdvancePage();
    ecmPageAdvanced_ = true;
    if (morePageError_) return Fail(morePageError_);
  }
  SetProgress(pcSendingPage);
  if (FaxClass == kClass1) {
    if (pageEndOk_) return StartPostPage();
    StartTimer(kPageTransferTicks);
    SetState(tf1PageEnd);
    return true;
  }
  if (FaxClass == kClass2) {
    SendRaw(std::string{kDLE, kETX});
  } else {
    SendRaw(std::string{kDLE, postPageFrame_ == fcEOP ? '.' : postPageFrame_ == fcEOM ? ';' : ','});
  }
  // The modem answers the page end once its own buffer has gone out on the
  // line, which without hardware flow control (a pseudo-terminal, an
  // emulator) can be far more than the reply timeout.
  StartTimer(kPageTransferTicks);
  SetState(tf2SendEOP);
  return true;
}

// ---- Class 1 post page ----

bool TFaxSendEngine::Do1PageEnd(const TModemReply& r) {
  if (r.Kind == TReplyKind::NoCarrier || r.Kind == TReplyKind::Error) return CallLost();
  if (r.Kind != TReplyKind::Ok) return true;
  return StartPostPage();
}

bool TFaxSendEngine::StartPostPage() {
  eopTries_ = 0;
  ecmCommand_ = fcPPS;
  SetProgress(pcSendingEop);
  SetState(tf1PrepEOP);
  return true;
}

// Three post-page messages without an answer: the remote fax is silent.
bool TFaxSendEngine::Do1PrepEOP() {
  if (++eopTries_ >= 4) return Fail(ecFaxNoAnswer);
  SendCommand("AT+FTH=3", kReplyTicks, kPostPagePauseMs);
  SetState(tf1SendEOP);
  return true;
}

bool TFaxSendEngine::Do1SendEOP(const TModemReply& r) {
  if (r.Kind == TReplyKind::Error) {
    SetState(tf1PrepEOP);
    return true;
  }
  if (r.Kind != TReplyKind::Connect) return true;
  if (ecm_) SendEcmCommand();
  else SendFrame(postPageFrame_, {}, true);
  StartTimer(kReplyTicks);
  SetState(tf1WaitMPS);
  return true;
}

bool TFaxSendEngine::Do1WaitMPS(const TModemReply& r) {
  if (r.Kind == TReplyKind::NoCarrier) return CallLost();
  if (r.Kind != TReplyKind::Ok) return true;
  FrameReady = FrameFinal = false;
  SendCommand("AT+FRH=3", kMcfTicks, kTurnaroundPauseMs);
  SetState(tf1WaitMCF);
  return true;
}

bool TFaxSendEngine::Do1WaitMCF(const TModemReply& r) {
  if (r.Kind == TReplyKind::Error) {
    SetState(tf1PrepEOP);
    return true;
  }
  if (r.Kind == TReplyKind::Connect) {
    BeginFrame();
    StartTimer(kReplyTicks);
    return true;
  }
  if (r.Kind != TReplyKind::Ok) {
    if (r.Kind == TReplyKind::NoCarrier) SetState(tf1PrepEOP);
    return true;
  }
  if (!(FrameReady && FrameFinal)) {
    SendCommand("AT+FRH=3");
    return true;
  }
  if (ecm_) return Do1EcmAnswer();
  if (LastFrame.Kind == TFrameKind::Rtn) return Fail(ecFaxSessionError);
  if (LastFrame.Kind != TFrameKind::Mcf && LastFrame.Kind != TFrameKind::Rtp) {
    SetState(tf1PrepEOP);
    return true;
  }
  return PageConfirmed();
}

// The receiver has the page: on to DCN, the next page, or (after EOM) the
// new negotiation.
bool TFaxSendEngine::PageConfirmed() {
  SetProgress(pcPageOk);
  if (!morePages_) {
    SendCommand("AT+FTH=3", kReplyTicks, kTurnaroundPauseMs);
    SetState(tf1SendDCN);
  } else if (!eomSent_) {
    SendCommand(std::string("AT+FTM=") + SpeedRow(speedIndex_).PageModulation, kReplyTicks, kTurnaroundPauseMs);
    SetState(tf1WaitPgCn);
  } else {
    FrameReady = FrameFinal = false;
    SendCommand("AT+FRH=3", kReplyTicks, kTurnaroundPauseMs);
    SetState(tf1Connect);
  }
  return true;
}

// ---- Class 1 error correction ----

// The frames `wanted` of the current block, framed for the page carrier and
// DLE-stuffed, end with DLE ETX.
void TFaxSendEngine::StartEcmBlock(const TEcmFrameMap& wanted) {
  ecmWanted_ = wanted;
  const std::string bits = ecmFrames_.BlockBits(ecmBlock_, wanted);
  ecmOut_.clear();
  AppendDleStuffed(ecmOut_, AsBytes(bits));
  ecmOut_.push_back(kDLE);
  ecmOut_.push_back(kETX);
  ecmOutSent_ = 0;
  ecmCarrierBytes_ = ecmOut_.size();
  ecmFirstPass_ = EcmFramesWanted(wanted, kEcmMaxFramesPerBlock) == ecmFrames_.FramesInBlock(ecmBlock_);
}

// The block goes out as the modem's buffer takes it; then the page's usual
// drain and post-page steps follow, with a PPS as the post-page frame.
bool TFaxSendEngine::Do1EcmSend() {
  while (ecmOutSent_ < ecmOut_.size() && port_.OutBuffFree() >= kBlockSize) {
    const size_t n = std::min<size_t>(kBlockSize, ecmOut_.size() - ecmOutSent_);
    SendRaw(std::string_view(ecmOut_).substr(ecmOutSent_, n));
    ecmOutSent_ += n;
    StartTimer(kPageTransferTicks);
  }
  if (ecmOutSent_ >= ecmOut_.size()) {
    ecmOut_.clear();
    SetState(tfDrainPage);
    return true;
  }
  if (TimerExpiredNow()) return Fail(ecTimeout);
  WaitForOutputFree(kBlockSize);
  return false;
}

bool TFaxSendEngine::Do1EcmConnect(const TModemReply& r) {
  if (r.Kind == TReplyKind::NoCarrier) return CallLost();
  if (r.Kind != TReplyKind::Connect) return true;
  if (Flags & sfSoftwareFlow) port_.SWFlowEnable(kPageFlowHighMark, kPageFlowLowMark);
  StartTimer(kPageTransferTicks);
  SetState(tf1EcmSend);
  return true;
}

// tf1SendEOP's frame under error correction: the PPS for the block just
// sent (its post-page code NULL until the page's last block), RR after RNR,
// CTC with the lower speed, or EOR.
void TFaxSendEngine::SendEcmCommand() {
  const uint8_t postPage = EcmBlockIsLast() ? postPageFrame_ : 0x00;
  switch (ecmCommand_) {
    case fcRR:
      SendFrame(fcRR, {}, true);
      break;
    case fcCTC: {
      const uint8_t info[2] = {0x00, DcsInfo(TDcsValues{speedIndex_, fine_, wide_, scanTimeCode_, twoDim_})[1]};
      SendFrame(fcCTC, info, true);
      break;
    }
    case fcEOR: {
      const uint8_t info[1] = {postPage};
      SendFrame(fcEOR, info, true);
      break;
    }
    default: {
      const TEcmPpsInfo pps{postPage, ecmPageCounter_, static_cast<uint8_t>(ecmBlock_),
                            ecmFrames_.FramesInBlock(ecmBlock_)};
      SendFrame(fcPPS, EcmPpsInfo(pps), true);
      break;
    }
  }
}

// The receiver's answer to PPS, RR, CTC or EOR (a final frame in LastFrame).
bool TFaxSendEngine::Do1EcmAnswer() {
  auto sendAgain = [this](const TEcmFrameMap& wanted) {
    StartEcmBlock(wanted);
    SendCommand(std::string("AT+FTM=") + SpeedRow(speedIndex_).PageModulation, kReplyTicks, kTurnaroundPauseMs);
    SetState(tf1EcmConnect);
    return true;
  };
  auto command = [this](uint8_t fcf) {
    ecmCommand_ = fcf;
    eopTries_ = 0;
    SetState(tf1PrepEOP);
    return true;
  };
  const TFrameKind kind = LastFrame.Kind;
  if (kind == TFrameKind::Rnr) {
    // The receiver is busy: RR asks again, for about a minute.
    if (++ecmRnrRounds_ > 20) return Fail(ecFaxNoAnswer);
    return command(fcRR);
  }
  ecmRnrRounds_ = 0;
  if (kind == TFrameKind::Ppr && ecmCommand_ != fcEOR) {
    TEcmFrameMap wanted;
    const int frames = ecmFrames_.FramesInBlock(ecmBlock_);
    if (!DecodeEcmPpr(LastFrame.Info, wanted)) return command(ecmCommand_);  // damaged: ask again
    // Only frames the block has; a map naming none of them asks for all.
    const TEcmFrameMap all = EcmAllFrames(frames);
    for (size_t i = 0; i < wanted.size(); ++i) wanted[i] &= all[i];
    if (EcmFramesWanted(wanted, frames) == 0) wanted = all;
    ecmWanted_ = wanted;
    if (++ecmPprRounds_ < 4) return sendAgain(wanted);
    // Four rounds have not mended the block: a lower speed, or give it up.
    ecmPprRounds_ = 0;
    const int lower = LowerSpeedIndex(speedIndex_, modemCaps_, remote_.Speeds);
    if (lower == 0) return command(fcEOR);
    speedIndex_ = lower;
    return command(fcCTC);
  }
  if (kind == TFrameKind::Ctr && ecmCommand_ == fcCTC) {
    SetSessionParams(SpeedRow(speedIndex_).Bps, fine_, wide_ ? 1 : 0, true, SessionTwoDim);
    return sendAgain(ecmWanted_);
  }
  if (kind == TFrameKind::Err && ecmCommand_ == fcEOR) return Fail(ecFaxSessionError);
  if (kind != TFrameKind::Mcf || ecmCommand_ == fcCTC || ecmCommand_ == fcEOR) return command(ecmCommand_);
  // MCF: the block is complete.
  ecmPprRounds_ = 0;
  if (!EcmBlockIsLast()) {
    ++ecmBlock_;
    return sendAgain(EcmAllFrames(ecmFrames_.FramesInBlock(ecmBlock_)));
  }
  ++ecmPageCounter_;
  return PageConfirmed();
}

bool TFaxSendEngine::Do1SendDCN(const TModemReply& r) {
  if (r.Kind != TReplyKind::Connect) return true;
  SendFrame(fcDCN, {}, true);
  StartTimer(kReplyTicks);
  SetState(tf1Hangup);
  return true;
}

bool TFaxSendEngine::Do1Hangup(const TModemReply& r) {
  if (r.Kind != TReplyKind::Ok) return true;
  SendCommand("ATH", kHangupTicks);
  SetState(tf1WaitHngp);
  return true;
}

bool TFaxSendEngine::Do1WaitHngp(const TModemReply& r) {
  if (r.Kind != TReplyKind::Ok) return true;
  SetState(tfClose);
  return true;
}

// ---- Class 2 / 2.0 post page ----

bool TFaxSendEngine::Do2SendEOP() {
  SetProgress(pcSendingEop);
  SetState(FaxClass == kClass2 ? tf2WaitFPTS : tf20ChckPg);
  return true;
}

bool TFaxSendEngine::Do2WaitFPTS(const TModemReply& r) {
  if (r.Kind != TReplyKind::Ok) return Fail(ecFaxSessionError);
  SendCommand(postPageFrame_ == fcEOP ? "AT+FET=2" : postPageFrame_ == fcEOM ? "AT+FET=1" : "AT+FET=0");
  SetState(tf2WaitFET);
  return true;
}

bool TFaxSendEngine::ParsePageResult(char digit) {
  switch (digit) {
    case '1':
    case '3':
      SetProgress(pcPageOk);
      return true;
    case '2':
      SetProgress(pcPageError);
      SetState(tf2WaitPgOK);
      return true;
    case '4':
    case '5':
      return Fail(ecCancelRequested);
    default:
      return Fail(ecFaxPageError);
  }
}

bool TFaxSendEngine::Do2WaitFET(const TModemReply& r) {
  if (r.Kind == TReplyKind::PageResult) return ParsePageResult(r.Digit);
  if (r.Kind == TReplyKind::Ok) SetState(morePages_ && newParams_ ? tf2SndNwPrm : tf2NextPage);
  return true;
}

bool TFaxSendEngine::Do2WaitPgOK(const TModemReply& r) {
  if (r.Kind != TReplyKind::Ok) {
    if (r.Report) return true;
    return Fail(ecFaxSessionError);
  }
  if (++retransmits_ > 2) {
    SendRaw("AT+FKS\r");
    return Fail(ecFaxSessionError);
  }
  // Back to the page just sent.
  sendingCover_ = sentCover_;
  int rc = ecOK;
  if (sendingCover_ && coverIsOfa_) {
    rc = coverOfa_.Open(coverFile_);
    if (rc == ecOK) rc = coverOfa_.LocatePage(1, &pageHeader_);
  } else if (!sendingCover_) {
    rc = LocatePage(sentPage_);
  }
  if (rc != ecOK) return Fail(rc < -1000 ? ecFaxBadFormat : rc);
  SendCommand("AT+FDT", kFdtTicks);
  SetState(tf2GetParams);
  return true;
}

bool TFaxSendEngine::Do2SndNwPrm() {
  if (!morePages_) {
    SetState(tfClose);
    return true;
  }
  SendCommand(Class2Command(Class2Texts(FaxClass).SendCaps) + "=" + ResolutionChar());
  SetState(tf2GetParams);
  return true;
}

bool TFaxSendEngine::Do2NextPage() {
  if (!morePages_) {
    SetState(tfClose);
    return true;
  }
  SendCommand("AT+FDT", kFdtTicks);
  SetState(tf2GetParams);
  return true;
}

bool TFaxSendEngine::Do20ChckPg(const TModemReply& r) {
  if (r.Kind == TReplyKind::Ok) {
    SetProgress(pcPageOk);
    SetState(morePages_ && newParams_ ? tf2SndNwPrm : tf2NextPage);
    return true;
  }
  if (r.Kind == TReplyKind::Error) {
    SetProgress(pcPageError);
    SendCommand("AT+FPS?");
    SetState(tf2WaitPgOK);
    return true;
  }
  // Report lines (the hang-up code, already taken, and the page status
  // "+FPS:" that Class 2.0 modems send before their OK) are not results.
  if (r.Report) return true;
  return Fail(ecFaxPageError);
}

// ---- endings ----

bool TFaxSendEngine::DoClose() {
  CloseFiles();
  SetProgress(pcFinished);
  notifier_.Log(LogTransmitOk);
  SwitchAtEnd();
  SetState(tfGetEntry);
  return true;
}

bool TFaxSendEngine::DoCompleteOK() {
  notifier_.Status(false, true);
  active_ = false;
  ReleaseTriggers();
  SetState(tfDone);
  notifier_.Finish(LastError);
  return false;
}

bool TFaxSendEngine::DoAbort() {
  CloseFiles();
  notifier_.Log(LogTransmitFail);
  HangUp(std::exchange(callLost_, false));
  SwitchAtEnd();
  if (!EndAfterError()) {
    SetState(tfGetEntry);
    return true;
  }
  SetProgress(pcUserAbort);
  return DoCompleteOK();
}

int64_t TFaxSendEngine::BytesDone() {
  if (!active_) return 0;
  if (ecm_ && ecmFrames_.PageBytes() > 0 && bytesSent_ >= pageLength_) return EcmBytesDone();
  return std::max<int64_t>(0, bytesSent_ - port_.OutBuffUsed());
}

// Under error correction the page is read whole before its first block
// goes: the bytes done are the page's share of coded data that has left
// the modem's buffer (blocks confirmed or sent, and the part of the current
// carrier gone), scaled to the stored page's length.
int64_t TFaxSendEngine::EcmBytesDone() {
  const double before = static_cast<double>(ecmFrames_.BytesBefore(ecmBlock_));
  const double thisBlock = static_cast<double>(ecmFrames_.BytesBefore(ecmBlock_ + 1)) - before;
  double carrier = 1.0;
  // Frames sent again count nothing more: their block's share is done.
  if (ecmFirstPass_ && (state_ == tf1EcmSend || state_ == tfDrainPage)) {
    const int64_t gone = std::max<int64_t>(0, static_cast<int64_t>(ecmOutSent_) - port_.OutBuffUsed());
    carrier = ecmCarrierBytes_ > 0 ? static_cast<double>(gone) / static_cast<double>(ecmCarrierBytes_) : 1.0;
  } else if (state_ == tf1EcmConnect && ecmFirstPass_) {
    carrier = 0.0;
  }
  const double done = (before + carrier * thisBlock) / static_cast<double>(ecmFrames_.PageBytes());
  return std::clamp<int64_t>(static_cast<int64_t>(done * static_cast<double>(pageLength_)), 0, pageLength_);
}

}  // namespace orv
