// T.30 as a fax machine runs it: the calling end sends, the called end
// receives (no polling). Used by the remote fax machine and by the emulated
// Class 2 and Class 2.0 modems, which run T.30 themselves and only ask their
// host (the DTE's commands, or the remote machine's files) for page data and
// decisions. Timers are T.30's: T1 35 s, T2 6 s, T4 3 s.
#pragma once

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "emulator/phone_line.h"
#include "emulator/t30_frames.h"

namespace orv::emu {

// Hang-up codes of the Class 2 +FHNG report (Class 2.0 +FHS uses the same
// values).
namespace hangup {
inline constexpr int kNormal = 0;
inline constexpr int kAborted = 2;
inline constexpr int kPhaseA = 10, kNoAnswerT1 = 11;
inline constexpr int kTxPhaseB = 20, kInvalidCommand = 23, kDcsNoResponse = 25, kTrainFailed = 27;
inline constexpr int kTxPhaseC = 40;
inline constexpr int kTxPhaseD = 50, kMpsNoResponse = 52, kEopNoResponse = 54, kEomNoResponse = 56;
inline constexpr int kRxPhaseB = 70, kRxT2 = 73;
inline constexpr int kRxPhaseC = 90;
inline constexpr int kRxPhaseD = 100;
}  // namespace hangup

class TT30Host {
 public:
  virtual ~TT30Host() = default;
  virtual void T30RemoteId(const std::string& /*id*/) {}
  virtual void T30Dis(const TDisCaps& /*remote*/) {}         // sender: phase B reached
  virtual void T30Trained(const TFaxParams& /*session*/) {}  // sender: CFR in; receiver: CFR out
  virtual void T30PageAired() {}                              // sender: the page carrier dropped
  virtual void T30Ppr(uint8_t /*fcf*/) {}                     // sender: MCF, RTP, RTN, PIP, PIN
  virtual void T30Dcs(const TFaxParams& /*session*/) {}       // receiver
  virtual void T30PageStart() {}
  virtual void T30PageData(const Bytes& /*data*/) {}
  virtual void T30PageEnd() {}
  virtual void T30Ppm(uint8_t /*fcf*/) {}  // receiver: MPS, EOM, EOP
  virtual void T30End(int /*hangupCode*/) {}
  virtual void T30Log(const std::string& /*text*/) {}
};

class TT30Engine {
 public:
  enum class TRole { Sender, Receiver };

  TT30Engine(TEmuClock& clock, TPhoneLine& line, int side, TT30Host& host);

  // The best page coding this station has (the Class 2 df code: 0 MH only,
  // 1 MR too). Its DIS offers MR only when this is 1 and the caps ask for it,
  // and as a sender it asks for MR only then and when the remote offers it.
  // 0 by default.
  // 3 adds T.6 (MMR), used only with error correction.
  void SetMaxDataFormat(int df) { maxDf_ = df >= 3 ? 3 : std::clamp(df, 0, 1); }
  int MaxDataFormat() const { return maxDf_; }
  // Error correction mode (off by default): offered in the DIS when the
  // caps ask for it (ec), and asked for in the DCS when the host wants it
  // and the remote offers it. A page then goes in blocks of numbered
  // 256-byte frames, each block followed by PPS; the receiver asks for the
  // frames it lacks with PPR. The host's page data and post-page answers
  // are the same as without it.
  void SetEcm(bool on) { ecm_ = on; }
  // PPRs this station sent (receiving) or was sent (sending) in the call.
  int EcmPprs() const { return ecmPprs_; }
  // caps: what this station offers (DIS) or may use when sending (rate, fine).
  void Begin(TRole role, const std::string& localId, const TFaxParams& caps);
  bool Active() const { return state_ != TState::Idle && state_ != TState::Done; }
  TRole Role() const { return role_; }
  const TFaxParams& Session() const { return session_; }
  const TDisCaps& RemoteCaps() const { return remote_; }
  int PagesDone() const { return pages_; }
  size_t QueuedBytes() const { return tx_.On() ? tx_.QueuedBytes() : 0; }

  // Sender.
  void SendDcs(const TFaxParams& wanted);  // rate and resolution are capped by the remote's DIS
  void StartPage();
  void PageData(const Bytes& data);
  void EndPage();
  void SendPpm(uint8_t ppm);
  // Either role: DCN, then hang up with this code.
  void Disconnect(int code);
  // Receiver: the answer to the post-page message.
  void Respond(uint8_t ppr);

  // Line events, passed on by the owner.
  void LineCarrierOn(const TModulation& mod);
  void LineFrame(const TT30Frame& frame, bool fcsOk);
  void LineData(const Bytes& data);
  void LineCarrierOff();
  void LineHangup();
  void Tick();

 private:
  enum class TState {
    Idle,
    // sender
    SWaitDis, SHaveDis, SSendingDcs, SWaitCfr, SReady, SInPage, SPageDone, SWaitPpr,
    // receiver
    RCed, RSendingDis, RWaitDcs, RTcf, RSendingCfr, RWaitPage, RInPage, RWaitPpm, RPpmPending, RWaitDcn,
    // both
    SendingDcn, Done
  };

  void Log(const std::string& text);
  void Transmit(std::initializer_list<TT30Frame> frames, std::function<void()> then);
  void After(double ms, std::function<void()> action);
  void Timeout(double ms, std::function<void()> action);
  void End(int code);
  void SendDis();
  void SendTcf();
  void SendPpmAttempt();
  void OnSenderFrame(const TT30Frame& frame);
  void OnReceiverFrame(const TT30Frame& frame);
  void EvaluateTcf();
  bool StepDownRate();
  int PhaseCode() const;
  uint8_t X() const { return role_ == TRole::Sender ? fcf::kXBit : 0; }
  // Error correction, receiving.
  void EcmNewBlock();
  void EcmFrameIn(std::span<const uint8_t> frame);
  void OnEcmCommand(const TT30Frame& frame);
  void EcmAnswer(const TT30Frame& answer, TState next);
  void EcmPageEnd(uint8_t ppm);
  // Error correction, sending.
  int EcmFramesInBlock() const;
  bool EcmLastBlock() const { return ecmBlock_ + 1 >= ecmBlocks_; }
  void EcmStartBlock();
  void EcmSendFrames();
  void EcmSendPps();
  void EcmBlockConfirmed();

  TEmuClock& clock_;
  TPhoneLine& line_;
  int side_;
  TT30Host& host_;
  TLineTransmitter tx_;
  TRole role_ = TRole::Sender;
  TState state_ = TState::Idle;
  std::string localId_;
  TFaxParams caps_;
  int maxDf_ = 0;
  bool ecm_ = false;
  TFaxParams session_;
  bool v17_ = false;
  TDisCaps remote_;
  bool haveRemote_ = false;
  int pages_ = 0;
  int tries_ = 0;
  uint8_t lastPpm_ = 0;
  uint8_t lastPpr_ = 0;
  Bytes tcf_;
  const TModulation* rxCarrier_ = nullptr;
  bool rxMatches_ = false;
  double afterAt_ = -1;
  std::function<void()> afterFn_;
  double timeoutAt_ = -1;
  std::function<void()> timeoutFn_;
  double phaseStart_ = 0;
  // Error correction. Receiving: the block's frames as they came (a frame
  // sent again replaces its copy), the largest frame count a PPS gave, the
  // frames the fault script damaged once, the block confirmed last (a PPS
  // naming it again was not answered) and the last answer (for RR).
  THdlcBitReader ecmReader_;
  std::vector<Bytes> ecmFrames_;
  std::vector<bool> ecmHave_, ecmFaulted_;
  int ecmCount_ = 0;
  bool ecmPageOpen_ = false;
  int ecmLastPage_ = -1, ecmLastBlock_ = -1;
  TT30Frame ecmLastAnswer_;
  TState ecmAfterAnswer_ = TState::RWaitPage;
  bool ecmEor_ = false;  // the post-page answer is ERR (the page ended with EOR)
  int ecmPprs_ = 0;
  // Sending: the page's data, its blocks, the frames the receiver wants.
  Bytes ecmPage_;
  int ecmPageNo_ = 0, ecmBlock_ = 0, ecmBlocks_ = 0, ecmBlockPprs_ = 0;
  std::vector<bool> ecmWanted_;
  bool ecmFirstPass_ = true;
  uint8_t ecmCommand_ = 0;  // PPS or EOR, the frame awaiting an answer
};

}  // namespace orv::emu
