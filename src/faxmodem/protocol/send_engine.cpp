#include "faxmodem/protocol/send_engine.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <ctime>
#include <utility>

#include "faximage/fax_font.h"
#include "faximage/readers/text_reader.h"
#include "faximage/t4_coder.h"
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
    "tfSendPage", "tfDrainPage", "tf1PageEnd", "tf1PrepEOP", "tf1SendEOP", "tf1WaitMPS",
    "tf1WaitEOP", "tf1WaitMCF", "tf1SendDCN", "tf1Hangup", "tf1WaitHngp", "tf2SendEOP",
    "tf2WaitFPTS", "tf2WaitFET", "tf2WaitPgOK", "tf2SndNwPrm", "tf2NextPage", "tf20ChckPg",
    "tfClose", "tfCompleteOK", "tfAbort", "tfDone"};

const uint8_t kBlankLine[6] = {0x00, 0x80, 0xB2, 0x59, 0x01, 0x00};
constexpr int kBlankLinesAtPageStart = 8;
constexpr int kTextCoverLeftMargin = 50;

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Holds(const std::string& line, const char* what) { return line.find(what) != std::string::npos; }

// "+FXXX:" prefix match: the reply name followed by ':' or the end.
bool IsReply(const std::string& line, const std::string& prefix) {
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  return line.size() == prefix.size() || line[prefix.size()] == ':' || line[prefix.size()] == ' ';
}

std::string AfterColon(const std::string& line) {
  const auto colon = line.find(':');
  return colon == std::string::npos ? std::string() : line.substr(colon + 1);
}

std::vector<int> ParseValues(const std::string& line) {
  std::vector<int> values;
  int value = 0;
  bool any = false;
  for (char c : AfterColon(line) + ",") {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      value = std::min(value * 10 + (c - '0'), 99999);
      any = true;
    } else if (c == ',') {
      values.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  return values;
}

std::string QuotedText(const std::string& line) {
  std::string text = AfterColon(line);
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1).substr(0, 20);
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

void TFaxSendEngine::Cancel() {
  if (state_ == tfNone || state_ == tfDone || state_ == tfAbort) return;
  cancelled_ = true;
  port_.FlushOutBuffer();
  SetProgress(pcUserAbort);
  Fail(ecCancelRequested);
}

bool TFaxSendEngine::Fail(int code) {
  LastError = code;
  notifier_.Error(code);
  SetState(tfAbort);
  return true;
}

bool TFaxSendEngine::EndAfterError() const {
  return cancelled_ || (Flags & sfExitOnError) || ((Flags & sfAbortNoConnect) && dialFailure_);
}

void TFaxSendEngine::RunMachine() {
  while (active_) {
    TakePendingCancel();
    if (!Step()) break;
  }
}

bool TFaxSendEngine::WaitsForReply(TSendState s) const {
  return (s >= tf1Init1 && s <= tf2Init3) || (s >= tf1Connect && s <= tf2GetParams) || s == tf1PageEnd ||
         (s >= tf1SendEOP && s <= tf1WaitHngp) || (s >= tf2WaitFPTS && s <= tf2WaitPgOK) || s == tf20ChckPg;
}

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
    if (frameError_) {
      const int code = frameError_;
      frameError_ = 0;
      return Fail(code);
    }
    if (!line) return TimerExpiredNow() ? OnReplyTimeout() : false;
    if (!CommonReplyChecks()) return true;
  } else if (InDataPhase(state_)) {
    while (ReadReplyLine())
      if (DataPhaseEnded()) return true;
  }
  switch (state_) {
    case tfNone: return false;
    case tfGetEntry: return DoGetEntry();
    case tfInit: return DoInit();
    case tf1Init1: return DoInitReply(tfDial, {});
    case tf2Init1: {
      const auto& t = Class2Texts(FaxClass);
      return DoInitReply(FaxClass == kClass2_0 ? tf2Init1A : tf2Init2,
                         Class2Command(t.StationId) + "=\"" + StationId + "\"");
    }
    case tf2Init1A: return DoInitReply(tf2Init1B, "AT+FLO=2");
    case tf2Init1B: return DoInitReply(tf2Init2, "AT+FNR=1,1,1,0");
    case tf2Init2: {
      const auto& t = Class2Texts(FaxClass);
      std::string caps = Class2Command(t.SendCaps) + "=" + ResolutionChar() + "," +
                         SpeedRow(TopSpeedIndex(modemCaps_, DesiredBps)).Class2Code + "," +
                         (pageHeader_.Wide() ? "1" : "0") + ",2,0," +
                         (DesiredEcm ? "1" : "0") + ",0,0";
      return DoInitReply(tf2Init3, caps);
    }
    case tf2Init3: return DoInitReply(tfDial, {});
    case tfDial: return DoDial();
    case tfRetryWait:
      if (!TimerExpiredNow()) return false;
      SetState(tfDial);
      return true;
    case tf1Connect: return Do1Connect();
    case tf1SendTSI: return Do1SendTSI();
    case tf1TSIRespns: return Do1TSIRespns();
    case tf1DCSRspns: return Do1DCSRspns();
    case tf1TrainStrt: return Do1TrainStrt();
    case tf1TrainFnsh: return Do1TrainFnsh();
    case tf1WaitCFR: return Do1WaitCFR();
    case tf1WaitPgCn: return Do1WaitPgCn();
    case tf2Connect: return Do2Connect();
    case tf2GetParams: return Do2GetParams();
    case tfWaitXon: return DoWaitXon();
    case tfWaitFrHead: return DoWaitFrHead();
    case tfSndPgeHdr: return DoSndPgeHdr();
    case tfOpenCover: return DoOpenCover();
    case tfSendCover: return DoSendCover();
    case tfPrepPage: return DoPrepPage();
    case tfSendPage: return DoSendPage();
    case tfDrainPage: return DoDrainPage();
    case tf1PageEnd: return Do1PageEnd();
    case tf1PrepEOP: return Do1PrepEOP();
    case tf1SendEOP: return Do1SendEOP();
    case tf1WaitMPS: return Do1WaitMPS();
    case tf1WaitEOP: return true;  // never entered: post-page answers are read in tf1WaitMCF
    case tf1WaitMCF: return Do1WaitMCF();
    case tf1SendDCN: return Do1SendDCN();
    case tf1Hangup: return Do1Hangup();
    case tf1WaitHngp: return Do1WaitHngp();
    case tf2SendEOP: return Do2SendEOP();
    case tf2WaitFPTS: return Do2WaitFPTS();
    case tf2WaitFET: return Do2WaitFET();
    case tf2WaitPgOK: return Do2WaitPgOK();
    case tf2SndNwPrm: return Do2SndNwPrm();
    case tf2NextPage: return Do2NextPage();
    case tf20ChckPg: return Do20ChckPg();
    case tfClose: return DoClose();
    case tfCompleteOK: return DoCompleteOK();
    case tfAbort: return DoAbort();
    case tfDone: return false;
  }
  return false;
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

// The checks every reply line passes first: error lines and hang-up reports
// are fatal except where a state handles them. False when the session failed.
bool TFaxSendEngine::CommonReplyChecks() {
  const bool errorHandled = state_ == tf1PageEnd || state_ == tf1SendEOP || state_ == tf1WaitEOP ||
                            state_ == tf1WaitMCF || state_ == tf20ChckPg || state_ == tf2WaitPgOK ||
                            (state_ >= tf1Init1 && state_ <= tf2Init3);
  if (IsErrorLine(Line) && !errorHandled) {
    Fail(ecFaxBadModemResult);
    return false;
  }
  if (TakeHangupReport() && state_ != tf2WaitFET && state_ != tf20ChckPg) {
    Fail(ecFaxBadModemResult);
    return false;
  }
  return true;
}

bool TFaxSendEngine::TakeHangupReport() {
  if (FaxClass == kClass1) return false;
  const std::string hangup = std::string("F") + Class2Texts(FaxClass).Hangup;
  if (Line.size() <= 1 || Line.compare(1, hangup.size(), hangup) != 0) return false;
  const auto values = ParseValues(Line);
  HangupResult = values.empty() ? 0 : values[0];
  return true;
}

bool TFaxSendEngine::InDataPhase(TSendState s) const { return s >= tfWaitFrHead && s <= tfDrainPage; }

// A result line while the modem takes page data means the data phase is
// over: the far end hung up or the carrier was lost (NO CARRIER, a Class 2
// hang-up report), the modem failed (ERROR) or left data mode early (OK).
// Only the OK that follows a Class 1 page's DLE ETX is the page's end.
bool TFaxSendEngine::DataPhaseEnded() {
  if (FaxClass == kClass1 && state_ == tfDrainPage && IsOkLine(Line)) {
    pageEndOk_ = true;
    return false;
  }
  if (!TakeHangupReport() && !IsNoCarrierLine(Line) && !IsErrorLine(Line) && !IsOkLine(Line)) return false;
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
  remoteKnown_ = false;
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

bool TFaxSendEngine::DoInitReply(TSendState next, const std::string& command) {
  if (!IsOkLine(Line)) return Fail(ecFaxInitError);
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
bool TFaxSendEngine::DoDialReply() {
  if (Holds(Line, "BUSY") || Holds(Line, "ANSWER")) {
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
  if (Holds(Line, "VOICE") || Holds(Line, "VCON")) code = ecFaxVoiceCall;
  else if (Holds(Line, "NO DIAL")) code = ecFaxNoDialTone;
  else if (IsNoCarrierLine(Line)) code = ecFaxNoCarrier;
  if (code == 0) return false;
  dialFailure_ = true;
  Fail(code);
  return true;
}

// ---- Class 1 negotiation ----

void TFaxSendEngine::OnFrameReceived() {
  if (Frame.size() < 3) return;
  const uint8_t fcf = Frame[2];
  const std::span<const uint8_t> info(Frame.data() + 3, Frame.size() - 3);
  if (FcfIs(fcf, fcCSI) || FcfIs(fcf, fcTSI)) {
    RemoteStationId = StationIdFromInfo(info.subspan(0, std::min<size_t>(info.size(), 20)));
    SetProgress(pcGotRemoteId);
  } else if (FcfIs(fcf, fcDIS)) {
    remote_ = DecodeDis(info);
    remoteKnown_ = true;
    ChooseSpeed();
  } else if (FcfIs(fcf, fcCFR)) {
    cfrReceived_ = true;
  } else if (FcfIs(fcf, fcFTT)) {
    retrain_ = true;
    // No lower speed left: the session keeps the last speed tried.
    const int lower = LowerSpeedIndex(speedIndex_, modemCaps_, remote_.Speeds);
    if (lower == 0) frameError_ = ecFaxTrainError;
    else speedIndex_ = lower;
  } else if (FcfIs(fcf, fcDCN)) {
    frameError_ = ecCancelRequested;
  }
}

void TFaxSendEngine::ChooseSpeed() {
  speedIndex_ = BestSpeedIndex(modemCaps_, remote_.Speeds, DesiredBps);
  if (speedIndex_ == 0) speedIndex_ = 1;
  scanTimeCode_ = remote_.ScanTimeCode;
  if ((pageHeader_.Fine() && !remote_.Fine) || (pageHeader_.Wide() && !remote_.Wide)) {
    frameError_ = ecFaxBadMachine;
    return;
  }
  SetProgress(pcGotParams);
}

bool TFaxSendEngine::Do1Connect() {
  if (IsConnectLine(Line)) {
    if (ProgressCode == pcDialing) SetProgress(pcConnecting);
    BeginFrame();
    StartTimer(kReplyTicks);
    return true;
  }
  if (IsOkLine(Line)) {
    if (FrameReady && FrameFinal) {
      SendCommand("AT+FTH=3", kReplyTicks, kTurnaroundPauseMs);
      SetState(tf1SendTSI);
    } else {
      SendCommand("AT+FRH=3");
    }
    return true;
  }
  DoDialReply();
  return true;
}

bool TFaxSendEngine::Do1SendTSI() {
  if (!IsConnectLine(Line)) return true;
  SendFrame(fcTSI, StationIdInfo(StationId), false);
  StartTimer(kReplyTicks);
  SetState(tf1TSIRespns);
  return true;
}

bool TFaxSendEngine::Do1TSIRespns() {
  if (!IsConnectLine(Line)) return true;
  fine_ = pageHeader_.Fine();
  wide_ = pageHeader_.Wide();
  TDcsValues dcs{speedIndex_, fine_, wide_, scanTimeCode_};
  SendFrame(fcDCS, DcsInfo(dcs), true);
  SetSessionParams(SpeedRow(speedIndex_).Bps, fine_, wide_ ? 1 : 0, false);
  minBytesPerLine_ = MinBytesPerLine(scanTimeCode_, fine_, SessionSpeed);
  StartTimer(kReplyTicks);
  SetState(tf1DCSRspns);
  return true;
}

bool TFaxSendEngine::Do1DCSRspns() {
  if (!IsOkLine(Line)) return true;
  SendCommand(std::string("AT+FTM=") + SpeedRow(speedIndex_).TrainModulation);
  SetState(tf1TrainStrt);
  return true;
}

bool TFaxSendEngine::Do1TrainStrt() {
  if (IsNoCarrierLine(Line)) return Fail(ecFaxTrainError);
  if (!IsConnectLine(Line)) return true;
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

bool TFaxSendEngine::Do1TrainFnsh() {
  if (IsNoCarrierLine(Line)) return CallLost();
  if (!IsOkLine(Line)) return true;
  if (Flags & sfSoftwareFlow) port_.SWFlowDisable();
  cfrReceived_ = retrain_ = false;
  FrameReady = FrameFinal = false;
  SendCommand("AT+FRH=3", kReplyTicks, kTurnaroundPauseMs);
  SetState(tf1WaitCFR);
  return true;
}

bool TFaxSendEngine::Do1WaitCFR() {
  if (IsConnectLine(Line)) {
    BeginFrame();
    StartTimer(kReplyTicks);
    return true;
  }
  if (!IsOkLine(Line)) {
    if (IsNoCarrierLine(Line)) SendCommand("AT+FRH=3");
    return true;
  }
  if (!(FrameReady && FrameFinal)) {
    SendCommand("AT+FRH=3");
    return true;
  }
  if (cfrReceived_) {
    SendCommand(std::string("AT+FTM=") + SpeedRow(speedIndex_).PageModulation, kReplyTicks, kTurnaroundPauseMs);
    SetState(tf1WaitPgCn);
  } else {
    SendCommand("AT+FTH=3");
    SetState(tf1TSIRespns);
  }
  return true;
}

// A Class 1 modem takes page data as soon as it answers CONNECT and sends
// no XON for it, so the XON wait would only put a second of idle carrier in
// front of every page. It is kept with software flow control, where the
// modem's XON/XOFF does pace the data.
bool TFaxSendEngine::Do1WaitPgCn() {
  if (!IsConnectLine(Line)) return true;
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

bool TFaxSendEngine::Do2Connect() {
  const auto& t = Class2Texts(FaxClass);
  if (IsReply(Line, Class2Reply(t.Connection))) {
    SetProgress(pcConnecting);
    StartTimer(kReplyTicks);
    SetState(tf2GetParams);
    return true;
  }
  if (!DoDialReply()) StartTimer(kReplyTicks);
  return true;
}

bool TFaxSendEngine::Do2GetParams() {
  const auto& t = Class2Texts(FaxClass);
  if (IsReply(Line, Class2Reply(t.RemoteCaps))) {
    const auto v = ParseValues(Line);
    const bool fine = !v.empty() && v[0] != 0, wide = v.size() > 2 && v[2] != 0;
    if ((pageHeader_.Fine() && !fine) || (pageHeader_.Wide() && !wide)) return Fail(ecFaxBadMachine);
    SetProgress(pcGotParams);
  } else if (IsReply(Line, Class2Reply(t.RemoteCsi))) {
    RemoteStationId = QuotedText(Line);
    SetProgress(pcGotRemoteId);
  } else if (IsReply(Line, Class2Reply(t.SessionParams))) {
    const auto v = ParseValues(Line);
    const int speed = v.size() > 1 ? std::clamp(v[1], 0, 5) + 1 : 4;
    SetSessionParams(SpeedRow(speed).Bps, !v.empty() && v[0], static_cast<uint8_t>(v.size() > 2 ? v[2] : 0),
                     v.size() > 5 && v[5]);
    scanTimeCode_ = v.size() > 7 ? std::clamp(v[7], 0, 7) : 0;
    minBytesPerLine_ = MinBytesPerLine(scanTimeCode_, SessionResolution, SessionSpeed);
    SetProgress(pcGotParams);
  } else if (IsOkLine(Line)) {
    SendCommand("AT+FDT", kFdtTicks);
  } else if (IsConnectLine(Line)) {
    if (FaxClass == kClass2_0) {
      StartTimer(kReplyTicks);
      SetState(tfWaitFrHead);
    } else {
      StartTimer(kXonTicks);
      SetState(tfWaitXon);
    }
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

void TFaxSendEngine::FillToBufferMinimum() { QueueZeros(BufferMinimum - port_.OutBuffUsed()); }

void TFaxSendEngine::QueueRenderedLine(const std::vector<uint8_t>& coded) {
  std::string out;
  AppendDleStuffed(out, coded);
  if (static_cast<int>(coded.size()) < minBytesPerLine_)
    out.append(static_cast<size_t>(minBytesPerLine_) - coded.size(), '\0');
  SendRaw(out);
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
  std::string blank(reinterpret_cast<const char*>(kBlankLine), sizeof kBlankLine);
  if (minBytesPerLine_ >= 7) blank.append(static_cast<size_t>(minBytesPerLine_ - 5), '\0');
  std::string lines;
  for (int i = 0; i < kBlankLinesAtPageStart; ++i) lines += blank;
  SendRaw(lines);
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
  while (port_.OutBuffFree() > kBlockSize) {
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
  SendRaw(std::string(reinterpret_cast<const char*>(kT4EndOfPage), sizeof kT4EndOfPage));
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
// stored. 0 or an error.
int TFaxSendEngine::FillPageData() {
  TOfaReader& reader = (sendingCover_ && coverIsOfa_) ? coverOfa_ : file_;
  const bool records = pageHeader_.LineRecords();
  while (staging_.size() < static_cast<size_t>(kBlockSize) && !pageDataDone_) {
    const int rc = records ? reader.ReadLineRecord(block_) : reader.ReadBlock(block_);
    if (rc < 0) return rc < -1000 ? ecFaxBadFormat : rc;
    packed_.clear();
    if (rc == 0) {
      pageDataDone_ = true;
      if (records) repacker_.Finish(packed_);
    } else {
      bytesSent_ += static_cast<int64_t>(block_.size());
      if (records) repacker_.Put(block_, packed_);
    }
    AppendDleStuffed(staging_, records ? std::span<const uint8_t>(
                                             reinterpret_cast<const uint8_t*>(packed_.data()), packed_.size())
                                       : std::span<const uint8_t>(block_));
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
  for (int blocks = 0; blocks < MaxSendCount; ++blocks) {
    if (port_.OutBuffUsed() > BufferMinimum || port_.OutBuffFree() < kBlockSize) break;
    const int rc = FillPageData();
    if (rc != ecOK) return Fail(rc);
    if (staging_.empty()) break;
    if (port_.OutBuffFree() < static_cast<int>(staging_.size())) break;
    SendRaw(staging_);
    staging_.clear();
    StartTimer(kPageTransferTicks);
    if (StatusDueWhileSending(ElapsedTime(started, port_.Clock()), StatusInterval, nextStatusSecs))
      notifier_.Status(false, false);
  }
  if (pageDataDone_ && staging_.empty()) {
    if (FaxClass == kClass1) SendRaw(std::string{kDLE, kETX});
    SetProgress(pcSendingPage);
    SetState(tfDrainPage);
    return true;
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
  morePageError_ = 0;
  AdvancePage();
  if (morePageError_) return Fail(morePageError_);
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

bool TFaxSendEngine::Do1PageEnd() {
  if (IsNoCarrierLine(Line) || IsErrorLine(Line)) return CallLost();
  if (!IsOkLine(Line)) return true;
  return StartPostPage();
}

bool TFaxSendEngine::StartPostPage() {
  eopTries_ = 0;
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

bool TFaxSendEngine::Do1SendEOP() {
  if (IsErrorLine(Line)) {
    SetState(tf1PrepEOP);
    return true;
  }
  if (!IsConnectLine(Line)) return true;
  SendFrame(postPageFrame_, {}, true);
  StartTimer(kReplyTicks);
  SetState(tf1WaitMPS);
  return true;
}

bool TFaxSendEngine::Do1WaitMPS() {
  if (IsNoCarrierLine(Line)) return CallLost();
  if (!IsOkLine(Line)) return true;
  FrameReady = FrameFinal = false;
  SendCommand("AT+FRH=3", kMcfTicks, kTurnaroundPauseMs);
  SetState(tf1WaitMCF);
  return true;
}

bool TFaxSendEngine::Do1WaitMCF() {
  if (IsErrorLine(Line)) {
    SetState(tf1PrepEOP);
    return true;
  }
  if (IsConnectLine(Line)) {
    BeginFrame();
    StartTimer(kReplyTicks);
    return true;
  }
  if (!IsOkLine(Line)) {
    if (IsNoCarrierLine(Line)) SetState(tf1PrepEOP);
    return true;
  }
  if (!(FrameReady && FrameFinal)) {
    SendCommand("AT+FRH=3");
    return true;
  }
  const uint8_t fcf = Frame.size() > 2 ? Frame[2] : 0;
  if (FcfIs(fcf, fcRTN)) return Fail(ecFaxSessionError);
  if (!FcfIs(fcf, fcMCF) && !FcfIs(fcf, fcRTP)) {
    SetState(tf1PrepEOP);
    return true;
  }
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

bool TFaxSendEngine::Do1SendDCN() {
  if (!IsConnectLine(Line)) return true;
  SendFrame(fcDCN, {}, true);
  StartTimer(kReplyTicks);
  SetState(tf1Hangup);
  return true;
}

bool TFaxSendEngine::Do1Hangup() {
  if (!IsOkLine(Line)) return true;
  SendCommand("ATH", kHangupTicks);
  SetState(tf1WaitHngp);
  return true;
}

bool TFaxSendEngine::Do1WaitHngp() {
  if (!IsOkLine(Line)) return true;
  SetState(tfClose);
  return true;
}

// ---- Class 2 / 2.0 post page ----

bool TFaxSendEngine::Do2SendEOP() {
  SetProgress(pcSendingEop);
  SetState(FaxClass == kClass2 ? tf2WaitFPTS : tf20ChckPg);
  return true;
}

bool TFaxSendEngine::Do2WaitFPTS() {
  if (!IsOkLine(Line)) return Fail(ecFaxSessionError);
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

bool TFaxSendEngine::Do2WaitFET() {
  const auto& t = Class2Texts(FaxClass);
  if (IsReply(Line, Class2Reply(t.PageResult))) {
    const std::string values = AfterColon(Line);
    const auto digit = values.find_first_not_of(' ');
    return ParsePageResult(digit == std::string::npos ? '?' : values[digit]);
  }
  if (IsOkLine(Line)) SetState(morePages_ && newParams_ ? tf2SndNwPrm : tf2NextPage);
  return true;
}

bool TFaxSendEngine::Do2WaitPgOK() {
  if (!IsOkLine(Line)) {
    if (Line.compare(0, 2, "+F") == 0) return true;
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

bool TFaxSendEngine::Do20ChckPg() {
  if (IsOkLine(Line)) {
    SetProgress(pcPageOk);
    SetState(morePages_ && newParams_ ? tf2SndNwPrm : tf2NextPage);
    return true;
  }
  if (IsErrorLine(Line)) {
    SetProgress(pcPageError);
    SendCommand("AT+FPS?");
    SetState(tf2WaitPgOK);
    return true;
  }
  // Report lines (the hang-up code, already taken, and the page status
  // "+FPS:" that Class 2.0 modems send before their OK) are not results.
  if (Line.compare(0, 2, "+F") == 0) return true;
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
  return std::max<int64_t>(0, bytesSent_ - port_.OutBuffUsed());
}

}  // namespace orv
