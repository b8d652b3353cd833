#include "modem_line.h"

#include <spandsp.h>

#include <algorithm>
#include <cstdio>

#include "line_log.h"

namespace orv::peer {
namespace {

constexpr int64_t kRingPeriodSamples = 6 * kSampleRate;       // RING every 6 s of line time
constexpr int64_t kFarEndHangupDelay = kSampleRate;           // far end drops 1 s after phase E
constexpr int64_t kSettleSamples = kSampleRate * 3 / 2;       // then the run ends 1.5 s later
constexpr int kReadChunk = 512;

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

const char* CallEventName(int event) {
  switch (event) {
    case AT_CALL_EVENT_CONNECTED: return "CONNECTED";
    case AT_CALL_EVENT_ANSWERED: return "ANSWERED";
    case AT_CALL_EVENT_BUSY: return "BUSY";
    case AT_CALL_EVENT_HANGUP: return "HANGUP";
    case AT_CALL_EVENT_ALERTING: return "ALERTING";
    default: return "other";
  }
}

}  // namespace

std::string SessionTimeField(int64_t endSample, int64_t startSample) {
  char field[48];
  std::snprintf(field, sizeof field, " session_time=%.1f", LineSeconds(endSample - startSample));
  return field;
}

void PrintResultLine(const FarEndResult& r, const std::string& ending, double lineSeconds,
                     double wallSeconds, const std::string& extra) {
  const std::string status = r.finished ? r.status : ending;
  std::printf("code=%d status=%s pages=%d resolution=%s bit_rate=%d ecm=%d coding=%s bad_rows=%d remote_id=%s "
              "line_time=%.1f wall_time=%.1f end=%s%s\n",
              r.finished ? r.code : -1, Quoted(status).c_str(), r.pages,
              ResolutionName(r.yResolution).c_str(), r.bitRate, r.ecm ? 1 : 0, r.coding.c_str(), r.badRows,
              Quoted(r.remoteId).c_str(), lineSeconds, wallSeconds, Quoted(ending).c_str(),
              extra.c_str());
  std::fflush(stdout);
}

ModemLine::ModemLine(const FaxlineOptions& options, PtyPort& port)
    : options_(options), port_(port), pacer_(options.timeScale), toModem_(options.corruptBytes),
      toDte_(options.corruptBytes) {
  modem_ = t31_init(nullptr, &ModemLine::AtTx, this, &ModemLine::ModemControl, this, nullptr,
                    nullptr);
  t31_set_transmit_on_idle(modem_, 1);
  LineLog::Attach(t31_get_logging_state(modem_), "T31");
}

ModemLine::~ModemLine() {
  far_.reset();
  if (modem_ != nullptr) t31_free(modem_);
}

void DataCorrupter::StartCarrier() {
  inData_ = !done_ && left_ > 0;
  offset_ = 0;
  afterDle_ = false;
}

void DataCorrupter::Pass(char* bytes, size_t length) {
  constexpr int64_t kFirst = 4000, kEvery = 3000;
  constexpr char kDleByte = 0x10, kEtxByte = 0x03;
  for (size_t i = 0; i < length && inData_; ++i) {
    const char b = bytes[i];
    if (afterDle_) {
      afterDle_ = false;
      if (b == kEtxByte) {
        inData_ = false;
        if (damaged_ > 0) done_ = true;
      }
      ++offset_;
      continue;
    }
    if (b == kDleByte) {
      afterDle_ = true;
      ++offset_;
      continue;
    }
    if (offset_ >= kFirst && (offset_ - kFirst) % kEvery == 0 && left_ > 0 && (b ^ 0x01) != kDleByte) {
      bytes[i] = static_cast<char>(b ^ 0x01);
      --left_;
      ++damaged_;
    }
    ++offset_;
  }
}

int ModemLine::AtTx(at_state_t*, void* user, const uint8_t* data, size_t length) {
  auto* self = static_cast<ModemLine*>(user);
  std::string bytes(reinterpret_cast<const char*>(data), length);
  self->toDte_.Pass(bytes.data(), bytes.size());
  // A CONNECT to the DTE starts a carrier's data in both directions.
  self->fromModemTail_ += bytes;
  if (self->fromModemTail_.find("CONNECT\r\n") != std::string::npos) {
    self->toDte_.StartCarrier();
    self->toModem_.StartCarrier();
    self->fromModemTail_.clear();
  } else if (self->fromModemTail_.size() > 16) {
    self->fromModemTail_.erase(0, self->fromModemTail_.size() - 16);
  }
  LineLog::ToDte(bytes.data(), static_cast<int>(bytes.size()));
  self->port_.Write(bytes.data(), static_cast<int>(bytes.size()));
  return static_cast<int>(length);
}

int ModemLine::ModemControl(t31_state_t*, void* user, int op, const char* num) {
  return static_cast<ModemLine*>(user)->OnModemControl(op, num);
}

// Called from inside the modem: call events are only queued here and raised
// from the main loop.
int ModemLine::OnModemControl(int op, const char* num) {
  switch (op) {
    case AT_MODEM_CONTROL_CALL:
      LineLog::Note(std::string("DTE dials ") + (num != nullptr ? num : ""));
      if (options_.mode == LineMode::Answer && !far_) {
        offHook_ = true;
        StartFarEnd(false);
        pendingEvents_.push_back(AT_CALL_EVENT_CONNECTED);
      } else {
        pendingEvents_.push_back(AT_CALL_EVENT_BUSY);
      }
      return 0;
    case AT_MODEM_CONTROL_ANSWER:
      if (!ringing_) return -1;  // ATA without a call: ERROR
      LineLog::Note("DTE answers");
      ringing_ = false;
      offHook_ = true;
      StartFarEnd(true);
      pendingEvents_.push_back(AT_CALL_EVENT_ANSWERED);
      return 0;
    case AT_MODEM_CONTROL_HANGUP:
    case AT_MODEM_CONTROL_ONHOOK:
      if (offHook_) LineLog::Note("DTE hangs up");
      offHook_ = false;
      if (InCall()) DropFarEnd("the DTE hung up");
      return 0;
    case AT_MODEM_CONTROL_CTS:
      // The modem's transmit buffer is full (nullptr) or has room again.
      if ((num == nullptr) != port_.InputHeld())
        LineLog::Note(num == nullptr ? "modem buffer full: XOFF" : "modem buffer has room: XON");
      port_.HoldInput(num == nullptr);
      return 0;
    default:
      return 0;
  }
}

void ModemLine::StartFarEnd(bool callingParty) {
  FarEndSettings s;
  s.callingParty = callingParty;
  s.stationId = options_.stationId;
  s.maxBps = options_.maxBps;
  s.fineAllowed = options_.fineAllowed;
  s.ecm = options_.ecm;
  s.oneDimensionalOnly = options_.oneDimensionalOnly;
  if (options_.mode == LineMode::Answer) s.rxFile = options_.rxFile;
  else s.txFile = options_.txFile;
  s.logTag = "FAR";
  far_ = std::make_unique<FarEnd>(s);
}

void ModemLine::DropFarEnd(const std::string& why) {
  LineLog::Note("line dropped: " + why);
  far_->Terminate();
}

// Bytes go in one at a time: the modem treats a whole buffer in the mode it
// started in, so DLE ETX followed by a command, or a byte that aborts a
// receive, would otherwise lose the rest of the buffer.
void ModemLine::FeedDteBytes() {
  char buffer[kReadChunk];
  const int got = port_.Read(buffer, kReadChunk - static_cast<int>(unfed_.size()));
  if (got > 0) {
    if (firstDteSample_ < 0) firstDteSample_ = lineSamples_;
    unfed_.append(buffer, static_cast<size_t>(got));
    lastDteByteWall_ = pacer_.WallSeconds();
  }
  LineLog::FlushToDte();
  size_t fed = 0;
  while (fed < unfed_.size() && !port_.InputHeld()) {
    toModem_.Pass(&unfed_[fed], 1);
    t31_at_rx(modem_, &unfed_[fed], 1);
    ++fed;
  }
  LineLog::Bytes("DTE>", unfed_.data(), static_cast<int>(fed));
  unfed_.erase(0, fed);
}

// A DTE that sets B0 (drops DTR) or closes the port during a call ends it.
void ModemLine::WatchDteLines() {
  const bool dtrDropped = port_.DtrDropped();
  const bool dtrFell = dtrDropped && !dtrWasDropped_;
  dtrWasDropped_ = dtrDropped;
  const bool portClosed = port_.DteSeen() && !port_.DteAttached();
  if (portClosed && dteClosedSample_ < 0) dteClosedSample_ = lineSamples_;
  if (!offHook_ || !(dtrFell || portClosed)) return;
  if (InCall()) DropFarEnd(dtrFell ? "the DTE dropped DTR" : "the DTE closed the port");
  offHook_ = false;
  t31_call_event(modem_, AT_CALL_EVENT_HANGUP);
}

void ModemLine::RaisePendingEvents() {
  std::vector<int> events;
  events.swap(pendingEvents_);
  for (int event : events) {
    LineLog::Note(std::string("call event ") + CallEventName(event));
    t31_call_event(modem_, event);
  }
}

// The far end calls once the DTE has been quiet for a moment: a RING in the
// middle of its initialisation would make the far end time out.
void ModemLine::RingTheDte() {
  if (options_.mode != LineMode::Call || far_ || noAnswer_) return;
  if (!ringing_) {
    const bool settled = port_.DteSeen() && port_.DteAttached() &&
                         pacer_.WallSeconds() - lastDteByteWall_ >= options_.quietSeconds;
    if (!settled) return;
    ringing_ = true;
    nextRingSample_ = lineSamples_;
  }
  if (lineSamples_ < nextRingSample_) return;
  if (rings_ == options_.maxRings) {
    ringing_ = false;
    noAnswer_ = true;
    return;
  }
  ++rings_;
  nextRingSample_ += kRingPeriodSamples;
  LineLog::Note("RING " + std::to_string(rings_));
  t31_call_event(modem_, AT_CALL_EVENT_ALERTING);  // may answer at once (S0)
}

// One 20 ms block each way. The modem runs on hook too: some of its replies
// (the OK after +FTS, after sent data, after ATH) come out of t31_tx().
void ModemLine::ExchangeAudio() {
  int16_t fromModem[kBlockSamples];
  int16_t fromFar[kBlockSamples] = {};
  const int made = t31_tx(modem_, fromModem, kBlockSamples);
  std::fill(fromModem + std::max(made, 0), fromModem + kBlockSamples, int16_t{0});
  if (InCall()) far_->Transmit(fromFar, kBlockSamples);
  t31_rx(modem_, fromFar, kBlockSamples);
  if (InCall()) far_->Receive(fromModem, kBlockSamples);
  lineSamples_ += kBlockSamples;
  LineLog::SetLineSamples(lineSamples_);
}

// When the far end has finished the line goes dead a moment later.
void ModemLine::HangUpAfterFarEnd() {
  if (!far_ || !far_->Result().finished) return;
  if (farEndDoneSample_ < 0) farEndDoneSample_ = lineSamples_;
  if (offHook_ && lineSamples_ - farEndDoneSample_ >= kFarEndHangupDelay) {
    LineLog::Note("far end hangs up");
    offHook_ = false;
    t31_call_event(modem_, AT_CALL_EVENT_HANGUP);
  }
}

// --hangup-after: the far end goes on hook in the middle of the first page,
// as a person hanging up would; the modem reports NO CARRIER to the DTE.
void ModemLine::HangUpMidPage() {
  if (options_.hangupAfter <= 0 || midPageHangupSample_ >= 0 || !InCall()) return;
  if (cfrSample_ < 0) {
    if (far_->TrainingConfirmed()) cfrSample_ = lineSamples_;
    return;
  }
  if (LineSeconds(lineSamples_ - cfrSample_) < options_.hangupAfter) return;
  midPageHangupSample_ = lineSamples_;
  DropFarEnd("the far end hangs up in the page");
  offHook_ = false;
  t31_call_event(modem_, AT_CALL_EVENT_HANGUP);
}

bool ModemLine::CallOver() const {
  if (noAnswer_) return true;
  // After a hang-up in the page the run waits for the DTE to close the port,
  // to report how long it took to give up.
  if (midPageHangupSample_ >= 0 && dteClosedSample_ < 0) return false;
  return farEndDoneSample_ >= 0 && !offHook_ &&
         lineSamples_ - farEndDoneSample_ >= kFarEndHangupDelay + kSettleSamples;
}

int ModemLine::Run(const volatile bool& stop) {
  std::string failure;
  while (!CallOver()) {
    if (stop) failure = "interrupted";
    else if (pacer_.WallSeconds() > options_.timeoutSeconds) failure = "timed out";
    if (!failure.empty()) break;
    FeedDteBytes();
    WatchDteLines();
    RaisePendingEvents();
    RingTheDte();
    ExchangeAudio();
    HangUpMidPage();
    HangUpAfterFarEnd();
    LineLog::FlushToDte();
    port_.Flush();
    pacer_.WaitForNextBlock();
  }
  if (noAnswer_) failure = "no answer";
  return Finish(failure);
}

int ModemLine::Finish(const std::string& failure) {
  FarEndResult result;
  if (far_) {
    far_->Terminate();
    far_->Release();  // closes the received TIFF file
    result = far_->Result();
  }
  const std::string ending = !failure.empty() ? failure : far_ ? "done" : "no call";
  std::string extra = " rings=" + std::to_string(rings_);
  if (options_.corruptBytes > 0)
    extra += " damaged_to_modem=" + std::to_string(toModem_.Damaged()) +
             " damaged_to_dte=" + std::to_string(toDte_.Damaged());
  if (far_) extra += " ppr=" + std::to_string(far_->PprFrames());
  if (farEndDoneSample_ >= 0 && firstDteSample_ >= 0) extra += SessionTimeField(farEndDoneSample_, firstDteSample_);
  if (midPageHangupSample_ >= 0) {
    char fields[96];
    std::snprintf(fields, sizeof fields, " hangup_time=%.2f dte_closed_time=%.2f", LineSeconds(midPageHangupSample_),
                  dteClosedSample_ >= 0 ? LineSeconds(dteClosedSample_) : -1.0);
    extra += fields;
  }
  PrintResultLine(result, ending, LineSeconds(lineSamples_), pacer_.WallSeconds(), extra);
  return failure.empty() && result.finished && result.code == 0 ? 0 : 1;
}

}  // namespace orv::peer
