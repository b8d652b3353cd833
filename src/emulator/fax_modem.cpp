/*
 * Emulates one fax modem as a DTE sees it over a byte stream. Class 0 and Class 1 transfers are
 * run here; Class 2 and 2.0 sessions go to a TT30Engine, which calls the T30 methods back. DTE
 * bytes enter FromDte, which routes them by mode_: command text goes through CommandChar and
 * ExecuteLine to handlers looked up by name and allowed class, and online bytes pass the +++ check
 * on the way to the HDLC, data or page sender. The phone line calls the Line methods, most of
 * which go to the engine while it is active. Tick, run each round, drives the sender, the engine,
 * the escape and the per-mode deadlines, and a handler that returns None ends later through
 * EnterCommandMode.
 */
#include "emulator/fax_modem.h"

#include <algorithm>
#include <cstdio>

namespace orv::emu {
namespace {

// One bit per class, indexed by class number (0, 1, 2, 2.0). A table entry holds an OR of these
// bits: kC2Any = 4|8 = 12 allows a command in Class 2 and Class 2.0.
constexpr int kClassBit[] = {1, 2, 4, 8};
constexpr int kAll = 15;
constexpr int kC1 = 2;
constexpr int kC2 = 4;
constexpr int kC20 = 8;
constexpr int kC2Any = kC2 | kC20;

// Hysteresis for flow control: XOFF once more than 2048 bytes are queued, XON again only below
// 512, so the DTE is not toggled on every byte.
constexpr size_t kFlowStopBytes = 2048;
constexpr size_t kFlowResumeBytes = 512;
// A Class 1 modem that answers waits this long before it starts V.21 (see Tick).
constexpr double kCedMs = 3000;
constexpr double kNextFrameWaitMs = 5000;  // +FTH: the DTE's next frame must come within this

// Reverses the bit order by swapping nibbles, then bit pairs, then neighbouring bits: 0x01 becomes
// 0x10, then 0x40, then 0x80.
uint8_t Reverse(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// An empty text gives the fallback, while a non-digit or a value over 100000 gives -1, which
// callers checking for v < 0 reject. "12a" gives -1, and "" with fallback 0 gives 0.
int ToInt(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  int v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    if (v > 100000) return -1;
  }
  return v;
}

}  // namespace

TFaxModem::TFaxModem(TEmuClock& clock, TPhoneLine& line, int side)
    : clock_(clock), line_(line), side_(side), tx_(clock, line, side) {
  // The engine gets *this, so its T30 callbacks reach this modem. ResetProfile then copies
  // startClass_ into class_.
  engine_ = std::make_unique<TT30Engine>(clock, line, side, *this);
  BuildCommandTable();
  ResetProfile();
}

void TFaxModem::BuildCommandTable() {
  // A second add with the same name replaces the first; masks are not merged.
  auto add = [this](const char* name, THandler h, int classes) { commands_[name] = {h, classes}; };
  // These are accepted in every class, do nothing and answer OK.
  for (const char* name : {"L", "M", "B", "N", "P", "T", "W", "Y", "&C", "&D", "&S", "&W", "&V", "\\N", "\\Q"})
    add(name, &TFaxModem::CmdNothing, kAll);
  add("A", &TFaxModem::CmdA, kAll);
  add("D", &TFaxModem::CmdD, kAll);
  add("E", &TFaxModem::CmdE, kAll);
  add("H", &TFaxModem::CmdH, kAll);
  add("I", &TFaxModem::CmdI, kAll);
  add("O", &TFaxModem::CmdO, kAll);
  add("Q", &TFaxModem::CmdQ, kAll);
  add("S", &TFaxModem::CmdS, kAll);
  add("V", &TFaxModem::CmdV, kAll);
  add("X", &TFaxModem::CmdX, kAll);
  add("Z", &TFaxModem::CmdZ, kAll);
  add("&F", &TFaxModem::CmdZ, kAll);
  add("&K", &TFaxModem::CmdAmpK, kAll);
  add("+FCLASS", &TFaxModem::CmdFclass, kAll);
  add("+FAR", &TFaxModem::CmdFar, kC1);
  add("+FTM", &TFaxModem::CmdFtm, kC1);
  add("+FRM", &TFaxModem::CmdFrm, kC1);
  add("+FTH", &TFaxModem::CmdFth, kC1);
  add("+FRH", &TFaxModem::CmdFrh, kC1);
  add("+FTS", &TFaxModem::CmdFts, kC1);
  add("+FRS", &TFaxModem::CmdFrs, kC1);
  add("+FLO", &TFaxModem::CmdFlo, kAll);
  add("+FDIS", &TFaxModem::CmdFdis, kC2);
  // A Class 2.0 name shares its Class 2 counterpart's handler, and the class bit alone decides
  // which spelling works in the current class.
  add("+FIS", &TFaxModem::CmdFdis, kC20);
  add("+FDCC", &TFaxModem::CmdFdcc, kC2);
  add("+FCC", &TFaxModem::CmdFdcc, kC20);
  add("+FLID", &TFaxModem::CmdFlid, kC2);
  add("+FLI", &TFaxModem::CmdFlid, kC20);
  add("+FCR", &TFaxModem::CmdFcr, kC2Any);
  add("+FAA", &TFaxModem::CmdFaa, kC2Any);
  add("+FNR", &TFaxModem::CmdFnr, kC20);
  add("+FBOR", &TFaxModem::CmdFbor, kC2);
  add("+FBO", &TFaxModem::CmdFbor, kC20);
  add("+FDT", &TFaxModem::CmdFdt, kC2Any);
  add("+FDR", &TFaxModem::CmdFdr, kC2Any);
  add("+FET", &TFaxModem::CmdFet, kC2Any);
  add("+FK", &TFaxModem::CmdFk, kC2);
  add("+FKS", &TFaxModem::CmdFk, kC20);
  add("+FPTS", &TFaxModem::CmdFpts, kC2);
  add("+FPS", &TFaxModem::CmdFpts, kC20);
  for (const char* name : {"+FMFR", "+FMDL", "+FREV"}) add(name, &TFaxModem::CmdModel, kAll);
  for (const char* name : {"+FMI", "+FMM", "+FMR", "+GMI", "+GMM", "+GMR"}) add(name, &TFaxModem::CmdModel, kAll);
  // Parameters a modem keeps for the DTE; the emulation stores them.
  for (const char* name : {"+FCQ", "+FPHCTO", "+FCT", "+FBUG", "+FTBC", "+FREL", "+FSPL", "+FSP", "+FCIG", "+FPI",
                           "+FPP", "+FMINSP", "+FMS", "+FRBC", "+FWDFC", "+FECM", "+FBADLIN", "+FBADMUL", "+FLPL",
                           "+FLP", "+FIE", "+FIP", "+FRQ", "+FPHCTO", "+FCTCRTY", "+FEA", "+FRY"})
    add(name, &TFaxModem::CmdStored, kC2Any);
}

// Restores the profile but leaves call state (mode_, offHook_) alone, which is why CmdZ hangs up
// first. The class goes back to startClass_, the one SetStartClass chose.
void TFaxModem::ResetProfile() {
  echo_ = true;
  quiet_ = false;
  verbose_ = true;
  xLevel_ = 4;
  // All 100 registers are cleared before the defaults go in, so S0 is 0 and LineRing never answers
  // by itself. S7 becomes a 50000 ms carrier wait (S7 * 1000) and S12 a 1000 ms escape guard (S12
  // * 20).
  std::fill(std::begin(sreg_), std::end(sreg_), 0);
  sreg_[2] = 43;
  sreg_[3] = 13;
  sreg_[4] = 10;
  sreg_[5] = 8;
  sreg_[6] = 2;
  sreg_[7] = 50;
  sreg_[8] = 2;
  sreg_[10] = 14;
  sreg_[12] = 50;
  class_ = startClass_;
  xonxoff_ = false;
  bor_ = 0;
  fcr_ = 1;
  faa_ = 0;
  std::fill(std::begin(fnr_), std::end(fnr_), 0);
  fdis_ = TFaxParams{};
  fdcc_ = TFaxParams{};
  localId_.clear();
  stored_.clear();
}

void TFaxModem::Log(const std::string& text) {
  if (log) log(text);
}

void TFaxModem::SendBytes(const Bytes& bytes) {
  // Nothing is sent without a toDte sink or with no bytes.
  if (toDte && !bytes.empty()) toDte(bytes);
}

void TFaxModem::Send(const std::string& text) { SendBytes(Bytes(text.begin(), text.end())); }

// Both tables are indexed by TResult, with the empty last entry standing for None. Q1 silences
// every result, and X0 reports BUSY and NO DIALTONE as NO CARRIER. V1 wraps the word in CR LF; V0
// sends the code followed by CR alone.
void TFaxModem::Result(TResult result) {
  static const char* const kVerbose[] = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR", "NO DIALTONE",
                                         "BUSY", "NO ANSWER", "VOICE", "+FCERROR", ""};
  static const char* const kNumeric[] = {"0", "1", "2", "3", "4", "6", "7", "8", "9", "+F4", ""};
  if (result == TResult::None || quiet_) return;
  if (xLevel_ == 0 && (result == TResult::Busy || result == TResult::NoDialtone)) result = TResult::NoCarrier;
  const int i = static_cast<int>(result);
  Log(std::string("modem: ") + kVerbose[i]);
  if (verbose_) Send(std::string("\r\n") + kVerbose[i] + "\r\n");
  else Send(std::string(kNumeric[i]) + "\r");
}

void TFaxModem::Info(const std::string& text) {
  Log("modem: " + text);
  // Unlike results, an info line ends with CR LF in both V modes; V1 adds a leading CR LF.
  if (verbose_) Send("\r\n" + text + "\r\n");
  else Send(text + "\r\n");
}

void TFaxModem::Report(const std::string& class2, const std::string& class20, const std::string& value) {
  // Chooses the Class 2.0 or the Class 2 name by the current class; an empty name sends the value
  // alone.
  Info((class_ == TModemClass::Class20 ? class20 : class2) + value);
}

std::string TFaxModem::HangupReport(int code) const {
  char buf[32];
  // Code 5 becomes "+FHS:05" in Class 2.0 (two digits, zero-padded) and "+FHNG:5" in Class 2.
  if (class_ == TModemClass::Class20) std::snprintf(buf, sizeof buf, "+FHS:%02d", code);
  else std::snprintf(buf, sizeof buf, "+FHNG:%d", code);
  return buf;
}

std::string TFaxModem::Quoted(const std::string& id) const {
  // Class 2.0 reports IDs in quotes; Class 2 gives them bare.
  return class_ == TModemClass::Class20 ? "\"" + id + "\"" : id;
}

void TFaxModem::EnterCommandMode(TResult result) {
  mode_ = TMode::Command;
  modeDeadline_ = -1;
  // The DLE decoder is reset, so a half-read sequence does not carry into the next transfer. A
  // held DTE gets XON before the result code.
  dle_.Reset();
  if (held_) {
    held_ = false;
    SendBytes({kXon});
  }
  Result(result);
}

void TFaxModem::Hangup() {
  tx_.Abort();
  // c2Hungup_ is set before the engine hears of the hang-up, so T30End sends no report for a call
  // the DTE ended. mode_ is not changed here; callers enter command mode themselves.
  if (engine_->Active()) {
    c2Hungup_ = true;
    engine_->LineHangup();
  }
  line_.Hangup(side_);
  offHook_ = false;
  callActive_ = false;
  farCarrier_ = nullptr;
  rxFrames_.clear();
  rxData_.clear();
  c2Op_ = TC2Op::None;
  c2Connected_ = false;
  rings_ = 0;
  // S1, the ring counter, starts again from zero.
  sreg_[1] = 0;
}

// ---------------------------------------------------------------- DTE input

void TFaxModem::FromDte(std::span<const uint8_t> bytes) {
  // While DTR is off, all DTE input is dropped.
  if (!dtr_) return;
  size_t i = 0;
  // mode_ can change within one buffer, so each byte is routed by the mode in force when it is
  // reached.
  while (i < bytes.size()) {
    switch (mode_) {
      case TMode::Command:
      case TMode::C2Wait:
        CommandChar(bytes[i++]);
        break;
      case TMode::Dialing:
      case TMode::Answering:
        ++i;
        // Any byte during dialling or answering aborts the call with NO CARRIER.
        Hangup();
        EnterCommandMode(TResult::NoCarrier);
        break;
      case TMode::HdlcRx:
      case TMode::DataRx:
      case TMode::WaitSilence:
        // Any character ends a receive command.
        Log("dte: byte " + HexBytes(bytes.subspan(i, 1)) + " ends the receive");
        ++i;
        if (mode_ == TMode::HdlcRx && connectSent_ && farCarrier_ != nullptr) {
          EnterCommandMode(TResult::Ok);
        } else {
          EnterCommandMode(TResult::Ok);
        }
        break;
      case TMode::Silence:
        ++i;  // +FTS: typed-ahead bytes are dropped
        break;
      case TMode::HdlcTx:
      case TMode::DataTx:
      case TMode::C2PageTx:
      case TMode::DataCall:
        // The rest of the buffer goes online at once; OnlineBytes does the escape check.
        OnlineBytes(bytes.subspan(i));
        i = bytes.size();
        break;
      case TMode::C2PageRx:
        // During page receive, DC2 or XON releases the buffered page data, CAN aborts the session,
        // and any other byte is ignored.
        if (bytes[i] == kDc2 || bytes[i] == kXon) {
          c2Dc2_ = true;
          C2FlushRx();
        } else if (bytes[i] == kCan) {
          engine_->Disconnect(hangup::kAborted);
        }
        ++i;
        break;
    }
  }
  // Stamped after the whole buffer; EscapeCheck measures the guard time from this.
  lastDteByteAt_ = clock_.NowMs();
  if (dataInCommandMode_ > 0) {
    Log("dte: " + std::to_string(dataInCommandMode_) + " bytes of data in command mode (dropped)");
    dataInCommandMode_ = 0;
  }
}

void TFaxModem::CommandChar(uint8_t c) {
  // Control and 8-bit bytes are no command text (page data sent to a modem
  // that has left data mode): dropped, counted for the log.
  const bool flowChar = c == kXon || c == kXoff;
  if ((c < 0x20 && c != sreg_[3] && c != sreg_[5] && c != '\n' && !flowChar) || c >= 0x7F) {
    ++dataInCommandMode_;
    return;
  }
  if (echo_) SendBytes({c});
  // The buffer is swapped out before running, so it is empty for what follows. AT may start
  // anywhere in the line: "xxATE0" runs E0 and drops the text before it.
  if (c == sreg_[3]) {
    std::string line;
    line.swap(lineBuf_);
    size_t at = std::string::npos;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
      if ((line[k] == 'A' || line[k] == 'a') && (line[k + 1] == 'T' || line[k + 1] == 't')) {
        at = k;
        break;
      }
    }
    if (at != std::string::npos) ExecuteLine(line.substr(at + 2));
    else if (!line.empty()) Log("dte: text without AT ignored: " + HexBytes(Bytes(line.begin(), line.end())));
    return;
  }
  if (c == sreg_[5]) {
    if (!lineBuf_.empty()) lineBuf_.pop_back();
    return;
  }
  if (c == '\n' || c == 0) return;
  // A line keeps at most 256 characters; further ones are dropped until the terminator.
  if (lineBuf_.size() < 256) lineBuf_ += static_cast<char>(c);
  // "A/" repeats the last command line.
  if (lineBuf_.size() >= 2 && (lineBuf_.back() == '/') &&
      (lineBuf_[lineBuf_.size() - 2] == 'A' || lineBuf_[lineBuf_.size() - 2] == 'a')) {
    // The repeated line runs at once, without waiting for the terminator; with echo on, a CR
    // stands in for it.
    lineBuf_.clear();
    if (echo_) Send("\r");
    ExecuteLine(lastLine_);
  }
}

void TFaxModem::ExecuteLine(const std::string& body) {
  // Kept even if the line fails, so A/ repeats a failing line as well.
  lastLine_ = body;
  Log("dte: AT" + body);
  std::vector<TAtCommand> cmds;
  if (!ParseAtLine(body, cmds)) return Result(TResult::Error);
  // While a Class 2 operation is still pending, every new line gets ERROR.
  if (mode_ == TMode::C2Wait && c2Op_ != TC2Op::None) return Result(TResult::Error);
  for (const TAtCommand& cmd : cmds) {
    const auto it = commands_.find(cmd.name);
    // An unknown command, or one not allowed in this class, ends the line with ERROR, but the
    // commands before it have already run: in Class 1, "E0+FDT" turns echo off and then answers
    // ERROR.
    if (it == commands_.end() || !(it->second.classes & kClassBit[static_cast<int>(class_)])) {
      Log("modem: unknown here: " + cmd.name);
      return Result(TResult::Error);
    }
    // Ok goes on to the next command, None leaves the result to a later event, and any other
    // result is reported and stops the line.
    const TResult r = (this->*(it->second.handler))(cmd);
    if (r == TResult::None) return;  // the command finishes later
    if (r != TResult::Ok) return Result(r);
  }
  Result(TResult::Ok);
}

bool TFaxModem::EscapeCheck(uint8_t c) {
  const double now = clock_.NowMs();
  const double guard = sreg_[12] * 20.0;
  // An escape character counts only if a guard time (S12 * 20 ms, 1000 ms by default) has passed
  // since the last byte, or if a run has already begun; at most three count. S12=0 turns escapes
  // off.
  if (c == sreg_[2] && guard > 0 && (plusCount_ > 0 || now - lastDteByteAt_ >= guard) && plusCount_ < 3) {
    ++plusCount_;
    plusAt_ = now;
    lastDteByteAt_ = now;
    return true;
  }
  return false;
}

void TFaxModem::OnlineBytes(std::span<const uint8_t> bytes) {
  // Escape characters after a guard time are held until it is clear
  // whether they are "+++" or data.
  std::vector<uint8_t> data;
  for (const uint8_t c : bytes) {
    if (EscapeCheck(c)) continue;
    // A data byte after a partial run puts the held escape characters back in front of it, so
    // "++x" reaches the line as data.
    if (plusCount_ > 0) {
      data.insert(data.end(), static_cast<size_t>(plusCount_), static_cast<uint8_t>(sreg_[2]));
      plusCount_ = 0;
    }
    data.push_back(c);
    lastDteByteAt_ = clock_.NowMs();
  }
  // A buffer of escape characters alone sends nothing yet; Tick ends the escape once a further
  // guard time passes with no data.
  if (data.empty()) return;
  switch (mode_) {
    case TMode::HdlcTx: HdlcTxBytes(data); break;
    case TMode::DataTx: DataTxBytes(data); break;
    case TMode::C2PageTx: C2PageTxBytes(data); break;
    default: break;
  }
}

void TFaxModem::SetDtr(bool on) {
  if (on == dtr_) return;
  dtr_ = on;
  Log(on ? "dte: DTR on" : "dte: DTR off");
  // Dropping DTR hangs up when off hook or busy, then returns to command mode with no result code.
  // The typed line and DLE state are discarded, and a hold is cleared without sending XON.
  if (!on) {
    if (offHook_ || mode_ != TMode::Command) Hangup();
    mode_ = TMode::Command;
    lineBuf_.clear();
    dle_.Reset();
    held_ = false;
  }
}

void TFaxModem::DteGone() {
  Log("dte: port closed");
  // A closed port ends the call the same way as dropping DTR, without a result code.
  if (offHook_ || mode_ != TMode::Command) Hangup();
  mode_ = TMode::Command;
  lineBuf_.clear();
}

bool TFaxModem::SetStartClass(const std::string& name) {
  if (name == "0") startClass_ = TModemClass::Data;
  else if (name == "1") startClass_ = TModemClass::Class1;
  else if (name == "2") startClass_ = TModemClass::Class2;
  else if (name == "2.0") startClass_ = TModemClass::Class20;
  else return false;
  // The current class changes at once as well.
  class_ = startClass_;
  return true;
}

bool TFaxModem::SetOfferedClasses(const std::string& list) {
  bool offered[4] = {false, false, false, false};
  size_t start = 0;
  // Runs while start <= size, so an empty list or a trailing comma yields an empty item, which
  // fails. offered_ changes only after every item passed: "0,1,2.0" offers three classes.
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string item = list.substr(start, comma - start);
    if (item == "0") offered[0] = true;
    else if (item == "1") offered[1] = true;
    else if (item == "2") offered[2] = true;
    else if (item == "2.0") offered[3] = true;
    else return false;
    start = comma + 1;
  }
  std::copy(std::begin(offered), std::end(offered), std::begin(offered_));
  offeredClasses_ = list;
  return true;
}

// ---------------------------------------------------------------- basic commands

TFaxModem::TResult TFaxModem::CmdNothing(const TAtCommand&) { return TResult::Ok; }

TFaxModem::TResult TFaxModem::SetInRange(const TAtCommand& c, int max, const std::function<void(int)>& apply) {
  // An empty arg counts as 0, so "E" acts as E0.
  const int v = ToInt(c.arg, 0);
  if (v < 0 || v > max) return TResult::Error;
  apply(v);
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdE(const TAtCommand& c) {
  return SetInRange(c, 1, [this](int v) { echo_ = v == 1; });
}

TFaxModem::TResult TFaxModem::CmdQ(const TAtCommand& c) {
  return SetInRange(c, 1, [this](int v) { quiet_ = v == 1; });
}

TFaxModem::TResult TFaxModem::CmdV(const TAtCommand& c) {
  return SetInRange(c, 1, [this](int v) { verbose_ = v == 1; });
}

TFaxModem::TResult TFaxModem::CmdX(const TAtCommand& c) {
  return SetInRange(c, 4, [this](int v) { xLevel_ = v; });
}

TFaxModem::TResult TFaxModem::CmdZ(const TAtCommand&) {
  if (offHook_) Hangup();
  ResetProfile();
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdAmpK(const TAtCommand& c) {
  // Values 0..6 are accepted; only &K4 turns XON/XOFF on, and any other value turns it off.
  return SetInRange(c, 6, [this](int v) { xonxoff_ = v == 4; });
}

TFaxModem::TResult TFaxModem::CmdS(const TAtCommand& c) {
  // Registers 0..99. A query prints three digits: 13 gives "013".
  if (c.reg < 0 || c.reg >= 100) return TResult::Error;
  if (c.op == TAtOp::Query) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", sreg_[c.reg]);
    Info(buf);
    return TResult::Ok;
  }
  const int v = ToInt(c.arg, 0);
  // A value over 255 is ERROR; an empty value sets 0.
  if (v < 0 || v > 255) return TResult::Error;
  sreg_[c.reg] = v;
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdI(const TAtCommand& c) {
  const int v = ToInt(c.arg, 0);
  // I0 and I3 give fixed texts, I1..I9 give the info line "OK", and anything else is ERROR.
  if (v == 0) Info("faxmodem-emu");
  else if (v == 3) Info("Orvelle fax modem emulator 1.0");
  else if (v < 0 || v > 9) return TResult::Error;
  else Info("OK");
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdH(const TAtCommand& c) {
  const int v = ToInt(c.arg, 0);
  if (v < 0 || v > 1) return TResult::Error;
  if (v == 0) Hangup();
  else offHook_ = true;
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdO(const TAtCommand&) {
  // O returns to data mode only during a call in Class 0; otherwise NO CARRIER.
  if (!callActive_ || class_ != TModemClass::Data) return TResult::NoCarrier;
  mode_ = TMode::DataCall;
  return TResult::Connect;
}

TFaxModem::TResult TFaxModem::CmdD(const TAtCommand&) {
  // The dial string is not used. The outcome comes later through LineDialResult.
  if (offHook_ && callActive_) return TResult::Error;
  offHook_ = true;
  mode_ = TMode::Dialing;
  modeDeadline_ = -1;
  rxFrames_.clear();
  c2Hungup_ = false;
  line_.Dial(side_);
  return TResult::None;
}

TFaxModem::TResult TFaxModem::CmdA(const TAtCommand&) {
  // ATA without a ring gives NO CARRIER and leaves the modem on hook.
  if (!line_.RingingAt(side_)) {
    offHook_ = false;
    return TResult::NoCarrier;
  }
  line_.Answer(side_);
  offHook_ = true;
  callActive_ = true;
  c2Hungup_ = false;
  rxFrames_.clear();
  // Class 2 answers through the engine. Class 1 waits kCedMs and then Tick starts V.21. Class 0
  // waits S7 seconds (50000 ms by default), after which Tick hangs up with NO CARRIER.
  if (Class2()) {
    C2Begin(TT30Engine::TRole::Receiver);
    return TResult::None;
  }
  if (class_ == TModemClass::Class1) {
    mode_ = TMode::Answering;
    modeDeadline_ = clock_.NowMs() + kCedMs;  // answer tone, then V.21
    return TResult::None;
  }
  mode_ = TMode::Answering;
  modeDeadline_ = clock_.NowMs() + sreg_[7] * 1000.0;
  return TResult::None;
}

// ---------------------------------------------------------------- line events

void TFaxModem::LineRing() {
  ++rings_;
  sreg_[1] = rings_;
  Result(TResult::Ring);
  // S1 counts rings. The modem answers when S0 > 0, the count has reached S0 and no command is
  // running: with S0=2 the second RING starts the answer.
  if (sreg_[0] > 0 && rings_ >= sreg_[0] && mode_ == TMode::Command) {
    const TResult r = CmdA(TAtCommand{"A", TAtOp::Exec, "", -1});
    // CmdA normally returns None; the only other result comes from a line that stopped ringing.
    if (r != TResult::None) Result(r);
  }
}

void TFaxModem::LineDialResult(TCallResult result) {
  // A dial result that arrives after the dial was aborted is ignored.
  if (mode_ != TMode::Dialing) return;
  switch (result) {
    case TCallResult::Busy: offHook_ = false; return EnterCommandMode(TResult::Busy);
    case TCallResult::NoDialTone: offHook_ = false; return EnterCommandMode(TResult::NoDialtone);
    case TCallResult::NoAnswer: offHook_ = false; return EnterCommandMode(TResult::NoAnswer);
    case TCallResult::Voice: offHook_ = false; return EnterCommandMode(TResult::Voice);
    case TCallResult::Data:
      // A data answer connects Class 0 with a fixed CONNECT 2400 info line ("10" in V0) in place
      // of a result code. A fax class hangs up instead, and Class 2 reports hang-up code 5 first.
      if (class_ == TModemClass::Data) {
        callActive_ = true;
        mode_ = TMode::DataCall;
        if (!quiet_) Info(verbose_ ? "CONNECT 2400" : "10");
        return;
      }
      offHook_ = false;
      if (Class2()) Info(HangupReport(5));
      return EnterCommandMode(TResult::NoCarrier);
    case TCallResult::Answered: break;
  }
  // After an answer, Class 2 starts the engine as sender. Class 1 listens in HdlcRx, and Class 0
  // stays in Dialing; both get an S7 deadline that Tick turns into NO CARRIER if nothing connects.
  callActive_ = true;
  if (Class2()) {
    mode_ = TMode::C2Wait;
    C2Begin(TT30Engine::TRole::Sender);
    return;
  }
  // Class 1: the modem listens for the answering station's V.21 flags.
  modeDeadline_ = clock_.NowMs() + sreg_[7] * 1000.0;
  if (class_ == TModemClass::Data) return;  // a data modem would wait for a carrier that never comes
  mode_ = TMode::HdlcRx;
  connectSent_ = false;
}

void TFaxModem::LineHangup() {
  callActive_ = false;
  // While the engine runs, it handles the hang-up, and T30End makes the report.
  if (engine_->Active()) {
    engine_->LineHangup();
    return;
  }
  farCarrier_ = nullptr;
  // Read before any state changes: an idle modem drops the call silently, while a running command
  // ends with NO CARRIER.
  const bool busy = mode_ != TMode::Command;
  tx_.Abort();
  offHook_ = false;
  // Received data ends with DLE ETX, as when the carrier stops.
  if (mode_ == TMode::DataRx && connectSent_) SendBytes({kDle, kEtx});
  if (busy) EnterCommandMode(TResult::NoCarrier);
}

void TFaxModem::LineCarrierOn(const TModulation& mod) {
  if (engine_->Active()) return engine_->LineCarrierOn(mod);
  // The modem does not hear the line while it is sending itself.
  if (tx_.On()) return;  // a transmitting modem hears nothing
  farCarrier_ = &mod;
  rxData_.clear();
  // A pending +FRH takes V.21 as CONNECT and any other carrier as +FCERROR. A pending +FRM takes
  // V.21 as +FCERROR, connects only on its own modulation and ignores other high-speed carriers.
  if (mode_ == TMode::HdlcRx && mod.family == TModFamily::V21) {
    connectSent_ = true;
    Result(TResult::Connect);
  } else if (mode_ == TMode::HdlcRx) {
    EnterCommandMode(TResult::FcError);
  } else if (mode_ == TMode::DataRx) {
    const TModulation* want = FindModulation(rxModulation_);
    if (mod.family == TModFamily::V21) {
      EnterCommandMode(TResult::FcError);
    } else if (want && want->bps == mod.bps && want->family == mod.family) {
      connectSent_ = true;
      Result(TResult::Connect);
    }
  }
}

void TFaxModem::LineFrame(const TT30Frame& frame, bool fcsOk) {
  if (engine_->Active()) return engine_->LineFrame(frame, fcsOk);
  if (tx_.On()) return;
  // Frames are queued even with no +FRH pending; a later +FRH picks them up.
  rxFrames_.emplace_back(frame, fcsOk);
  if (mode_ == TMode::HdlcRx) HdlcRxDeliver();
}

void TFaxModem::LineData(const Bytes& data) {
  if (engine_->Active()) return engine_->LineData(data);
  if (tx_.On() || farCarrier_ == nullptr) return;
  if (mode_ == TMode::DataRx && connectSent_) {
    rxCount_ += data.size();
    // During a connected +FRM, data goes straight to the DTE. Otherwise up to 65536 bytes wait for
    // a +FRM that comes late, and any beyond that are dropped.
    SendBytes(DleStuff(data));
  } else if (rxData_.size() < 65536) {
    rxData_.insert(rxData_.end(), data.begin(), data.end());  // +FRM may come a moment late
  }
}

void TFaxModem::LineCarrierOff() {
  if (engine_->Active()) return engine_->LineCarrierOff();
  if (farCarrier_ == nullptr) return;
  farCarrier_ = nullptr;
  rxData_.clear();
  // The moment the carrier left, from which +FRS counts silence.
  silentSince_ = clock_.NowMs();
  if (mode_ == TMode::DataRx && connectSent_) {
    Log("modem: carrier off, " + std::to_string(rxCount_) + " bytes passed on");
    SendBytes({kDle, kEtx});
    EnterCommandMode(TResult::NoCarrier);
  } else if (mode_ == TMode::HdlcRx && connectSent_ && rxFrames_.empty()) {
    EnterCommandMode(TResult::NoCarrier);
  }
}

// ---------------------------------------------------------------- Class 1

TFaxModem::TResult TFaxModem::CmdFclass(const TAtCommand& c) {
  // =? lists the classes from SetOfferedClasses and ? gives the current one. A set must name an
  // offered class, and "1.0" counts as Class 1.
  if (c.op == TAtOp::Test) {
    Info(offeredClasses_);
    return TResult::Ok;
  }
  if (c.op == TAtOp::Query) {
    static const char* const kNames[] = {"0", "1", "2", "2.0"};
    Info(kNames[static_cast<int>(class_)]);
    return TResult::Ok;
  }
  TModemClass wanted;
  if (c.arg == "0") wanted = TModemClass::Data;
  else if (c.arg == "1" || c.arg == "1.0") wanted = TModemClass::Class1;
  else if (c.arg == "2") wanted = TModemClass::Class2;
  else if (c.arg == "2.0") wanted = TModemClass::Class20;
  else return TResult::Error;
  if (!offered_[static_cast<int>(wanted)]) return TResult::Error;
  class_ = wanted;
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdFar(const TAtCommand&) { return TResult::Ok; }

TFaxModem::TResult TFaxModem::CmdFlo(const TAtCommand& c) {
  if (c.op == TAtOp::Test) {
    Info("(0-2)");
    return TResult::Ok;
  }
  if (c.op == TAtOp::Query) {
    Info(xonxoff_ ? "1" : "0");
    return TResult::Ok;
  }
  const int v = ToInt(c.arg, 0);
  if (v < 0 || v > 2) return TResult::Error;
  // +FLO=1 turns XON/XOFF on, 0 and 2 turn it off, and the query answers only 1 or 0.
  xonxoff_ = v == 1;
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdFth(const TAtCommand& c) {
  if (c.op == TAtOp::Test) {
    Info("3");
    return TResult::Ok;
  }
  // Only +FTH=3 is accepted, and only during a call; the result comes later.
  if (c.op != TAtOp::Set || c.arg != "3") return TResult::Error;
  if (!callActive_) return TResult::Error;
  StartHdlcTx();
  return TResult::None;
}

void TFaxModem::StartHdlcTx() {
  // What was heard before sending is discarded.
  rxFrames_.clear();
  farCarrier_ = nullptr;
  txFrame_.clear();
  txFramesPending_ = 0;
  dle_.Reset();
  tx_.Start(*FindModulation(kV21));
  // Each frame that leaves lowers the pending count. The carrier-off callback gives OK only if the
  // modem is still in HdlcTx, not after an abort.
  tx_.onFrameSent = [this](const TT30Frame&) { --txFramesPending_; };
  tx_.onCarrierOff = [this] {
    if (mode_ == TMode::HdlcTx) EnterCommandMode(TResult::Ok);
  };
  mode_ = TMode::HdlcTx;
  // The first frame's deadline also covers the V.21 preamble.
  modeDeadline_ = clock_.NowMs() + kNextFrameWaitMs + PreambleMs(*FindModulation(kV21));
  Result(TResult::Connect);
}

void TFaxModem::HdlcTxBytes(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    size_t used = 0;
    // Decode adds unstuffed bytes to txFrame_; each DLE ETX closes a frame. A return of 0 ends the
    // loop, and a partial frame waits in txFrame_ for the next call.
    const uint8_t cmd = dle_.Decode(bytes, txFrame_, used);
    bytes = bytes.subspan(used);
    if (cmd == 0) break;
    if (cmd != kEtx) continue;  // other DLE sequences carry nothing here
    if (txFrame_.empty()) {     // DLE ETX alone: the transmission ends
      tx_.Finish();
      modeDeadline_ = -1;
      continue;
    }
    TT30Frame frame{txFrame_};
    txFrame_.clear();
    tx_.QueueFrame(frame);
    ++txFramesPending_;
    // A final frame finishes the carrier, and the carrier-off callback then gives OK. Otherwise
    // CONNECT asks for the next frame, which must come within 6000 ms (5000 + 1000).
    if (frame.Final()) {
      tx_.Finish();
      modeDeadline_ = -1;
    } else {
      modeDeadline_ = clock_.NowMs() + kNextFrameWaitMs + 1000;
      Result(TResult::Connect);
    }
  }
}

TFaxModem::TResult TFaxModem::CmdFrh(const TAtCommand& c) {
  if (c.op == TAtOp::Test) {
    Info("3");
    return TResult::Ok;
  }
  if (c.op != TAtOp::Set || c.arg != "3") return TResult::Error;
  if (!callActive_) return TResult::Error;
  mode_ = TMode::HdlcRx;
  connectSent_ = false;
  modeDeadline_ = -1;
  // Frames already queued, or a V.21 carrier, give CONNECT and the first frame at once; another
  // carrier gives +FCERROR. With neither, the command waits for LineCarrierOn or LineFrame.
  if (!rxFrames_.empty() || (farCarrier_ != nullptr && farCarrier_->family == TModFamily::V21)) {
    connectSent_ = true;
    Result(TResult::Connect);
    HdlcRxDeliver();
  } else if (farCarrier_ != nullptr) {
    EnterCommandMode(TResult::FcError);
  }
  return TResult::None;
}

void TFaxModem::HdlcRxDeliver() {
  if (rxFrames_.empty()) return;
  if (!connectSent_) {
    connectSent_ = true;
    Result(TResult::Connect);
  }
  // One frame is delivered per +FRH, then the modem returns to command mode with OK, or ERROR for
  // a bad FCS.
  auto [frame, fcsOk] = rxFrames_.front();
  rxFrames_.erase(rxFrames_.begin());
  // The FCS is appended, and for a frame that failed its check the last byte is XORed with 0x5A so
  // the DTE's own check fails too. The frame is passed through DleStuff and closed with DLE ETX.
  Bytes wire = WithFcs(frame.bytes);
  if (!fcsOk) wire[wire.size() - 1] ^= 0x5A;  // what arrived does not match its FCS
  Bytes out = DleStuff(wire);
  out.push_back(kDle);
  out.push_back(kEtx);
  SendBytes(out);
  EnterCommandMode(fcsOk ? TResult::Ok : TResult::Error);
}

TFaxModem::TResult TFaxModem::CmdFtm(const TAtCommand& c) {
  if (c.op == TAtOp::Test) {
    Info(DataModulationList());
    return TResult::Ok;
  }
  // Only a set form with a known, non-V.21 modulation is accepted.
  const TModulation* mod = c.op == TAtOp::Set ? FindModulation(ToInt(c.arg, -1)) : nullptr;
  if (mod == nullptr || mod->family == TModFamily::V21) return TResult::Error;
  if (!callActive_) return TResult::Error;
  rxFrames_.clear();
  farCarrier_ = nullptr;
  dle_.Reset();
  tx_.Start(*mod);
  // Data mode reports no frames; the end of the carrier gives OK.
  tx_.onFrameSent = nullptr;
  tx_.onCarrierOff = [this] {
    if (mode_ == TMode::DataTx) EnterCommandMode(TResult::Ok);
  };
  mode_ = TMode::DataTx;
  Result(TResult::Connect);
  return TResult::None;
}

void TFaxModem::DataTxBytes(std::span<const uint8_t> bytes) {
  Bytes data;
  while (!bytes.empty()) {
    size_t used = 0;
    const uint8_t cmd = dle_.Decode(bytes, data, used);
    bytes = bytes.subspan(used);
    // DLE ETX queues what came before it and ends the carrier; anything after it in the same
    // buffer is not used.
    if (cmd == kEtx) {
      tx_.QueueData(data);
      data.clear();
      tx_.Finish();
      UpdateFlow();
      return;
    }
  }
  // Data without DLE ETX is queued at once, and flow control is checked.
  tx_.QueueData(data);
  UpdateFlow();
}

// A pseudo-terminal has no CTS line: whatever flow control the DTE asked
// for, the modem holds it back with XOFF/XON while data is sent.
void TFaxModem::UpdateFlow() {
  size_t queued = tx_.On() ? tx_.QueuedBytes() : 0;
  // During a Class 2 page, the engine's queue is measured instead of the sender's.
  if (mode_ == TMode::C2PageTx) queued = engine_->QueuedBytes();
  // With a queue of 3000 bytes the DTE gets XOFF; it gets XON once the queue falls to 400. Between
  // 512 and 2048 nothing changes.
  if (!held_ && queued > kFlowStopBytes) {
    held_ = true;
    SendBytes({kXoff});
  } else if (held_ && queued < kFlowResumeBytes) {
    held_ = false;
    SendBytes({kXon});
  }
}

TFaxModem::TResult TFaxModem::CmdFrm(const TAtCommand& c) {
  if (c.op == TAtOp::Test) {
    Info(DataModulationList());
    return TResult::Ok;
  }
  const TModulation* mod = c.op == TAtOp::Set ? FindModulation(ToInt(c.arg, -1)) : nullptr;
  if (mod == nullptr || mod->family == TModFamily::V21) return TResult::Error;
  if (!callActive_) return TResult::Error;
  // Kept so that LineCarrierOn can match a carrier that starts later.
  rxModulation_ = mod->code;
  rxCount_ = 0;
  mode_ = TMode::DataRx;
  connectSent_ = false;
  rxFrames_.clear();
  // With a carrier already present, a match gives CONNECT followed by the data buffered since it
  // began; V.21 gives +FCERROR; any other carrier leaves the command waiting.
  if (farCarrier_ != nullptr) {
    if (farCarrier_->family == TModFamily::V21) {
      EnterCommandMode(TResult::FcError);
    } else if (farCarrier_->bps == mod->bps && farCarrier_->family == mod->family) {
      connectSent_ = true;
      Result(TResult::Connect);
      rxCount_ = rxData_.size();
      if (!rxData_.empty()) SendBytes(DleStuff(rxData_));
      rxData_.clear();
    }
  }
  return TResult::None;
}

TFaxModem::TResult TFaxModem::CmdFts(const TAtCommand& c) {
  if (c.op == TAtOp::Test) {
    Info("0-255");
    return TResult::Ok;
  }
  const int v = ToInt(c.arg, -1);
  if (c.op != TAtOp::Set || v < 0 || v > 255) return TResult::Error;
  tx_.Abort();
  mode_ = TMode::Silence;
  // +FTS=n is a silence of n * 10 ms (8 gives 80 ms), which Tick ends with OK.
  modeDeadline_ = clock_.NowMs() + v * 10.0;
  return TResult::None;
}

TFaxModem::TResult TFaxModem::CmdFrs(const TAtCommand& c) {
  if (c.op == TAtOp::Test) {
    Info("0-255");
    return TResult::Ok;
  }
  const int v = ToInt(c.arg, -1);
  if (c.op != TAtOp::Set || v < 0 || v > 255) return TResult::Error;
  mode_ = TMode::WaitSilence;
  silentSince_ = farCarrier_ ? -1 : std::max(silentSince_, clock_.NowMs());
  // For +FRS, modeDeadline_ holds the silence needed in ms (n * 10), not a point in time; Tick
  // compares it with now - silentSince_ while no carrier is present.
  modeDeadline_ = v * 10.0;  // the silence needed
  // With no carrier, silence is counted from the command. A carrier leaves silentSince_ at -1
  // until LineCarrierOff sets it.
  if (farCarrier_ == nullptr) silentSince_ = clock_.NowMs();
  return TResult::None;
}

// ---------------------------------------------------------------- Class 2 and 2.0 commands

void TFaxModem::SetMaxDataFormat(int df) { engine_->SetMaxDataFormat(df); }

std::string TFaxModem::CapabilityRanges() const {
  std::string ranges = "(0,1),(0-5),(0-2),(0-2),";
  // The fifth range depends on the engine's top data format: "(0-1)" when it is at least 1, else
  // "(0)".
  ranges += engine_->MaxDataFormat() >= 1 ? "(0-1)" : "(0)";
  ranges += ",(0),(0),(0-7)";
  return ranges;
}

TFaxModem::TResult TFaxModem::CmdFdis(const TAtCommand& c) {
  if (c.op == TAtOp::Test) {
    Info(CapabilityRanges());
    return TResult::Ok;
  }
  if (c.op == TAtOp::Query) {
    // Class 2.0 adds the +FIS: prefix; Class 2 answers with the bare values.
    Info(class_ == TModemClass::Class20 ? "+FIS:" + fdis_.Format() : fdis_.Format());
    return TResult::Ok;
  }
  return fdis_.Parse(c.arg) ? TResult::Ok : TResult::Error;
}

TFaxModem::TResult TFaxModem::CmdFdcc(const TAtCommand& c) {
  if (c.op == TAtOp::Test) {
    Info(CapabilityRanges());
    return TResult::Ok;
  }
  if (c.op == TAtOp::Query) {
    Info(class_ == TModemClass::Class20 ? "+FCC:" + fdcc_.Format() : fdcc_.Format());
    return TResult::Ok;
  }
  if (!fdcc_.Parse(c.arg)) return TResult::Error;
  // +FDCC also overwrites fdis_, so later queries and sends that use fdis_ follow it.
  fdis_ = fdcc_;
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdFlid(const TAtCommand& c) {
  if (c.op == TAtOp::Test) {
    Info("(20),(32-127)");
    return TResult::Ok;
  }
  if (c.op == TAtOp::Query) {
    Info(class_ == TModemClass::Class20 ? "+FLI:\"" + localId_ + "\"" : "\"" + localId_ + "\"");
    return TResult::Ok;
  }
  // Quotes are optional; at most 20 characters, each in 32..126.
  const std::string id = Unquote(c.arg);
  if (id.size() > 20) return TResult::Error;
  for (const char ch : id)
    if (ch < 32 || ch > 126) return TResult::Error;
  localId_ = id;
  return TResult::Ok;
}

// A numeric session parameter: "?" answers its value, "=?" its range, "=n"
// sets it when n lies in [min, max].
TFaxModem::TResult TFaxModem::IntParameter(const TAtCommand& c, int& value, int min, int max,
                                           const char* range) {
  if (c.op == TAtOp::Query) {
    Info(std::to_string(value));
    return TResult::Ok;
  }
  if (c.op == TAtOp::Test) {
    Info(range);
    return TResult::Ok;
  }
  // An empty value gives -1, which every range used here rejects.
  const int v = ToInt(c.arg, -1);
  if (v < min || v > max) return TResult::Error;
  value = v;
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdFcr(const TAtCommand& c) {
  return IntParameter(c, fcr_, 0, 1, "(0,1)");
}

TFaxModem::TResult TFaxModem::CmdFaa(const TAtCommand& c) {
  return IntParameter(c, faa_, 0, 1, "(0,1)");
}

TFaxModem::TResult TFaxModem::CmdFnr(const TAtCommand& c) {
  if (c.op == TAtOp::Test) {
    Info("(0,1),(0,1),(0,1),(0,1)");
    return TResult::Ok;
  }
  if (c.op == TAtOp::Query) {
    Info("+FNR:" + std::to_string(fnr_[0]) + "," + std::to_string(fnr_[1]) + "," + std::to_string(fnr_[2]) + "," +
         std::to_string(fnr_[3]));
    return TResult::Ok;
  }
  // At most four fields, and an empty field keeps its current value: "+FNR=1,,1" sets the first
  // and third fields. fnr_[0] gates the DIS report, fnr_[1] the DCS report and fnr_[2] the ID
  // reports, in Class 2.0 only.
  const auto fields = SplitArgs(c.arg);
  if (fields.size() > 4) return TResult::Error;
  for (size_t i = 0; i < fields.size(); ++i) {
    const int v = ToInt(fields[i], fnr_[i]);
    if (v < 0 || v > 1) return TResult::Error;
    fnr_[i] = v;
  }
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdFbor(const TAtCommand& c) {
  return IntParameter(c, bor_, 0, 3, "(0-3)");
}

TFaxModem::TResult TFaxModem::CmdFpts(const TAtCommand& c) {
  if (c.op == TAtOp::Query) {
    // Answers the result of the last page.
    Info((class_ == TModemClass::Class20 ? "+FPS:" : "") + std::to_string(c2LastPpr_));
    return TResult::Ok;
  }
  if (c.op == TAtOp::Test) {
    Info("(1-5)");
    return TResult::Ok;
  }
  // Only the first field is used. The value judges the next page and is cleared once used (T30Ppm,
  // CmdFdr).
  const int v = ToInt(SplitArgs(c.arg)[0], -1);
  if (v < 1 || v > 5) return TResult::Error;
  c2PprOverride_ = v;
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdModel(const TAtCommand& c) {
  if (c.op == TAtOp::Test) return TResult::Ok;
  if (c.name == "+FMFR" || c.name == "+FMI" || c.name == "+GMI") Info("Orvelle");
  else if (c.name == "+FMDL" || c.name == "+FMM" || c.name == "+GMM") Info("faxmodem-emu");
  else Info("1.0");
  return TResult::Ok;
}

TFaxModem::TResult TFaxModem::CmdStored(const TAtCommand& c) {
  // A query answers the last text set, or "0"; the test form answers just OK.
  if (c.op == TAtOp::Query) Info(stored_.count(c.name) ? stored_[c.name] : "0");
  else if (c.op == TAtOp::Set) stored_[c.name] = c.arg;
  return TResult::Ok;
}

// ---------------------------------------------------------------- Class 2 session

Bytes TFaxModem::Bor(const Bytes& data, bool receiving) const {
  // The low bit of +FBOR reverses bit order. The reversed-receive option flips that again for
  // received data in Class 2 only: with bor_=0 a Class 2 receive is reversed, and with bor_=1 it
  // is not.
  const bool reverse = ((bor_ & 1) != 0) != (receiving && class2ReversedRx_ && class_ == TModemClass::Class2);
  if (!reverse) return data;
  Bytes out(data);
  for (uint8_t& b : out) b = Reverse(b);
  return out;
}

// MCF, RTN, RTP, PIN and PIP map to 1..5; any other answer gives 0.
int TFaxModem::PageResultCode(uint8_t ppr) const {
  switch (ppr) {
    case fcf::MCF: return 1;
    case fcf::RTN: return 2;
    case fcf::RTP: return 3;
    case fcf::PIN: return 4;
    case fcf::PIP: return 5;
    default: return 0;
  }
}

// Resets the per-session state. The sender (after ATD) starts the engine with fdis_ and waits for
// DIS before +FCON; the receiver (after ATA) uses fdcc_ and reports +FCON at once.
void TFaxModem::C2Begin(TT30Engine::TRole role) {
  c2Op_ = role == TT30Engine::TRole::Sender ? TC2Op::Dial : TC2Op::Answer;
  mode_ = TMode::C2Wait;
  c2Connected_ = c2HaveDis_ = c2Trained_ = c2PageStarted_ = c2PageEnded_ = false;
  c2Ppm_ = c2PendingPpm_ = 0;
  c2Page_ = 0;
  c2HangupCode_ = -1;
  c2RxBuf_.clear();
  c2RemoteId_.clear();
  engine_->Begin(role, localId_, role == TT30Engine::TRole::Sender ? fdis_ : fdcc_);
  if (role == TT30Engine::TRole::Receiver) {
    c2Connected_ = true;
    Report("+FCON", "+FCO", "");
  }
}

void TFaxModem::C2Final(TResult result) {
  c2Op_ = TC2Op::None;
  EnterCommandMode(result);
}

void TFaxModem::T30RemoteId(const std::string& id) {
  c2RemoteId_ = id;
  // The caller's ID is reported only on the receiving side; Class 2.0 needs the third +FNR field
  // set.
  if (engine_->Role() == TT30Engine::TRole::Receiver && (class_ == TModemClass::Class2 || fnr_[2]))
    Report("+FTSI:", "+FTI:", Quoted(id));
}

void TFaxModem::T30Dis(const TDisCaps& remote) {
  c2HaveDis_ = true;
  if (!c2Connected_) {
    c2Connected_ = true;
    Report("+FCON", "+FCO", "");
  }
  if (!c2RemoteId_.empty() && (class_ == TModemClass::Class2 || fnr_[2])) Report("+FCSI:", "+FCI:", Quoted(c2RemoteId_));
  if (class_ == TModemClass::Class2 || fnr_[0]) Report("+FDIS:", "+FIS:", remote.AsParams().Format());
  // After ATD, the first DIS ends the dial with OK. A waiting +FDT sends DCS now instead.
  if (c2Op_ == TC2Op::Dial) C2Final(TResult::Ok);
  else if (c2Op_ == TC2Op::Fdt) engine_->SendDcs(fdis_);
}

void TFaxModem::T30Trained(const TFaxParams& session) {
  c2Trained_ = true;
  // The sender reports the session values and starts the page if +FDT is waiting; a receiver still
  // in ATA finishes it with OK after training.
  if (engine_->Role() == TT30Engine::TRole::Sender) {
    if (class_ == TModemClass::Class2 || fnr_[1]) Report("+FDCS:", "+FCS:", session.Format());
    if (c2Op_ == TC2Op::Fdt) C2StartSendPage();
  } else if (c2Op_ == TC2Op::Answer) {
    C2Final(TResult::Ok);
  }
}

void TFaxModem::C2StartSendPage() {
  c2Op_ = TC2Op::PageTx;
  // Pages sent are counted; the hangup fault checks this count.
  ++c2Page_;
  engine_->StartPage();
  mode_ = TMode::C2PageTx;
  dle_.Reset();
  Result(TResult::Connect);
  // XON after CONNECT lets a DTE that was held start sending the page.
  SendBytes({kXon});
}

TFaxModem::TResult TFaxModem::CmdFdt(const TAtCommand&) {
  if (!engine_->Active() || engine_->Role() != TT30Engine::TRole::Sender) return TResult::Error;
  c2Op_ = TC2Op::Fdt;
  mode_ = TMode::C2Wait;
  if (c2Trained_) {
    C2StartSendPage();
  } else if (c2HaveDis_) {
    engine_->SendDcs(fdis_);
  }  // else: after EOM the modem waits for the new DIS
  return TResult::None;
}

void TFaxModem::C2PageTxBytes(std::span<const uint8_t> bytes) {
  Bytes data;
  while (!bytes.empty()) {
    size_t used = 0;
    const uint8_t cmd = dle_.Decode(bytes, data, used);
    bytes = bytes.subspan(used);
    if (cmd == 0) break;
    // Class 2 ends a page only with DLE ETX. Class 2.0 also takes DLE plus a page-end character,
    // which sets the message to send. Data before the marker goes out; bytes after it are not
    // used.
    if (cmd == kEtx || (class_ == TModemClass::Class20 && (cmd == ',' || cmd == ';' || cmd == '.' ||
                                                           cmd == '!' || cmd == '"' || cmd == '#'))) {
      engine_->PageData(Bor(data, false));
      data.clear();
      C2PageEndCommand(cmd);
      return;
    }
  }
  // Page data without an end marker goes on at once, bit order applied.
  engine_->PageData(Bor(data, false));
  UpdateFlow();
}

void TFaxModem::C2PageEndCommand(uint8_t dleChar) {
  c2Op_ = TC2Op::PageAired;
  mode_ = TMode::C2Wait;
  switch (dleChar) {
    // ',' and '!' mean MPS, ';' and '"' EOM, '.' and '#' EOP. DLE ETX sets none, so T30PageAired
    // ends with OK and waits for +FET.
    case ',': case '!': c2PendingPpm_ = fcf::MPS; break;
    case ';': case '"': c2PendingPpm_ = fcf::EOM; break;
    case '.': case '#': c2PendingPpm_ = fcf::EOP; break;
    default: c2PendingPpm_ = 0; break;
  }
  engine_->EndPage();
}

void TFaxModem::T30PageAired() {
  // Training has to be confirmed again after each page; T30Ppr restores it after MCF to MPS.
  c2Trained_ = false;
  if (c2PendingPpm_ != 0) {
    c2Ppm_ = c2PendingPpm_;
    c2PendingPpm_ = 0;
    c2Op_ = TC2Op::Fet;
    engine_->SendPpm(c2Ppm_);
  } else {
    C2Final(TResult::Ok);  // Class 2: +FET says what follows
  }
}

TFaxModem::TResult TFaxModem::CmdFet(const TAtCommand& c) {
  if (c.op != TAtOp::Set) return TResult::Error;
  const int v = ToInt(SplitArgs(c.arg)[0], -1);
  if (v < 0 || v > 2 || !engine_->Active() || engine_->Role() != TT30Engine::TRole::Sender) return TResult::Error;
  // +FET=0, 1 or 2 sends MPS, EOM or EOP; only the first field is read.
  c2Ppm_ = v == 0 ? fcf::MPS : v == 1 ? fcf::EOM : fcf::EOP;
  c2Op_ = TC2Op::Fet;
  mode_ = TMode::C2Wait;
  engine_->SendPpm(c2Ppm_);
  return TResult::None;
}

void TFaxModem::T30Ppr(uint8_t ppr) {
  c2LastPpr_ = PageResultCode(ppr);
  // MCF and RTP count as good. Only MCF after MPS keeps training, so the next +FDT starts at once.
  // MCF after EOM clears c2HaveDis_, so +FDT waits for a new DIS; any other answer sets it, so
  // +FDT sends DCS again.
  const bool good = ppr == fcf::MCF || ppr == fcf::RTP;
  c2Trained_ = ppr == fcf::MCF && c2Ppm_ == fcf::MPS;
  if (ppr != fcf::MCF || c2Ppm_ == fcf::EOM) c2HaveDis_ = ppr != fcf::MCF;
  if (class_ == TModemClass::Class20) Report("", "+FPS:", std::to_string(c2LastPpr_) + ",0,0,0,0");
  else Report("+FPTS:", "", std::to_string(c2LastPpr_));
  const TFaults& f = line_.Faults();
  // The hangup fault ends the call after page N with its code instead of OK.
  if (f.hangupCode >= 0 && c2Page_ == f.hangupPage) {
    engine_->Disconnect(f.hangupCode);
    return;
  }
  // For a good EOP no OK is given now; the engine disconnects and T30End finishes the command.
  if (good && c2Ppm_ == fcf::EOP) return;  // the engine disconnects; T30End finishes the command
  C2Final(TResult::Ok);
}

void TFaxModem::T30Dcs(const TFaxParams& session) {
  if (class_ == TModemClass::Class2 || fnr_[1]) Report("+FDCS:", "+FCS:", session.Format());
}

void TFaxModem::T30PageStart() {
  ++c2Page_;
  c2PageStarted_ = true;
  c2PageEnded_ = false;
  c2RxBuf_.clear();
  c2Dc2_ = false;
  // A waiting +FDR gets CONNECT now; otherwise a later +FDR sees c2PageStarted_.
  if (c2Op_ == TC2Op::Fdr) {
    c2Op_ = TC2Op::PageRx;
    mode_ = TMode::C2PageRx;
    Result(TResult::Connect);
  }
  const TFaults& f = line_.Faults();
  if (f.vanishPage == c2Page_ && f.vanishPage > 0) Log("modem: page " + std::to_string(c2Page_) + " starts");
}

void TFaxModem::T30PageData(const Bytes& data) {
  c2RxBuf_.insert(c2RxBuf_.end(), data.begin(), data.end());
  C2FlushRx();
}

void TFaxModem::C2FlushRx() {
  // Page data reaches the DTE only once it has sent DC2 and the modem is in page receive; until
  // then it waits in c2RxBuf_. Once the page has ended, DLE ETX follows, and a post-page message
  // that already came in is reported.
  if (mode_ != TMode::C2PageRx || !c2Dc2_) return;
  if (!c2RxBuf_.empty()) {
    SendBytes(DleStuff(Bor(c2RxBuf_, true)));
    c2RxBuf_.clear();
  }
  if (c2PageEnded_) {
    SendBytes({kDle, kEtx});
    c2Op_ = TC2Op::Fdr;
    mode_ = TMode::C2Wait;
    if (c2Ppm_ != 0) T30Ppm(c2Ppm_);
  }
}

void TFaxModem::T30PageEnd() {
  c2PageEnded_ = true;
  // Cleared at page end, so the post-page message that follows is the one C2FlushRx acts on.
  c2Ppm_ = 0;
  C2FlushRx();
}

void TFaxModem::T30Ppm(uint8_t ppm) {
  c2Ppm_ = ppm;
  // The message is held until the page data has been flushed, and C2FlushRx calls this again.
  if (mode_ == TMode::C2PageRx) return;  // reported once the page data has gone to the DTE
  c2PageStarted_ = false;
  const TFaults& f = line_.Faults();
  // A page is judged 1 unless the DTE set a value or a badpage/rtn fault names this page, which
  // gives 2. The result and a +FET of 0, 1 or 2 are reported, and the DTE's value is used up.
  int quality = c2PprOverride_ ? c2PprOverride_ : 1;
  if (c2Page_ == f.badPage || c2Page_ == f.rtnPage) quality = 2;
  c2PprOverride_ = 0;
  c2LastPpr_ = quality;
  if (class_ == TModemClass::Class20) Report("", "+FPS:", std::to_string(quality) + ",0,0,0,0");
  else Report("+FPTS:", "", std::to_string(quality));
  Report("+FET:", "+FET:", std::to_string(ppm == fcf::MPS ? 0 : ppm == fcf::EOM ? 1 : 2));
  if (f.hangupCode >= 0 && c2Page_ == f.hangupPage) {
    engine_->Disconnect(f.hangupCode);
    return;
  }
  C2Final(TResult::Ok);
}

TFaxModem::TResult TFaxModem::CmdFdr(const TAtCommand&) {
  if (!engine_->Active() || engine_->Role() != TT30Engine::TRole::Receiver) return TResult::Error;
  c2Op_ = TC2Op::Fdr;
  mode_ = TMode::C2Wait;
  if (c2Ppm_ != 0) {
    // The DTE may judge the page itself (+FPTS= / +FPS=) after the report.
    const int q = c2PprOverride_ ? c2PprOverride_ : c2LastPpr_;
    c2PprOverride_ = 0;
    const uint8_t ppr = q == 2 ? fcf::RTN : q == 3 ? fcf::RTP : q == 4 ? fcf::PIN : q == 5 ? fcf::PIP : fcf::MCF;
    const uint8_t ppm = c2Ppm_;
    c2Ppm_ = 0;
    engine_->Respond(ppr);
    // After EOM a new training is expected.
    if (ppm == fcf::EOM) c2Trained_ = false;
    return TResult::None;  // CONNECT with the next page, or the hang-up report
  }
  if (c2PageStarted_) {
    c2Op_ = TC2Op::PageRx;
    mode_ = TMode::C2PageRx;
    Result(TResult::Connect);
  }
  return TResult::None;
}

TFaxModem::TResult TFaxModem::CmdFk(const TAtCommand&) {
  // +FK without a session just answers OK.
  if (!engine_->Active()) return TResult::Ok;
  c2Op_ = TC2Op::Fk;
  mode_ = TMode::C2Wait;
  engine_->Disconnect(hangup::kAborted);
  return TResult::None;
}

void TFaxModem::T30End(int code) {
  c2HangupCode_ = code;
  callActive_ = false;
  offHook_ = false;
  c2Trained_ = c2HaveDis_ = false;
  // After the DTE's own hang-up, no report is sent.
  if (c2Hungup_) return;  // the DTE hung up itself
  // Page data being received ends (DLE ETX) before the report.
  if (mode_ == TMode::C2PageRx) SendBytes({kDle, kEtx});
  Info(HangupReport(code));
  // The report comes first, then OK for code 0 or a +FK abort and ERROR otherwise. An idle modem
  // gets only the report.
  if (c2Op_ != TC2Op::None || mode_ != TMode::Command) {
    const bool aborted = c2Op_ == TC2Op::Fk;
    c2Op_ = TC2Op::None;
    EnterCommandMode(code == 0 || aborted ? TResult::Ok : TResult::Error);
  }
}

// ---------------------------------------------------------------- time

void TFaxModem::Tick() {
  tx_.Tick();
  engine_->Tick();
  const double now = clock_.NowMs();
  // Three escape characters followed by a full guard time with no data complete the escape,
  // because any data resets the count in OnlineBytes. A transfer is aborted and a page session
  // disconnected before OK.
  if (plusCount_ == 3 && now - plusAt_ >= sreg_[12] * 20.0) {
    plusCount_ = 0;
    Log("modem: +++ escape");
    if (mode_ == TMode::DataTx || mode_ == TMode::HdlcTx) tx_.Abort();
    if (mode_ == TMode::C2PageTx) engine_->Disconnect(hangup::kAborted);
    EnterCommandMode(TResult::Ok);
  }
  if (mode_ == TMode::DataTx || mode_ == TMode::C2PageTx) UpdateFlow();
  switch (mode_) {
    case TMode::Answering:
      // When the answer wait ends, Class 1 starts V.21; Class 0 hangs up with NO CARRIER.
      if (now >= modeDeadline_) {
        if (class_ == TModemClass::Class1 && callActive_) StartHdlcTx();
        else {
          Hangup();
          EnterCommandMode(TResult::NoCarrier);
        }
      }
      break;
    case TMode::Dialing:  // a data call answered by a fax machine: no data carrier comes
    case TMode::HdlcRx:
      // Dialing has a deadline only after a data answer in Class 0; if no CONNECT has come by
      // then, the call ends with NO CARRIER.
      if (modeDeadline_ >= 0 && now >= modeDeadline_ && !connectSent_) {
        Hangup();
        EnterCommandMode(TResult::NoCarrier);
      }
      break;
    case TMode::HdlcTx:
      // The DTE sent no next frame in time, and the sender is neither finishing nor holding
      // frames, so the transfer ends with ERROR.
      if (modeDeadline_ >= 0 && now >= modeDeadline_ && !tx_.Finishing() && tx_.QueuedFrames() == 0) {
        tx_.Abort();  // the DTE sent no further frame
        EnterCommandMode(TResult::Error);
      }
      break;
    case TMode::Silence:
      if (now >= modeDeadline_) EnterCommandMode(TResult::Ok);
      break;
    case TMode::WaitSilence:
      // The wait ends when the far carrier has been gone for the required length, modeDeadline_
      // here being that length.
      if (farCarrier_ == nullptr && now - silentSince_ >= modeDeadline_) EnterCommandMode(TResult::Ok);
      break;
    default:
      break;
  }
}

}  // namespace orv::emu
