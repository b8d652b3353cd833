// An emulated fax modem as a DTE sees it on its serial line: the Hayes
// basic commands, Class 1 (T.31) and Class 2 / Class 2.0 (the modem runs
// T.30 itself, TT30Engine). Bytes from the DTE come in through FromDte, and
// everything the modem says goes out through the `toDte` callback; the line
// side is a TPhoneLine end. Commands are a table of handlers, one a command.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "emulator/at_parser.h"
#include "emulator/phone_line.h"
#include "emulator/t30_engine.h"

namespace orv::emu {

enum class TModemClass { Data, Class1, Class2, Class20 };

class TFaxModem : public TLineListener, public TT30Host {
 public:
  TFaxModem(TEmuClock& clock, TPhoneLine& line, int side);

  std::function<void(const Bytes&)> toDte;
  std::function<void(const std::string&)> log;

  void FromDte(std::span<const uint8_t> bytes);
  // DTR as the DTE sets it (a pseudo-terminal's B0 speed is a drop).
  void SetDtr(bool on);
  // The DTE closed its end: the call, if any, is dropped.
  void DteGone();
  void Tick();

  TModemClass Class() const { return class_; }
  // The class after power-on and ATZ / AT&F ("0", "1", "2", "2.0"); false
  // for another text.
  bool SetStartClass(const std::string& name);
  // The classes the modem offers (AT+FCLASS=? answers them; selecting
  // another is an ERROR): a list such as "0,1,2,2.0" (the default) or
  // "0,2,2.0", for modems that lack some class. False for an unknown item.
  bool SetOfferedClasses(const std::string& list);
  // Many Class 2 (not 2.0) modems deliver received page data bit-reversed
  // at +FBOR=0, against the standard's direct order; efax expects that
  // unless told "-or". Off by default: the standard's direct order.
  void SetClass2ReversedReceive(bool on) { class2ReversedRx_ = on; }
  // The Class 2 / 2.0 data formats the modem has: 0 MH only (the default,
  // "(0)" in the AT+FDIS=? / AT+FCC=? ranges), 1 MR too ("(0-1)"): its DIS
  // then offers MR when the DTE's +FCC asks for it, its DCS asks for it when
  // the DTE's +FDIS does and the far end offers it, and the page data passes
  // through in the coding +FDCS / +FCS report.
  void SetMaxDataFormat(int df);
  int MaxDataFormat() const { return engine_->MaxDataFormat(); }
  bool OffHook() const { return offHook_; }
  const std::string& LocalId() const { return localId_; }
  TFaults& Faults() { return line_.Faults(); }
  // True while the modem holds the DTE back (XOFF sent, its transmit
  // buffer full): a modem with a CTS line would have dropped it.
  bool Holding() const { return held_; }
  // Line time of the DTE's last byte.
  double LastDteByteAt() const { return lastDteByteAt_; }

  // Line events.
  void LineRing() override;
  void LineDialResult(TCallResult result) override;
  void LineHangup() override;
  void LineCarrierOn(const TModulation& mod) override;
  void LineFrame(const TT30Frame& frame, bool fcsOk) override;
  void LineData(const Bytes& data) override;
  void LineCarrierOff() override;

  // T.30 events of the Class 2 engine.
  void T30RemoteId(const std::string& id) override;
  void T30Dis(const TDisCaps& remote) override;
  void T30Trained(const TFaxParams& session) override;
  void T30PageAired() override;
  void T30Ppr(uint8_t fcf) override;
  void T30Dcs(const TFaxParams& session) override;
  void T30PageStart() override;
  void T30PageData(const Bytes& data) override;
  void T30PageEnd() override;
  void T30Ppm(uint8_t fcf) override;
  void T30End(int code) override;
  void T30Log(const std::string& text) override { Log("t30: " + text); }

 private:
  enum class TMode {
    Command, Dialing, Answering, HdlcTx, HdlcRx, DataTx, DataRx, Silence, WaitSilence,
    C2Wait, C2PageTx, C2PageRx, DataCall
  };
  enum class TResult { Ok, Connect, Ring, NoCarrier, Error, NoDialtone, Busy, NoAnswer, Voice, FcError, None };
  using THandler = TResult (TFaxModem::*)(const TAtCommand&);

  void BuildCommandTable();
  void Log(const std::string& text);
  void Send(const std::string& text);
  void SendBytes(const Bytes& bytes);
  void Result(TResult result);
  void Info(const std::string& text);
  void Report(const std::string& class2, const std::string& class20, const std::string& value);
  std::string HangupReport(int code) const;
  // A station id in a report: quoted in Class 2.0, as it is in Class 2.
  std::string Quoted(const std::string& id) const;
  void CommandChar(uint8_t c);
  void ExecuteLine(const std::string& line);
  void OnlineBytes(std::span<const uint8_t> bytes);
  bool EscapeCheck(uint8_t c);
  void ResetProfile();
  void Hangup();
  void EnterCommandMode(TResult result);
  bool Class2() const { return class_ == TModemClass::Class2 || class_ == TModemClass::Class20; }

  // Class 1 helpers.
  void StartHdlcTx();
  void HdlcTxBytes(std::span<const uint8_t> bytes);
  void HdlcRxDeliver();
  void DataTxBytes(std::span<const uint8_t> bytes);
  void UpdateFlow();
  // Class 2 helpers.
  void C2Begin(TT30Engine::TRole role);
  void C2StartSendPage();
  void C2PageTxBytes(std::span<const uint8_t> bytes);
  void C2FlushRx();
  void C2Final(TResult result);
  void C2PageEndCommand(uint8_t dleChar);
  // Phase C data as the DTE sees it: +FBOR bit 0 reverses each byte; with
  // SetClass2ReversedReceive a Class 2 modem also reverses what it receives.
  Bytes Bor(const Bytes& data, bool receiving) const;
  int PageResultCode(uint8_t ppr) const;

  // The AT+FDIS=? / AT+FCC=? answer: the capability ranges.
  std::string CapabilityRanges() const;

  // Handlers.
  TResult CmdNothing(const TAtCommand&);
  TResult CmdA(const TAtCommand&);
  TResult CmdD(const TAtCommand&);
  // A basic command whose number (0 when left out) must lie in 0..max: sets
  // its setting through `apply` and answers OK, else ERROR.
  TResult SetInRange(const TAtCommand& c, int max, const std::function<void(int)>& apply);
  TResult CmdE(const TAtCommand&);
  TResult CmdH(const TAtCommand&);
  TResult CmdI(const TAtCommand&);
  TResult CmdO(const TAtCommand&);
  TResult CmdQ(const TAtCommand&);
  TResult CmdS(const TAtCommand&);
  TResult CmdV(const TAtCommand&);
  TResult CmdX(const TAtCommand&);
  TResult CmdZ(const TAtCommand&);
  TResult CmdAmpK(const TAtCommand&);
  TResult CmdFclass(const TAtCommand&);
  TResult CmdFtm(const TAtCommand&);
  TResult CmdFrm(const TAtCommand&);
  TResult CmdFth(const TAtCommand&);
  TResult CmdFrh(const TAtCommand&);
  TResult CmdFts(const TAtCommand&);
  TResult CmdFrs(const TAtCommand&);
  TResult CmdFlo(const TAtCommand&);
  TResult CmdFar(const TAtCommand&);
  TResult CmdFdis(const TAtCommand&);
  TResult CmdFdcc(const TAtCommand&);
  TResult CmdFlid(const TAtCommand&);
  TResult IntParameter(const TAtCommand& c, int& value, int min, int max, const char* range);
  TResult CmdFcr(const TAtCommand&);
  TResult CmdFaa(const TAtCommand&);
  TResult CmdFnr(const TAtCommand&);
  TResult CmdFbor(const TAtCommand&);
  TResult CmdFdt(const TAtCommand&);
  TResult CmdFdr(const TAtCommand&);
  TResult CmdFet(const TAtCommand&);
  TResult CmdFk(const TAtCommand&);
  TResult CmdFpts(const TAtCommand&);
  TResult CmdModel(const TAtCommand&);
  TResult CmdStored(const TAtCommand&);

  struct TCommandEntry {
    THandler handler;
    int classes;  // bit per TModemClass in which the command exists
  };

  TEmuClock& clock_;
  TPhoneLine& line_;
  int side_;
  TLineTransmitter tx_;
  std::unique_ptr<TT30Engine> engine_;
  std::map<std::string, TCommandEntry> commands_;

  // Settings.
  bool echo_ = true, quiet_ = false, verbose_ = true;
  int xLevel_ = 4;
  int sreg_[100] = {};
  TModemClass class_ = TModemClass::Data;
  TModemClass startClass_ = TModemClass::Data;
  std::string offeredClasses_ = "0,1,2,2.0";
  bool offered_[4] = {true, true, true, true};  // by TModemClass
  bool xonxoff_ = false;
  int bor_ = 0;
  bool class2ReversedRx_ = false;
  int fcr_ = 1;  // +FCR: 1 when the DTE can receive
  int faa_ = 0;
  int fnr_[4] = {0, 0, 0, 0};
  TFaxParams fdis_;  // send capabilities / session wish
  TFaxParams fdcc_;  // receive capabilities
  std::string localId_;
  std::map<std::string, std::string> stored_;
  std::string lastLine_;

  // State.
  TMode mode_ = TMode::Command;
  bool dtr_ = true;
  bool offHook_ = false;
  bool callActive_ = false;  // connected to the far end
  std::string lineBuf_;
  size_t dataInCommandMode_ = 0;  // dropped bytes of the DTE chunk in hand
  double modeDeadline_ = -1;
  double lastDteByteAt_ = -1e9;
  int plusCount_ = 0;
  double plusAt_ = 0;
  int rings_ = 0;

  // Class 1 receive side: what the far end's carrier brings.
  const TModulation* farCarrier_ = nullptr;
  std::vector<std::pair<TT30Frame, bool>> rxFrames_;
  bool connectSent_ = false;
  int rxModulation_ = 0;
  size_t rxCount_ = 0;
  Bytes rxData_;          // high-speed data not yet passed to the DTE
  double silentSince_ = 0;
  // Class 1 transmit side.
  TDleDecoder dle_;
  Bytes txFrame_;
  bool held_ = false;  // XOFF sent to the DTE
  int txFramesPending_ = 0;

  // Class 2.
  enum class TC2Op { None, Dial, Answer, Fdt, PageTx, PageAired, Fet, Fdr, PageRx, Fk };
  TC2Op c2Op_ = TC2Op::None;
  bool c2Connected_ = false;
  bool c2HaveDis_ = false;
  bool c2Trained_ = false;
  bool c2PageStarted_ = false;
  bool c2PageEnded_ = false;
  bool c2Dc2_ = false;
  uint8_t c2Ppm_ = 0;      // post-page message to send / received
  uint8_t c2PendingPpm_ = 0;
  int c2PprOverride_ = 0;  // +FPTS= / +FPS= by the DTE
  int c2LastPpr_ = 0;
  int c2Page_ = 0;
  bool c2Hungup_ = false;
  int c2HangupCode_ = -1;
  Bytes c2RxBuf_;
  std::string c2RemoteId_;
};

}  // namespace orv::emu
